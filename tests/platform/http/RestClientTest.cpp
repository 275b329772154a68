// The REST client against the stand-in: answers of any status come back,
// transport failures raise the client's own errors without leaking secrets.
#include <sstream>

#include <Poco/JSON/Object.h>

#include "AuthTestSupport.h"
#include "platform/http/JsonWebToken.h"
#include "platform/http/RestClient.h"

namespace authtest {
namespace {

using http::RestRequest;

class RestClientTest : public AuthTest {};

TEST_F(RestClientTest, ErrorStatusIsReturnedWithBodyAndContentType) {
    // No token is sent. Execute returns the 401 like any other answer, so callers must look at the
    // status themselves.
    const auto answer = RestRequest(Suite().BaseURL() + "api/auth/", "authorize").Execute();
    EXPECT_EQ(answer.StatusCode(), 401);
    EXPECT_EQ(answer.ContentType(), "application/json");
    EXPECT_EQ(answer.Content(), R"({"error":"missing token"})");
    EXPECT_EQ(answer.JSONValue().extract<Poco::JSON::Object::Ptr>()->getValue<std::string>("error"), "missing token");
}

TEST_F(RestClientTest, QueryParameterAndBasicAuthenticationReachThePeer) {
    // The two lookups differ only in the password, so the 401 for the wrong one shows that the
    // credentials reached the peer.
    auto lookup = [&](const std::string& password) {
        return RestRequest(Suite().BaseURL() + "api/auth", "/login/keys/private")  // one "/" between them
            .BasicAuthentication(kKeysUser, password)
            .AddParameter("public_key", kPublicKey)
            .Timeout(http::Milliseconds(1000))
            .Execute();
    };
    const auto accepted = lookup(kKeysPassword);
    ASSERT_EQ(accepted.StatusCode(), 200);
    EXPECT_EQ(accepted.JSONValue().extract<Poco::JSON::Object::Ptr>()->getValue<std::string>("privateKey"),
              kPrivateKey);
    EXPECT_EQ(lookup("wrong").StatusCode(), 401);
}

// The á takes two bytes in UTF-8, C3 and A1, which a URL carries as %C3%A1. The test sees the
// encoding only through the peer's answer, which must hold the one file.
TEST_F(RestClientTest, QueryValuesAreEncoded) {
    const std::string token = Sign(R"({"user":"ana","iat":1})", kTokenKey);
    const auto answer = RestRequest(Suite().BaseURL() + "api/files/", "arquivos")
                            .AddHeader("Authorization", "Bearer " + token)
                            .Accept("application/json")
                            .AddParameter("search", "alvará")
                            .AddParameter("recursive", "S")
                            .Execute();
    EXPECT_EQ(answer.StatusCode(), 200);
    EXPECT_EQ(answer.Content(), R"([{"cod_arq":"101","cod_pas_arq":"1"}])");
}

TEST_F(RestClientTest, BodyThatIsNotJsonRaisesOnlyWhenAskedForJson) {
    const auto answer = RestRequest(Suite().BaseURL(), "corvexa/img/logo.png").Execute();
    EXPECT_EQ(answer.StatusCode(), 200);
    // The body is judged as JSON only in this call, so Execute can fetch images and other files
    // too.
    EXPECT_THROW(answer.JSONValue(), http::ERESTInvalidJSON);
}

TEST_F(RestClientTest, PlainGetIntoStream) {
    std::ostringstream logo;
    EXPECT_EQ(http::GetToStream(Suite().BaseURL() + "corvexa/img/logo.png", logo), 200);
    EXPECT_EQ(logo.str(), std::string("\x89PNG\r\n\x1a\n-logo-bytes-", 21));
    std::ostringstream missing;
    EXPECT_EQ(http::GetToStream(Suite().BaseURL() + "corvexa/img/nothing.png", missing), 404);
}

// Runs the request and passes only if it raises Expected or a class derived from it; another
// exception is reported with its class name. Each instance has the same signature, so its address
// fits in the table of cases below.
template <class Expected>
void ExpectRaises(const RestRequest& request) {
    try {
        request.Execute();
        ADD_FAILURE() << "no error raised";
    } catch (const Expected&) {
        SUCCEED();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected error: " << corvexa::ExceptionClassName(e) << ": " << e.what();
    }
}

// Each failure raises its own class; no message shows the credentials sent.
TEST_F(RestClientTest, TransportFailuresRaiseClearErrors) {
    SilentPeer silent;
    const std::string secret = "SECRET-token-value";
    const std::string local = "http://127.0.0.1:";
    struct Case {
        const char* name;
        std::string base;
        std::string resource;
        void (*expect)(const RestRequest&);
    };
    const std::vector<Case> cases{
        {"refused", local + std::to_string(ClosedPort()) + "/api/auth/", "authorize",
         &ExpectRaises<http::ERESTConnectionRefused>},
        {"unknown host", "http://no-such-host.invalid/api/auth/", "authorize", &ExpectRaises<http::ERESTHostNotFound>},
        {"silent peer", local + std::to_string(silent.Port()) + "/api/auth/", "authorize",
         &ExpectRaises<http::ERESTTimeout>},
        {"slow answer", Suite().BaseURL(), "standin/slow", &ExpectRaises<http::ERESTTimeout>},
        {"TLS to a plain port", "https://127.0.0.1:" + std::to_string(Suite().Port()) + "/api/auth/", "authorize",
         &ExpectRaises<http::ERESTClientError>},
        {"no host", "/api/auth/", "authorize", &ExpectRaises<http::ERESTClientError>},
        {"not HTTP", "ftp://127.0.0.1/api/auth/", "authorize", &ExpectRaises<http::ERESTClientError>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestRequest request(c.base, c.resource);
        // The secret goes in both as a bearer token and as a password. The 400 ms timeout ends the
        // silent and the slow case.
        request.AddHeader("Authorization", "Bearer " + secret)
            .BasicAuthentication("user", secret)
            .AddParameter("ms", "3000")
            .Timeout(http::Milliseconds(400));
        // The request runs twice: here for the class of the error, then again below for its
        // message.
        c.expect(request);
        try {
            request.Execute();
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << e.what();
        }
    }
}

TEST_F(RestClientTest, LineBreakInHeaderIsRefusedBeforeSending) {
    RestRequest request(Suite().BaseURL() + "api/auth/", "authorize");
    request.AddHeader("Authorization", "bearer x\r\nX-Injected: 1");
    EXPECT_THROW(request.Execute(), http::ERESTClientError);
    EXPECT_TRUE(Suite().Calls().empty());
}

TEST(Base64UrlTest, RoundTripAndRefusals) {
    // The length is given because the fourth byte is zero. FB FF BF splits into the 6-bit values
    // 62, 63, 62, 63, which are -_-_, and 00 3E 3F into 0, 3, 56, 63, which are AD4_.
    const std::string bytes("\xfb\xff\xbf\x00\x3e\x3f", 6);
    const std::string encoded = http::jwt::Base64UrlEncode(bytes);
    EXPECT_EQ(encoded, "-_-_AD4_");
    EXPECT_EQ(http::jwt::Base64UrlDecode(encoded), bytes);
    EXPECT_EQ(http::jwt::Base64UrlDecode("YQ=="), "a");
    // Refused in turn: the standard alphabet's + and /, text after the padding, a single character
    // with too few bits for a byte, and a blank.
    for (const char* bad : {"+/+/", "YQ=a", "Y", "a b"}) EXPECT_FALSE(http::jwt::Base64UrlDecode(bad)) << bad;
}

TEST(JsonWebTokenTest, SignatureMustBeExactAndCanonical) {
    const std::string token = http::jwt::SignHS512(R"({"user":"ana"})", "key");
    EXPECT_TRUE(http::jwt::VerifyHS512Signature(token, "key"));
    // The last of the 86 signature characters carries two unused bits: a
    // sibling spelling decodes to the same bytes and must still be refused.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string sibling = token;
    // The 86 characters hold 516 bits for a signature of 512, so the lowest bit of the last one is
    // spare. Flipping it turns A into B, for example, and the assertion below proves that the
    // bytes stay the same.
    sibling.back() = alphabet[alphabet.find(token.back()) ^ 1];
    ASSERT_EQ(http::jwt::Base64UrlDecode(http::jwt::SplitParts(sibling)[2]),
              http::jwt::Base64UrlDecode(http::jwt::SplitParts(token)[2]));
    const std::string other = http::jwt::SignHS512(R"({"user":"ana"})", "other");
    const auto parts = http::jwt::SplitParts(token);
    const std::string noneAlgorithm = http::jwt::Base64UrlEncode(R"({"alg":"none"})") + "." + std::string(parts[1]) +
                                      "." + std::string(parts[2]);
    // Padding is refused here though Base64UrlDecode accepts it. The others fail by another key, a
    // changed header, a fourth part, or a header standing alone.
    for (const std::string& bad : {sibling, token + "==", other, noneAlgorithm, token + ".x", std::string(parts[0])})
        EXPECT_FALSE(http::jwt::VerifyHS512Signature(bad, "key")) << bad;
    EXPECT_FALSE(http::jwt::VerifyHS512Signature(token, "Key"));
}

}  // namespace
}  // namespace authtest
