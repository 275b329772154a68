// The token middleware inside a running engine: what a caller gets back,
// including the error document when the authentication service is down.
#include "AuthTestSupport.h"
#include "platform/web/Engine.h"
#include "service/Middleware.JWT.h"
#include "service/Providers.AuthHandler.h"
#include "service/Providers.ErrorHandler.h"
#include "settings/Base.URL.h"

namespace authtest {
namespace {

// Answers the logged user's name and roles, so the test sees what reached the action.
class WhoAmIController : public web::Controller {
public:
    void Ping() { Render(200, "pong"); }
    // Each role goes in brackets of its own, so a list that was not split shows in the answer.
    // With id 7, user "ana" and roles r1 and r2 the body is "7:ana:[r1][r2]"; without roles it
    // ends after the second colon.
    void GetReport(int id) {
        std::string roles;
        for (const auto& role : Context().LoggedUser().Roles) roles += "[" + role + "]";
        Render(200, std::to_string(id) + ":" + Context().LoggedUser().UserName + ":" + roles);
    }
};

std::unique_ptr<web::Engine> MakeEngine() {
    auto engine = std::make_unique<web::Engine>([](web::EngineConfig& config) {
        // Neither default is JSON, so the "application/json" the tests expect must have been set
        // by whatever wrote the answer.
        config["default_content_type"] = "application/octet-stream";
        config["default_content_charset"] = "UTF-8";
    });
    // TBaseURL::Auth is called while the engine is being built, so a test that changes the setup
    // file has to write it before calling MakeEngine.
    engine->AddMiddleware(std::make_shared<TJWTMiddleware>(TBaseURL::Auth(true, false), std::make_shared<TCustomAuth>()));
    engine->SetExceptionHandler(&HandleServiceException);
    engine->AddController(web::DescribeController<WhoAmIController>(
        "Tests.WhoAmIController", {web::Action("Ping", "/ping", &WhoAmIController::Ping),
                                   web::Action("GetReport", "/report/($id)", &WhoAmIController::GetReport)}));
    return engine;
}

// Holds copies, because the response they come from is local to Get and gone when it returns.
struct Answer {
    int status;
    std::string body;
    std::string contentType;
};

// Hands the request straight to the engine, without a socket. An empty authorization or cookie is
// left out altogether, so this helper cannot send either one empty. The cookie text is stored as
// given, percent-encoding included.
Answer Get(web::Engine& engine, const std::string& path, const std::string& authorization = {},
           const std::string& cookie = {}) {
    web::Request request;
    web::Response response;
    request.method = "GET";
    request.path = path;
    if (!authorization.empty()) request.headers.Set("Authorization", authorization);
    if (!cookie.empty()) request.cookies["_token"] = cookie;
    web::WebContext context(request, response, nullptr);
    engine.Handle(context);
    return {response.status, response.Body(), response.contentType};
}

class TokenPipelineTest : public AuthTest {};

TEST_F(TokenPipelineTest, AnswersThroughTheEngine) {
    auto engine = MakeEngine();
    const std::string token = Sign(R"({"user":"ana","roles":"r1;r2","iat":1700000000})", kTokenKey);

    // No token is sent and the action still runs, whereas "/report/7" without one is refused
    // further down.
    const Answer ping = Get(*engine, "/ping");
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.body, "pong");

    // The "roles" claim is one string, "r1;r2"; it has to reach the action as two roles, split at
    // the semicolon.
    const Answer report = Get(*engine, "/report/7", "Bearer " + token);
    EXPECT_EQ(report.status, 200);
    EXPECT_EQ(report.body, "7:ana:[r1][r2]");

    // A 200 from the authentication service is the answer; the action does not run.
    const Answer passedOn = Get(*engine, "/report/7", "Bearer " + Sign(R"({"user":"status-200","iat":1})", kTokenKey));
    EXPECT_EQ(passedOn.status, 200);
    EXPECT_EQ(passedOn.body, R"({"status":200,"user":"status-200"})");
    EXPECT_EQ(passedOn.contentType, "application/json");

    const Answer refused = Get(*engine, "/report/7");
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, R"({"error":"missing token"})");
    EXPECT_EQ(refused.contentType, "application/json");

    // The cookie decodes to {"refresh_key": "r"}: readable JSON, but with no access key to take a
    // token from. That counts as a malformed token (400), not as a missing one (401).
    const Answer badCookie = Get(*engine, "/report/7", "", "%7B%22refresh_key%22%3A+%22r%22%7D");
    EXPECT_EQ(badCookie.status, 400);
    EXPECT_EQ(badCookie.body, R"({"error":"Invalid Token","type":"EMVCJWTException"})");

    // The key is the right one, so the signature is not what fails here; the payload lacks "iat".
    const Answer noIat = Get(*engine, "/report/7", "Bearer " + Sign(R"({"user":"ana"})", kTokenKey));
    EXPECT_EQ(noIat.status, 500);
    EXPECT_EQ(noIat.body, R"({"error":"The token's payload has no \"iat\" member","type":"EJWTPayloadError"})");
}

TEST_F(TokenPipelineTest, AuthenticationServiceDownGivesTheErrorDocumentAndServiceGoesOn) {
    const int closed = ClosedPort();
    WriteSetup("http://127.0.0.1:" + std::to_string(closed) + "/");
    auto engine = MakeEngine();
    const std::string token = Sign(R"({"user":"ana","iat":1})", kTokenKey);

    const Answer down = Get(*engine, "/report/1", "Bearer " + token);
    EXPECT_EQ(down.status, 500);
    EXPECT_EQ(down.contentType, "application/json");
    EXPECT_EQ(down.body, "{\"error\":\"Connection refused: http://127.0.0.1:" + std::to_string(closed) +
                             "/api/auth/authorize\",\"type\":\"ERESTConnectionRefused\"}");
    // The error document names the address that was called, but the start of the caller's token
    // must not appear in it.
    EXPECT_EQ(down.body.find(token.substr(0, 20)), std::string::npos);

    // The same engine goes on serving after the failed call.
    EXPECT_EQ(Get(*engine, "/ping").status, 200);
    WriteDefaultSetup();
    // A new engine is needed because the first was built with the closed port's address. The token
    // is unchanged, and having no roles it leaves nothing after the last colon.
    EXPECT_EQ(Get(*MakeEngine(), "/report/2", "Bearer " + token).body, "2:ana:");
}

}  // namespace
}  // namespace authtest
