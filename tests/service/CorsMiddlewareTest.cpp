// Cross-origin headers: any origin echoed when the site names none; with a
// list of allowed origins, only those get the headers.
#include <gtest/gtest.h>

#include "service/Middleware.CORS.h"

namespace {

struct Answer {
    web::Response response;
    bool handled = false;
};

// One request through the middleware's before-routing step.
Answer Pass(const TCORSMiddleware& prototype, const std::string& method, const std::string& origin) {
    TCORSMiddleware middleware = prototype;
    web::Request request;
    request.method = method;
    request.path = "/analises/assuntos/-1";
    if (!origin.empty()) request.headers.Set("Origin", origin);
    Answer answer;
    web::WebContext context(request, answer.response, nullptr);
    middleware.OnBeforeRouting(context, answer.handled);
    return answer;
}

const char* const kCorsHeaders[] = {"Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
                                    "Access-Control-Allow-Headers", "Access-Control-Allow-Credentials"};

}  // namespace

TEST(CorsMiddleware, AnyOriginIsEchoedWithoutAList) {
    const TCORSMiddleware middleware("Accept, Authorization");
    for (const char* origin : {"https://prefeitura.example", "https://evil.example", "null"}) {
        Answer answer = Pass(middleware, "GET", origin);
        EXPECT_EQ(answer.response.headers.Get("Access-Control-Allow-Origin"), origin);
        EXPECT_EQ(answer.response.headers.Get("Access-Control-Allow-Credentials"), "true");
        EXPECT_EQ(answer.response.headers.Get("Access-Control-Allow-Headers"), "Accept, Authorization");
        EXPECT_EQ(answer.response.headers.Get("Vary"), "Origin") << "a cache would hand this origin's answer to others";
        EXPECT_FALSE(answer.handled);
    }
    // A server-side caller (no origin): the other headers only, and a cache
    // must still not give this answer to a page of some origin.
    Answer answer = Pass(middleware, "GET", "");
    EXPECT_FALSE(answer.response.headers.Has("Access-Control-Allow-Origin"));
    EXPECT_TRUE(answer.response.headers.Has("Access-Control-Allow-Credentials"));
    EXPECT_EQ(answer.response.headers.Get("Vary"), "Origin");
}

TEST(CorsMiddleware, OnlyListedOriginsGetTheHeaders) {
    const TCORSMiddleware middleware("*", std::vector<std::string>{"https://prefeitura.example",
                                                                   "http://intranet.local:8080"});
    struct Case {
        const char* method;
        const char* origin;
        bool allowed;
    } cases[] = {
        {"GET", "https://prefeitura.example", true},
        {"GET", "http://intranet.local:8080", true},
        {"OPTIONS", "https://prefeitura.example", true},
        {"GET", "https://evil.example", false},
        {"OPTIONS", "https://evil.example", false},
        {"GET", "https://prefeitura.example.evil.example", false},
        {"GET", "http://prefeitura.example", false},          // another scheme is another origin
        {"GET", "https://PREFEITURA.example", false},         // browsers send it lower-cased
        {"GET", "null", false},
        {"GET", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.origin);
        Answer answer = Pass(middleware, c.method, c.origin);
        for (const char* header : kCorsHeaders) EXPECT_EQ(answer.response.headers.Has(header), c.allowed) << header;
        if (c.allowed) {
            EXPECT_EQ(answer.response.headers.Get("Access-Control-Allow-Origin"), c.origin);
        }
        EXPECT_FALSE(answer.response.headers.Has("Access-Control-Expose-Headers"));
        EXPECT_EQ(answer.response.headers.Get("Vary"), "Origin");
        // A preflight is answered here either way; without the headers the browser refuses it.
        EXPECT_EQ(answer.handled, std::string(c.method) == "OPTIONS");
    }
}

TEST(CorsMiddleware, AnEmptyListAllowsNoOrigin) {
    const TCORSMiddleware middleware("*", std::vector<std::string>{});
    Answer answer = Pass(middleware, "GET", "https://prefeitura.example");
    for (const char* header : kCorsHeaders) EXPECT_FALSE(answer.response.headers.Has(header)) << header;
}
