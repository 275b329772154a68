// Anonymous access against the stand-in: which requests go on without a user,
// the renewal of the anonymous cookie, the cookie formats and their encoding.
#include <optional>

#include "AuthTestSupport.h"
#include "platform/http/JsonWebToken.h"
#include "settings/Anonymous.Access.h"
#include "settings/Base.URL.h"

namespace authtest {
namespace {

// The two endings a renewed cookie can have; the request's "unsecure" parameter decides between
// them.
constexpr const char* kSecure = "Path=/; Secure; HttpOnly; SameSite=None";
constexpr const char* kPlain = "Path=/; SameSite=None";
// The login path is also the beginning of the key path, so the tests compare whole recorded paths
// and their order.
const std::string kKeysPath = "/api/auth/login/keys/private";
const std::string kLoginPath = "/api/auth/login";

// The offsets are seconds from now: (-10, -10, 600) is a token issued ten seconds ago and good for
// ten more minutes, (-600, -600, -1) one that expired a second ago. `extra` is pasted in just
// before the closing brace, so it must begin with a comma.
std::string AnonymousToken(long long iatOffset, long long nbfOffset, long long expOffset,
                           const std::string& key = kPrivateKey, const std::string& extra = {}) {
    const long long now = Now();
    return Sign("{\"access_key\":\"" + std::string(kPublicKey) + "\",\"iat\":" + std::to_string(now + iatOffset) +
                    ",\"nbf\":" + std::to_string(now + nbfOffset) + ",\"exp\":" + std::to_string(now + expOffset) +
                    extra + "}",
                key);
}

struct Outcome {
    bool required = false;
    std::vector<std::string> setCookies;
    std::vector<std::string> calls;
};

class AnonymousAccessTest : public AuthTest {
protected:
    // No value means no cookie at all, while an empty string sends an empty one. The calls are
    // read from the suite's running record, so a test that runs several requests and compares
    // their calls has to reset that record in between.
    Outcome Run(const std::optional<std::string>& cookie, const web::QueryParams& query = {}) {
        web::Request request;
        web::Response response;
        if (cookie) request.cookies["_token"] = *cookie;
        request.SetQueryParameters(query);
        web::WebContext context(request, response, nullptr);
        Outcome outcome;
        // This call has to come first: the cookies and outbound calls copied below are its side
        // effects. True means the request needs a logged user, false that it may go on as
        // anonymous.
        outcome.required = TAnonymousAccess::New()->AuthenticationRequired(context);
        outcome.setCookies = response.setCookies;
        outcome.calls = Suite().CalledPaths();
        return outcome;
    }
};

TEST_F(AnonymousAccessTest, RequestsWithoutAnonymousTokenNeedAuthenticationWithoutOutboundCall) {
    // Decodes to {"access_key": "a.b.c", "refresh_key": "d"}, the JSON form of the cookie, where
    // an anonymous cookie holds the bare token. The last case, "only.two", has two dotted parts
    // where a token has three.
    const std::string loggedIn = "%7B%22access_key%22%3A+%22a.b.c%22%2C+%22refresh_key%22%3A+%22d%22%7D";
    for (const std::optional<std::string>& cookie : {std::optional<std::string>(), std::optional<std::string>(""),
                                                    std::optional<std::string>(loggedIn),
                                                    std::optional<std::string>("only.two")}) {
        SCOPED_TRACE(cookie.value_or("<none>"));
        const Outcome outcome = Run(cookie);
        EXPECT_TRUE(outcome.required);
        EXPECT_TRUE(outcome.calls.empty());
        EXPECT_TRUE(outcome.setCookies.empty());
    }
}

TEST_F(AnonymousAccessTest, ValidAnonymousTokenGoesOnWithoutRenewal) {
    const Outcome outcome = Run(AnonymousToken(-10, -10, 600));
    EXPECT_FALSE(outcome.required);
    // The private key is fetched to check the signature; a token that passes causes no login.
    EXPECT_EQ(outcome.calls, std::vector<std::string>{kKeysPath});
    EXPECT_TRUE(outcome.setCookies.empty());
}

// A token that fails any check is replaced by a fresh one from "login".
TEST_F(AnonymousAccessTest, TokenFailingACheckIsRenewedWithCookieAttributes) {
    struct Case {
        const char* name;
        std::string token;
        web::QueryParams query;
        const char* attributes;
    };
    // The first rows each spoil one thing, such as a start time 300 seconds ahead or a foreign
    // key. The "unsecure" rows reuse the expired token to force a renewal and look at the
    // attributes: " S " counts once trimmed, but a lower-case "s" or an empty value leaves the
    // cookie secure.
    const std::vector<Case> cases{
        {"expired", AnonymousToken(-600, -600, -1), {}, kSecure},
        {"not yet valid", AnonymousToken(-10, 300, 600), {}, kSecure},
        {"issued in the future", AnonymousToken(300, -10, 600), {}, kSecure},
        {"signed with another key", AnonymousToken(-10, -10, 600, "another-key"), {}, kSecure},
        {"expiry not a number",
         Sign("{\"access_key\":\"" + std::string(kPublicKey) + "\",\"iat\":1,\"exp\":\"soon\"}", kPrivateKey), {},
         kSecure},
        {"unsecure=S", AnonymousToken(-600, -600, -1), {{"unsecure", " S "}}, kPlain},
        {"unsecure=s", AnonymousToken(-600, -600, -1), {{"unsecure", "s"}}, kSecure},
        {"unsecure without value", AnonymousToken(-600, -600, -1), {{"unsecure", ""}}, kSecure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Suite().ResetCalls();
        const Outcome outcome = Run(c.token, c.query);
        EXPECT_FALSE(outcome.required);
        // The order matters: the old token is checked with the fetched key first, and the login
        // follows because that check failed.
        EXPECT_EQ(outcome.calls, (std::vector<std::string>{kKeysPath, kLoginPath}));
        ASSERT_EQ(outcome.setCookies.size(), 1u);
        const std::string& cookie = outcome.setCookies[0];
        const std::string suffix = std::string(";") + c.attributes;
        ASSERT_EQ(cookie.rfind("_token=", 0), 0u) << cookie;
        // Stops the test here if the cookie is too short; the unsigned subtraction below would
        // otherwise wrap round and substr would throw.
        ASSERT_GT(cookie.size(), suffix.size());
        EXPECT_EQ(cookie.substr(cookie.size() - suffix.size()), suffix);
        // 7 is the length of "_token=". Cutting that and the suffix, which includes the semicolon,
        // leaves the bare token.
        const std::string renewed = cookie.substr(7, cookie.size() - 7 - suffix.size());
        EXPECT_TRUE(TAnonymousAccess::IsValidToken(renewed, kPrivateKey));
        EXPECT_NE(renewed, c.token);
    }
}

TEST_F(AnonymousAccessTest, PayloadWithBase64UrlCharactersIsDecoded) {
    // Pad the payload until its Base64url text holds both "-" and "_".
    std::string token;
    // Base64url writes the value 62 as "-" and 63 as "_". As the third byte of a group, ">" ends
    // in the bits of 62 and "?" in those of 63. The changing run of ">" shifts the text against
    // the three-byte groups until both turn up.
    for (int pad = 0; pad < 2000; ++pad) {
        token = AnonymousToken(-10, -10, 600, kPrivateKey, ",\"pad\":\"" + std::string(pad % 7, '>') + "?~" +
                                                               std::to_string(pad) + "\"");
        const auto payload = http::jwt::SplitParts(token)[1];
        if (payload.find('-') != std::string_view::npos && payload.find('_') != std::string_view::npos) break;
    }
    // The loop can also run out without a match, so the last token is checked again before it is
    // used.
    const auto payload = http::jwt::SplitParts(token)[1];
    ASSERT_NE(payload.find('-'), std::string_view::npos);
    ASSERT_NE(payload.find('_'), std::string_view::npos);
    const Outcome outcome = Run(token);
    EXPECT_FALSE(outcome.required);
    EXPECT_TRUE(outcome.setCookies.empty());
}

TEST_F(AnonymousAccessTest, UnknownPublicKeyOrFailedLoginNeedAuthentication) {
    const std::string otherKey = "ffffffffffffffffffffffffffffffffffffffff";
    // The signature is made with the right key, but no private key is found for this public key.
    // The request then needs a user, and no login is tried.
    const Outcome unknown = Run(Sign("{\"access_key\":\"" + otherKey + "\",\"iat\":1}", kPrivateKey));
    EXPECT_TRUE(unknown.required);
    EXPECT_EQ(unknown.calls, std::vector<std::string>{kKeysPath});

    // Wrong password of the key look-up: no private key.
    WriteSetup(Suite().BaseURL(), {{"senhaChavesPrivadas", "wrong"}});
    Suite().ResetCalls();
    EXPECT_TRUE(Run(AnonymousToken(-10, -10, 600)).required);

    // The login refuses the system code: no new token, no cookie.
    WriteSetup(Suite().BaseURL(), {{"siglaSistemaAnonimo", "999"}});
    Suite().ResetCalls();
    // The token has to be expired: a valid one would be accepted after the key look-up and never
    // reach the login that is to be refused.
    const Outcome refused = Run(AnonymousToken(-600, -600, -1));
    EXPECT_TRUE(refused.required);
    EXPECT_EQ(refused.calls, (std::vector<std::string>{kKeysPath, kLoginPath}));
    EXPECT_TRUE(refused.setCookies.empty());
}

TEST_F(AnonymousAccessTest, LoginChainsAndAnswersTheAccessToken) {
    auto access = TAnonymousAccess::New();
    // A new object holds no token. Login stores one and returns something that can be asked for it
    // at once, and the original object answers the same token afterwards.
    EXPECT_EQ(access->AccessToken(), "");
    const std::string token = access->Login()->AccessToken();
    EXPECT_TRUE(TAnonymousAccess::IsValidToken(token, kPrivateKey));
    EXPECT_EQ(access->AccessToken(), token);
}

TEST_F(AnonymousAccessTest, UnreachableServiceRaisesTheClientError) {
    WriteSetup("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    // A service that cannot be reached raises an error, unlike one that refuses, which only makes
    // authentication required.
    EXPECT_THROW(Run(AnonymousToken(-10, -10, 600)), http::ERESTConnectionRefused);
    EXPECT_THROW(TAnonymousAccess::New()->Login(), http::ERESTConnectionRefused);

    // A peer that never answers is given up after the time limit.
    SilentPeer silent;
    WriteSetup("http://127.0.0.1:" + std::to_string(silent.Port()) + "/");
    EXPECT_THROW(TAnonymousAccess::New()->Login(), http::ERESTTimeout);
}

TEST_F(AnonymousAccessTest, SetCookieWithoutTokenFails) {
    web::Request request;
    web::Response response;
    web::WebContext context(request, response, nullptr);
    try {
        // No login came before, so there is no token to send; the call must throw and leave the
        // response without a cookie.
        TAnonymousAccess::New()->SetCookie(context);
        FAIL() << "no error";
    } catch (const EAnonymousAccessError& e) {
        EXPECT_STREQ(e.what(), "Invalid Token");
    }
    EXPECT_TRUE(response.setCookies.empty());
}

TEST(CookieFormatTest, FormatCookieText) {
    // The encoded part is {"access_key": "a", "refresh_key": "b"}, with each blank written as "+".
    // The blank after "_token=" is not encoded and belongs to the expected text.
    EXPECT_EQ(TAnonymousAccess::FormatCookie("a", "b"),
              std::string("_token= %7B%22access_key%22%3A+%22a%22%2C+%22refresh_key%22%3A+%22b%22%7D;") + kSecure);
}

TEST(CookieFormatTest, URLEncodingRules) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Each row is checked in both directions. A blank becomes "+", so a real plus sign has to
    // become "%2B" to survive the way back. Text outside ASCII is encoded byte by byte from its
    // UTF-8 form, so "ç" gives "%C3%A7".
    const std::vector<Case> cases{
        {"AZaz09@!$'()*-._", "AZaz09@!$'()*-._"},
        {"a b", "a+b"},
        {"~#%&+/:;=?[]{}\"", "%7E%23%25%26%2B%2F%3A%3B%3D%3F%5B%5D%7B%7D%22"},
        {"ação", "a%C3%A7%C3%A3o"},
        {std::string("\x01\x7f", 2), "%01%7F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TAnonymousAccess::URLEncode(c.text), c.encoded);
        EXPECT_EQ(TAnonymousAccess::URLDecode(c.encoded), c.text);
    }
}

TEST(CookieFormatTest, URLDecodingRules) {
    // A doubled percent sign stands for a single one, a form the encoder does not produce: it
    // writes "%25".
    EXPECT_EQ(TAnonymousAccess::URLDecode("100%%+sure"), "100% sure");
    EXPECT_EQ(TAnonymousAccess::URLDecode("%c3%A3"), "ã");
    EXPECT_EQ(TAnonymousAccess::URLDecode("plain-text"), "plain-text");
    // The first two end before both hex digits, the next two hold characters that are not hex.
    // "%FF" and "%C3" are good hex but not valid UTF-8: FF never occurs in it, and C3 needs a
    // second byte.
    for (const char* bad : {"%", "%4", "%G1", "abc%zz", "%FF", "%C3"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TAnonymousAccess::TryURLDecode(bad));
        EXPECT_THROW(TAnonymousAccess::URLDecode(bad), EURLDecodeError);
    }
}

TEST_F(AnonymousAccessTest, AnonymousRequestIsPreparedNotSent) {
    // An http address gets "unsecure=S" and an https one does not; a blank address falls back to
    // the one from the setup file.
    const auto plain = TAnonymousAccess::GetAnonymousRequest("http://auth.local/api/auth/");
    EXPECT_EQ(plain.FullURL(), "http://auth.local/api/auth/anonymous?unsecure=S");
    const auto secure = TAnonymousAccess::GetAnonymousRequest("https://auth.local/api/auth/");
    EXPECT_EQ(secure.FullURL(), "https://auth.local/api/auth/anonymous");
    const auto fromSetup = TAnonymousAccess::GetAnonymousRequest("  ");
    EXPECT_EQ(fromSetup.FullURL(), TBaseURL::Auth(true, false) + "anonymous?unsecure=S");
    EXPECT_TRUE(Suite().Calls().empty());
}

}  // namespace
}  // namespace authtest
