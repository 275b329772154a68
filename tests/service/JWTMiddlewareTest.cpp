// The token middleware's decisions, called the way the engine calls it, with
// the stand-in as the authentication service.
#include <chrono>

#include "AuthTestSupport.h"
#include "platform/http/JsonWebToken.h"
#include "platform/web/Exceptions.h"
#include "service/Middleware.JWT.h"
#include "service/Providers.AuthHandler.h"
#include "settings/Anonymous.Access.h"
#include "settings/Base.URL.h"

namespace authtest {
namespace {

// Passed to the middleware in every run; the tests vary only the action name, the header, the
// cookie and the handler.
constexpr const char* kController = "Reports.Controllers.Analise.Assunto.TAnaliseAssuntoController";
const std::string kAuthorizePath = "/api/auth/authorize";

// Everything a test inspects after one run. It is copied out because the request, response and
// context live only inside RunMiddleware.
struct Result {
    bool handled = false;
    int status = 0;
    std::string body;
    std::string contentType;
    web::TUser user;
    std::vector<Call> calls;
};

// An empty authorization means the header is not set at all, while the cookie is optional so that
// an empty cookie differs from no cookie.
struct Input {
    std::string authorization;
    std::optional<std::string> cookie;
    std::string action = "GetReport";
};

// Takes the whole header value, scheme included, so that cases can vary the scheme's case and the
// spaces around it.
Input Header(std::string authorization) {
    Input input;
    input.authorization = std::move(authorization);
    return input;
}
// Takes the cookie's value exactly as it is to arrive: a caller that wants URL-encoded JSON must
// encode it first, as LoggedInCookie does.
Input Cookie(std::string cookie) {
    Input input;
    input.cookie = std::move(cookie);
    return input;
}
// Takes the input by value so that it can wrap another helper, as in OnAction("Ping",
// Cookie(...)).
Input OnAction(std::string action, Input input = {}) {
    input.action = std::move(action);
    return input;
}

// Runs one request through the before-action step. An error from the middleware passes straight to
// the caller, and then there is no Result. Leaving out the handler gives TCustomAuth; an explicit
// nullptr runs the middleware with none.
Result RunMiddleware(const Input& input,
           std::shared_ptr<web::IAuthenticationHandler> handler = std::make_shared<TCustomAuth>()) {
    web::Request request;
    web::Response response;
    request.method = "GET";
    if (!input.authorization.empty()) request.headers.Set("Authorization", input.authorization);
    if (input.cookie) request.cookies["_token"] = *input.cookie;
    web::WebContext context(request, response, nullptr);
    // A new middleware for each run, so nothing it holds can carry over from one case to the next.
    TJWTMiddleware middleware(TBaseURL::Auth(true, false), std::move(handler));
    Result result;
    middleware.OnBeforeControllerAction(context, kController, input.action, result.handled);
    result.status = response.status;
    result.body = response.Body();
    result.contentType = response.contentType;
    result.user = context.LoggedUser();
    // These are the calls recorded since the last ResetCalls, so a test that runs the middleware
    // several times and counts calls has to reset between runs.
    result.calls = StandIn::Instance().Calls();
    return result;
}

// Signs with the user-token key; anonymous tokens are signed with kPrivateKey instead.
std::string UserToken(const std::string& payload) { return Sign(payload, kTokenKey); }

std::string LoggedInCookie(const std::string& json) { return TAnonymousAccess::URLEncode(json); }

// Signs `text` as it stands (for payload parts that are not Base64url).
std::string SignRaw(const std::string& text) {
    // The signature covers the text unencoded, so "header.**" becomes "header.**.signature":
    // correctly signed, yet with a payload that cannot be decoded.
    return text + "." + http::jwt::Base64UrlEncode(http::jwt::HmacSha512(kTokenKey, text));
}

// Plain JSON. SignParts is given it as it stands, while the SignRaw case has to encode it with
// Base64Url first.
const std::string kHeader = R"({"alg":"HS512","typ":"JWT"})";

class JWTMiddlewareTest : public AuthTest {};

// Three spellings of the action show that its name is compared without regard to case.
TEST_F(JWTMiddlewareTest, PingNeedsNoTokenAndMakesNoCall) {
    for (const char* action : {"Ping", "ping", "PING"}) {
        SCOPED_TRACE(action);
        Suite().ResetCalls();
        const Result result = RunMiddleware(OnAction(action));
        EXPECT_FALSE(result.handled);
        EXPECT_FALSE(result.user.IsValid());
        EXPECT_TRUE(result.calls.empty());
    }
}

// The cookie is JSON with a refresh_key but no access_key. Ping is in the list to show that this
// check comes before the exemption that Ping otherwise enjoys.
TEST_F(JWTMiddlewareTest, LoggedInCookieWithoutAccessKeyIsRefusedEvenOnPing) {
    for (const char* action : {"Ping", "GetReport"}) {
        SCOPED_TRACE(action);
        try {
            RunMiddleware(OnAction(action, Cookie(LoggedInCookie(R"({"refresh_key": "r"})"))));
            // Reached only when nothing was thrown; an error of another type escapes the catch
            // below and fails the test as well.
            FAIL() << "no error";
        } catch (const EMVCJWTException& e) {
            EXPECT_EQ(e.HttpStatus(), 400);
            EXPECT_STREQ(e.what(), "Invalid Token");
            EXPECT_STREQ(e.ClassName(), "EMVCJWTException");
        }
    }
}

// A missing token is not refused locally: the service is still asked, without an Authorization
// header, and its status, body and content type become the response.
TEST_F(JWTMiddlewareTest, RequestWithoutTokenGetsTheServiceAnswerUnchanged) {
    const Result result = RunMiddleware(Input{});
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.status, 401);
    EXPECT_EQ(result.body, R"({"error":"missing token"})");
    EXPECT_EQ(result.contentType, "application/json");
    ASSERT_EQ(result.calls.size(), 1u);
    EXPECT_EQ(result.calls[0].path, kAuthorizePath);
    EXPECT_FALSE(result.calls[0].authorization);
    EXPECT_FALSE(result.user.IsValid());
}

// Even a 200 from the service ends the request with the service's own answer, so success in
// general is not enough to let a request through.
TEST_F(JWTMiddlewareTest, AnswersOtherThanNoContentEndTheRequest) {
    struct Case {
        const char* name;
        std::string token;
        int status;
        std::string body;
    };
    const std::vector<Case> cases{
        {"200 from the service", UserToken(R"({"user":"status-200","iat":1})"), 200,
         R"({"status":200,"user":"status-200"})"},
        {"403 from the service", UserToken(R"({"user":"status-403","iat":1})"), 403,
         R"({"status":403,"user":"status-403"})"},
        {"expired token", UserToken(R"({"user":"ana","iat":1,"exp":2})"), 401, R"({"error":"expired token"})"},
        {"foreign signature", Sign(R"({"user":"ana","iat":1})", "another-key"), 401, R"({"error":"invalid token"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = RunMiddleware(Header("Bearer " + c.token));
        EXPECT_TRUE(result.handled);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.contentType, "application/json");
        // The payload does name a user, but it must not reach the context unless the service
        // accepted the token.
        EXPECT_FALSE(result.user.IsValid());
    }
}

TEST_F(JWTMiddlewareTest, AcceptedTokenFillsTheLoggedUser) {
    // Ten minutes ahead, so the token cannot expire while the test runs.
    const std::string exp = std::to_string(Now() + 600);
    const std::string token = UserToken(R"({"user":"maria.silva","roles":"gestor;auditor","iat":1700000000,"exp":)" +
                                        exp +
                                        R"(,"sub":42,"type":"U","admin":true,"none":null,"obj":{"a":1},"list":[1],"nome":"João"})");
    // How each kind of JSON value arrives as text: strings unchanged, numbers by their digits,
    // true and null as words, objects and lists as empty strings. The members that also fill
    // UserName, Roles and LoggedSince are kept here too.
    const std::map<std::string, std::string> expectedData{
        {"user", "maria.silva"}, {"roles", "gestor;auditor"}, {"iat", "1700000000"}, {"exp", exp},
        {"sub", "42"},           {"type", "U"},               {"admin", "true"},     {"none", "null"},
        {"obj", ""},             {"list", ""},                {"nome", "João"}};
    // The same token by three routes: the usual header, one with a lower-case scheme and outer
    // spaces, and the access_key of a URL-encoded cookie. All must give the same user.
    const std::vector<Input> inputs{
        Header("Bearer " + token),
        Header("  bearer " + token + "  "),
        Cookie(LoggedInCookie("{\"access_key\": \"" + token + "\", \"refresh_key\": \"r\"}")),
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.cookie ? "cookie" : input.authorization.substr(0, 9));
        Suite().ResetCalls();
        const Result result = RunMiddleware(input);
        EXPECT_FALSE(result.handled);
        EXPECT_EQ(result.user.UserName, "maria.silva");
        EXPECT_EQ(result.user.Roles, (std::vector<std::string>{"gestor", "auditor"}));
        // Fatal on failure, because the next line dereferences the optional.
        ASSERT_TRUE(result.user.LoggedSince.has_value());
        // The token's iat counts seconds since the epoch.
        EXPECT_EQ(*result.user.LoggedSince, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
        EXPECT_EQ(result.user.CustomData, expectedData);
        ASSERT_EQ(result.calls.size(), 1u);
        EXPECT_EQ(result.calls[0].path, kAuthorizePath);
        // Holds for the cookie case too: its access_key is sent on to the service as an
        // Authorization header.
        EXPECT_TRUE(result.calls[0].authorization);
    }
}

// Checks that tokens from the mint-token command, not just those signed by the helpers above,
// satisfy the middleware.
TEST_F(JWTMiddlewareTest, MintedDemoTokensAreAccepted) {
    const std::string user = Suite().RunCommand(
        {"mint-token", "--user", "demo", "--roles", "gestor;auditor", "--claim", "sub=42", "--claim", "type=U"});
    const Result result = RunMiddleware(Header("Bearer " + user));
    EXPECT_FALSE(result.handled);
    EXPECT_EQ(result.user.UserName, "demo");
    EXPECT_EQ(result.user.Roles, (std::vector<std::string>{"gestor", "auditor"}));
    EXPECT_EQ(result.user.CustomData.at("sub"), "42");
    EXPECT_EQ(result.user.CustomData.at("type"), "U");

    const std::string anonymous = Suite().RunCommand({"mint-token", "--anonymous", "--ttl", "60"});
    EXPECT_TRUE(TAnonymousAccess::IsValidToken(anonymous, kPrivateKey));
    // Drops the call made for the user token before the anonymous run.
    Suite().ResetCalls();
    const Result anonymousResult = RunMiddleware(Cookie(anonymous));
    EXPECT_FALSE(anonymousResult.handled);
    // An anonymous token lets the request through but logs nobody in.
    EXPECT_FALSE(anonymousResult.user.IsValid());
}

// Base64url writes the values 62 and 63 as '-' and '_', where plain Base64 has '+' and '/'. The
// payload must contain both, or a plain Base64 decoder would pass this test.
TEST_F(JWTMiddlewareTest, PayloadWithBase64UrlCharactersIsDecoded) {
    std::string token, name;
    for (int pad = 0; pad < 2000; ++pad) {
        name = std::string(pad % 3, 'x') + "???~~~" + std::to_string(pad);
        token = UserToken(R"({"user":")" + name + R"(","iat":1})");
        const auto payload = http::jwt::SplitParts(token)[1];
        if (payload.find('-') != std::string_view::npos && payload.find('_') != std::string_view::npos) break;
    }
    // Looked up again because the loop may also end by running out of tries; the two assertions
    // rule that out.
    const auto payload = http::jwt::SplitParts(token)[1];
    ASSERT_NE(payload.find('-'), std::string_view::npos);
    ASSERT_NE(payload.find('_'), std::string_view::npos);
    EXPECT_EQ(RunMiddleware(Header("Bearer " + token)).user.UserName, name);
}

// The request also carries a signed user token, and the anonymous cookie wins: the one call
// fetches the private key, none goes to the authorize path, and ana is not logged in.
TEST_F(JWTMiddlewareTest, ValidAnonymousCookieSkipsTheTokenCheck) {
    const long long now = Now();
    // An anonymous token names the public key as its access_key, is signed with the private key,
    // and here is valid from five seconds ago to ten minutes ahead.
    const std::string anonymous =
        Sign("{\"access_key\":\"" + std::string(kPublicKey) + "\",\"iat\":" + std::to_string(now - 5) +
                 ",\"exp\":" + std::to_string(now + 600) + "}",
             kPrivateKey);
    Input input = Header("Bearer " + UserToken(R"({"user":"ana","iat":1})"));
    input.cookie = anonymous;
    const Result result = RunMiddleware(input);
    EXPECT_FALSE(result.handled);
    EXPECT_FALSE(result.user.IsValid());
    ASSERT_EQ(result.calls.size(), 1u);
    EXPECT_EQ(result.calls[0].path, "/api/auth/login/keys/private");
}

// Malformed tokens and cookies: each gets a clear answer, and no answer or
// message repeats the token or the cookie.
TEST_F(JWTMiddlewareTest, BadInputGetsClearAnswers) {
    // A null errorClass means the run must return normally, and then handled and status count;
    // otherwise the error's class, status and message do.
    struct Expected {
        bool handled = false;
        int status = 200;
        const char* errorClass = nullptr;  // an error is expected
        int errorStatus = 0;               // for MVC errors
        const char* message = nullptr;
    };
    // Means only that no error is raised: the request may still be answered, as in passes(true,
    // 401).
    auto passes = [](bool handled, int status) { return Expected{handled, status, nullptr, 0, nullptr}; };
    auto raises = [](const char* errorClass, int errorStatus, const char* message) {
        return Expected{false, 200, errorClass, errorStatus, message};
    };
    struct Case {
        const char* name;
        Input input;
        Expected expected;
    };
    // SignParts adds the signature as the last part, so one part given makes a token of two, and
    // three make one of four.
    const std::string twoParts = SignParts({kHeader}, kTokenKey);  // header and signature
    const std::string fourParts = SignParts({kHeader, R"({"user":"ana","iat":1})", "extra"}, kTokenKey);
    // The payload cases are all correctly signed, so it is the middleware's own reading that
    // rejects them. The large iat, twenty nines, exceeds a 64-bit integer. Cookies that cannot be
    // decoded to text raise an error, but decoded text that is not a JSON object counts as no
    // token and gets the service's 401.
    const std::vector<Case> cases{
        {"two parts", Header("Bearer " + twoParts), passes(false, 200)},
        {"four parts", Header("Bearer " + fourParts), passes(false, 200)},
        {"payload not JSON", Header("Bearer " + SignParts({kHeader, "user=ana"}, kTokenKey)),
         raises("EJWTPayloadError", 0, "The token's payload is not a JSON object")},
        {"payload a JSON array", Header("Bearer " + SignParts({kHeader, "[1]"}, kTokenKey)),
         raises("EJWTPayloadError", 0, "The token's payload is not a JSON object")},
        {"payload not Base64url", Header("Bearer " + SignRaw(Base64Url(kHeader) + ".**")),
         raises("EJWTPayloadError", 0, "The token's payload is not Base64url")},
        {"payload not UTF-8", Header("Bearer " + SignParts({kHeader, "{\"user\":\"\xff\"}"}, kTokenKey)),
         raises("EJWTPayloadError", 0, "The token's payload is not UTF-8 text")},
        {"iat missing", Header("Bearer " + UserToken(R"({"user":"ana"})")),
         raises("EJWTPayloadError", 0, "The token's payload has no \"iat\" member")},
        {"iat a string", Header("Bearer " + UserToken(R"({"user":"ana","iat":"1700000000"})")),
         raises("EJWTPayloadError", 0, "The token's \"iat\" member is not an integer")},
        {"iat a fraction", Header("Bearer " + UserToken(R"({"user":"ana","iat":1.5})")),
         raises("EJWTPayloadError", 0, "The token's \"iat\" member is not an integer")},
        {"iat too large", Header("Bearer " + UserToken(R"({"user":"ana","iat":99999999999999999999})")),
         raises("EJWTPayloadError", 0, "The token's \"iat\" member is not an integer")},
        {"repeated member", Header("Bearer " + UserToken(R"({"user":"ana","iat":1,"user":"bia"})")),
         raises("EJWTPayloadError", 0, "The token's payload repeats a member name")},
        {"cookie not URL-decodable", Cookie("%7B%22access_key%ZZ"), raises("EMVCJWTException", 400, "Invalid Token")},
        {"cookie not UTF-8", Cookie("%7B%FF%7D"), raises("EMVCJWTException", 400, "Invalid Token")},
        {"cookie not JSON", Cookie("secret-cookie-value"), passes(true, 401)},
        {"cookie a JSON array", Cookie("%5B1%5D"), passes(true, 401)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Suite().ResetCalls();
        // Skips the seven characters of "Bearer " and takes the next 40 of the token; for a
        // cookie, the whole value.
        const std::string secret = !c.input.authorization.empty() ? c.input.authorization.substr(7, 40)
                                                                  : c.input.cookie.value_or("");
        try {
            const Result result = RunMiddleware(c.input);
            EXPECT_EQ(c.expected.errorClass, nullptr) << "no error raised";
            EXPECT_EQ(result.handled, c.expected.handled);
            EXPECT_EQ(result.status, c.expected.status);
            EXPECT_FALSE(result.user.IsValid());
            EXPECT_EQ(result.body.find(secret), std::string::npos);
        } catch (const std::exception& e) {
            // Fatal, so an error in a case that expects none ends the test and the later cases do
            // not run.
            ASSERT_NE(c.expected.errorClass, nullptr) << corvexa::ExceptionClassName(e) << ": " << e.what();
            EXPECT_STREQ(corvexa::ExceptionClassName(e), c.expected.errorClass);
            EXPECT_STREQ(e.what(), c.expected.message);
            // The payload errors are not MVC errors: the cast gives null and the status compares
            // as 0, whereas EMVCJWTException carries its 400.
            const auto* mvc = dynamic_cast<const web::EMVCException*>(&e);
            EXPECT_EQ(mvc ? mvc->HttpStatus() : 0, c.expected.errorStatus);
        }
    }
}

// The service refuses a header that large; depending on when it closes the
// connection, the answer is its 400 or the client's transport error.
TEST_F(JWTMiddlewareTest, AuthorizationHeaderOfOneMegabyteGetsAClearAnswer) {
    // 1 << 20 is 1,048,576 characters, without the dots of a real token.
    const std::string token(1 << 20, 'a');
    try {
        const Result result = RunMiddleware(Header("Bearer " + token));
        EXPECT_TRUE(result.handled);
        EXPECT_EQ(result.status, 400);
        EXPECT_FALSE(result.user.IsValid());
    } catch (const http::ERESTClientError& e) {
        // Eight a's in a row would show that the message quotes the token.
        EXPECT_EQ(std::string(e.what()).find("aaaaaaaa"), std::string::npos) << e.what();
    }
}

TEST_F(JWTMiddlewareTest, UnreachableAuthenticationServiceRaisesTheClientError) {
    // Must come before the run, so that the middleware is pointed at a port where nobody listens.
    WriteSetup("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    // The connection error has to leave the middleware as it is, not be turned into an answer or
    // let the request through.
    EXPECT_THROW(RunMiddleware(Header("Bearer " + UserToken(R"({"user":"ana","iat":1})"))),
                 http::ERESTConnectionRefused);
}

// The exemption of Ping comes from the handler: the same action that passes without a call above
// gets the service's 401 here.
TEST_F(JWTMiddlewareTest, WithoutHandlerEveryRequestNeedsAToken) {
    const Result result = RunMiddleware(OnAction("Ping"), nullptr);
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.status, 401);
}

// Keeps the rest of TCustomAuth and replaces only the authorisation step, noting the roles it was
// given and then refusing.
class RefusingHandler : public TCustomAuth {
public:
    void OnAuthorization(web::WebContext&, const std::vector<std::string>& roles, const std::string&,
                         const std::string&, bool& isAuthorized) override {
        seenRoles = roles;
        isAuthorized = false;
    }
    std::vector<std::string> seenRoles;
};

// The service accepts this token, so the refusal is the handler's own, and it is raised as a 403
// error rather than written as an answer.
TEST_F(JWTMiddlewareTest, RefusedAuthorisationIsForbidden) {
    auto handler = std::make_shared<RefusingHandler>();
    try {
        RunMiddleware(Header("Bearer " + UserToken(R"({"user":"ana","roles":"a;b","iat":1})")), handler);
        FAIL() << "no error";
    } catch (const EMVCJWTException& e) {
        EXPECT_EQ(e.HttpStatus(), 403);
        EXPECT_STREQ(e.what(), "Authorization Forbidden");
    }
    // The test keeps its own shared pointer, so the handler outlives the middleware and can be
    // read after the error. The roles "a;b" reached it already split.
    EXPECT_EQ(handler->seenRoles, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace authtest
