// Admission of reports: the places of the process and of each client, whom a
// request counts for, and places given back when the request's work ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/web/Exceptions.h"
#include "service/Middleware.Admission.h"

namespace {

using Refusal = TAdmission::TRefusal;

}  // namespace

TEST(Admission, PlacesOfTheProcessAndOfEachClient) {
    // Three at once, two per client; each step takes a place (or is refused)
    // with the earlier places still held.
    auto admission = std::make_shared<TAdmission>(64);
    struct Step {
        const char* client;
        Refusal expected;
    } steps[] = {
        {"user ana", Refusal::None},
        {"user ana", Refusal::None},
        {"user ana", Refusal::Client},                  // her third
        {"anonymous from 10.0.0.7", Refusal::None},     // the third of the process
        {"anonymous from 10.0.0.8", Refusal::Process},  // a fourth, from anyone
        {"user ana", Refusal::Client},                  // both limits: hers is named
    };
    std::vector<std::shared_ptr<void>> held;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.client);
        Refusal refusal;
        std::shared_ptr<void> place = admission->TryAdmit(step.client, 3, 2, refusal);
        EXPECT_EQ(refusal, step.expected);
        EXPECT_EQ(place != nullptr, step.expected == Refusal::None);
        if (place) held.push_back(std::move(place));
    }
    EXPECT_EQ(admission->Running(), 3);

    // One of hers ends (in any way): she and the process have a place again.
    held.erase(held.begin());
    EXPECT_EQ(admission->Running(), 2);
    Refusal refusal;
    auto again = admission->TryAdmit("user ana", 3, 2, refusal);
    EXPECT_NE(again, nullptr);
    held.clear();
    again.reset();
    EXPECT_EQ(admission->Running(), 0);
}

TEST(Admission, TheDefaultLeavesFourWorkersForEverythingElse) {
    struct Case {
        int workers, atOnce;
    } cases[] = {{64, 60}, {8, 4}, {5, 1}, {4, 1}, {1, 1}};
    for (const Case& c : cases) EXPECT_EQ(TAdmission(c.workers).DefaultMaxAtOnce(), c.atOnce) << c.workers;
}

TEST(Admission, ARequestCountsForItsUserOrItsAddress) {
    struct Case {
        const char* user;
        const char* address;
        const char* forwardedFor;
        const char* client;
    } cases[] = {
        {"ana.souza", "10.0.0.7", "", "user ana.souza"},
        {"ana.souza", "10.0.0.8", "", "user ana.souza"},  // one user from two places is one client
        {"", "10.0.0.7", "", "anonymous from 10.0.0.7"},
        {"", "10.0.0.8", "", "anonymous from 10.0.0.8"},
        // Through the proxy on this host: the address it saw, its last entry.
        {"", "127.0.0.1", "203.0.113.9", "anonymous from 203.0.113.9"},
        {"", "127.0.0.1", "1.2.3.4, 203.0.113.9", "anonymous from 203.0.113.9"},
        {"", "::1", " 198.51.100.2 ", "anonymous from 198.51.100.2"},
        // From elsewhere the header is the caller's own word.
        {"", "10.0.0.7", "203.0.113.9", "anonymous from 10.0.0.7"},
        {"", "127.0.0.1", "", "anonymous from 127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.forwardedFor);
        web::Request request;
        request.remoteAddress = c.address;
        if (*c.forwardedFor) request.headers.Set("X-Forwarded-For", c.forwardedFor);
        web::Response response;
        web::WebContext context(request, response, nullptr);
        context.LoggedUser().UserName = c.user;
        EXPECT_EQ(TAdmissionMiddleware::ClientOf(context), c.client);
    }
    for (const char* free : {"Reports.Controllers.Ping.TPingController", "Reports.Controllers.LOG.TLogController"})
        EXPECT_FALSE(TAdmissionMiddleware::IsReport(free)) << free;
    EXPECT_TRUE(TAdmissionMiddleware::IsReport("Reports.Controllers.Bairro.TBairroController"));
    EXPECT_TRUE(TAdmissionMiddleware::IsReport("Reports.Controllers.Inbox.TInboxController"));
}
