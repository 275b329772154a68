// The metrics registry, its text exposition and the metrics listener.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>

#include "platform/web/Metrics.h"
#include "platform/web/MetricsListener.h"

namespace {

// Backslash and newline are escaped in both kinds of text, and the double quote only in label
// values, which stand between quotes. Tabs and UTF-8 letters pass unchanged in both.
TEST(ExpositionTextTest, EscapesLabelValuesAndHelpTexts) {
    struct Case {
        std::string raw, label, help;
    };
    const Case cases[] = {
        {"/analises/assunto/($id)", "/analises/assunto/($id)", "/analises/assunto/($id)"},
        {R"(say "hi")", R"(say \"hi\")", R"(say "hi")"},
        {R"(C:\path)", R"(C:\\path)", R"(C:\\path)"},
        {"two\nlines", R"(two\nlines)", R"(two\nlines)"},
        {"tab\tstays", "tab\tstays", "tab\tstays"},
        {"ação", "ação", "ação"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(web::ExpositionWriter::EscapeLabelValue(c.raw), c.label) << c.raw;
        EXPECT_EQ(web::ExpositionWriter::EscapeHelp(c.raw), c.help) << c.raw;
    }
}

TEST(ExpositionTextTest, FormatsValuesSoTheyReadBackExactly) {
    struct Case {
        double value;
        const char* text;
    };
    // The text must be short and still exact: 0.1 stays "0.1" without the digits of its binary
    // form, and 123456789012 is written without an exponent. The infinities and NaN use the
    // spelling of the exposition format.
    const Case cases[] = {
        {0, "0"},
        {3, "3"},
        {0.005, "0.005"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {123456789012, "123456789012"},
        {-1.5, "-1.5"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::nan(""), "NaN"},
    };
    // Comparing text also works for NaN, which is not equal to itself as a number.
    for (const Case& c : cases) EXPECT_EQ(web::ExpositionWriter::FormatValue(c.value), c.text) << c.text;
}

TEST(ExpositionTextTest, WritesFamiliesSamplesAndHistograms) {
    web::ExpositionWriter out;
    out.Family("corvexa_http_requests_total", "counter", "Requests\nanswered.");
    out.Sample("corvexa_http_requests_total", {{"route", "/ping"}, {"status", "200"}}, 7);
    // A sample without labels is written without braces.
    out.Sample("corvexa_queue_depth", {}, 0);
    const double bounds[] = {0.1, 1};
    // One entry more than there are bounds. The last, 5, serves both as the +Inf bucket and as the
    // count.
    const std::uint64_t cumulative[] = {2, 3, 5};
    out.Histogram("corvexa_http_request_duration_seconds", {{"route", "say \"x\""}}, bounds, cumulative, 4.25);
    EXPECT_EQ(out.Text(),
              "# HELP corvexa_http_requests_total Requests\\nanswered.\n"
              "# TYPE corvexa_http_requests_total counter\n"
              "corvexa_http_requests_total{route=\"/ping\",status=\"200\"} 7\n"
              "corvexa_queue_depth 0\n"
              "corvexa_http_request_duration_seconds_bucket{route=\"say \\\"x\\\"\",le=\"0.1\"} 2\n"
              "corvexa_http_request_duration_seconds_bucket{route=\"say \\\"x\\\"\",le=\"1\"} 3\n"
              "corvexa_http_request_duration_seconds_bucket{route=\"say \\\"x\\\"\",le=\"+Inf\"} 5\n"
              "corvexa_http_request_duration_seconds_sum{route=\"say \\\"x\\\"\"} 4.25\n"
              "corvexa_http_request_duration_seconds_count{route=\"say \\\"x\\\"\"} 5\n");
}

TEST(LatencyHistogramTest, BucketsAreCumulativeAndTheirBoundsInclusive) {
    web::LatencyHistogram histogram;
    // A value equal to a bound belongs to that bound's bucket ("le").
    for (double seconds : {0.0, 0.001, 0.0011, 0.25, 119.0, 500.0, -3.0}) histogram.Observe(seconds);
    const auto cumulative = histogram.Cumulative();
    const auto& bounds = web::LatencyHistogram::kDefaultBounds;
    // Looks a bucket up by its bound, so the test does not depend on positions in the list of
    // bounds. Exact comparison works because the arguments are the same constants as the bounds.
    auto countAt = [&](double bound) {
        for (std::size_t i = 0; i < bounds.size(); ++i)
            if (bounds[i] == bound) return cumulative[i];
        // A bound that is missing marks the test as failed but lets it continue, since the lambda
        // has to return a value.
        ADD_FAILURE() << "no bound " << bound;
        return std::uint64_t{0};
    };
    EXPECT_EQ(countAt(0.001), 3u);  // 0, 0.001 and the negative one taken as 0
    // 0.0011 lies just above 0.001, so it is first counted here: 3 + 1 = 4.
    EXPECT_EQ(countAt(0.005), 4u);
    EXPECT_EQ(countAt(0.25), 5u);
    // 119 is within 120, but 500 is above it and appears only in the last, unbounded entry, which
    // therefore reaches 7.
    EXPECT_EQ(countAt(120), 6u);
    EXPECT_EQ(cumulative.back(), 7u);
    // The negative value adds nothing to the sum, just as it was counted as 0. Taking it as -3
    // would give 616.2521 instead of 619.2521.
    EXPECT_DOUBLE_EQ(histogram.Sum(), 0.001 + 0.0011 + 0.25 + 119.0 + 500.0);
}

TEST(MetricsRegistryTest, RoutesAreKeptByTemplateAndStatusesCountedApart) {
    // The registry is shared by the whole process and keeps what it records, so the test uses a
    // template of its own to get exact counts.
    web::Metrics& metrics = web::Metrics::Instance();
    web::RouteMetrics& route = metrics.Route("/registry/test/($id)");
    // Asking again for a template returns the same object, so its counts are not split.
    EXPECT_EQ(&metrics.Route("/registry/test/($id)"), &route);
    route.Record(200, 0.01);
    route.Record(200, 0.02);
    route.Record(404, 0.001);
    route.Record(42, 0.001);  // out of range: counted, as status 0
    EXPECT_EQ(route.Requests(200), 2u);
    EXPECT_EQ(route.Requests(404), 1u);
    EXPECT_EQ(route.Requests(0), 1u);
    const std::string text = metrics.Exposition();
    EXPECT_NE(text.find("corvexa_http_requests_total{route=\"/registry/test/($id)\",status=\"200\"} 2\n"),
              std::string::npos);
    EXPECT_NE(text.find("corvexa_http_requests_total{route=\"/registry/test/($id)\",status=\"0\"} 1\n"),
              std::string::npos);
    // The duration histogram is kept per route and not per status, so it holds all four records,
    // including the one with status 42.
    EXPECT_NE(text.find("corvexa_http_request_duration_seconds_count{route=\"/registry/test/($id)\"} 4\n"),
              std::string::npos);
    EXPECT_NE(text.find("# TYPE process_resident_memory_bytes gauge\n"), std::string::npos);
    EXPECT_GT(web::ResidentMemoryBytes(), 0u);
}

TEST(MetricsRegistryTest, CollectorsAddFamiliesUntilRemoved) {
    web::Metrics& metrics = web::Metrics::Instance();
    // The collector is run when the exposition is written and adds its families to the same text.
    metrics.SetCollector("test", [](web::ExpositionWriter& out) {
        out.Family("test_pool_connections", "gauge", "Test.");
        out.Sample("test_pool_connections", {{"state", "idle"}}, 2);
    });
    EXPECT_NE(metrics.Exposition().find("test_pool_connections{state=\"idle\"} 2\n"), std::string::npos);
    // An empty function removes the collector. Without this it would stay in the shared registry
    // for the tests that follow.
    metrics.SetCollector("test", {});
    EXPECT_EQ(metrics.Exposition().find("test_pool_connections"), std::string::npos);
}

TEST(ListenAddressTest, ReadsAddressAndPortAndBindsABarePortToLoopback) {
    struct Case {
        const char* text;
        const char* host;
        int port;
    };
    // A bare number is a port on loopback, and 0 leaves the choice of port to the system. The
    // brackets of an IPv6 address are removed from the host, and 65535 is the highest port
    // accepted.
    const Case good[] = {
        {"9464", "127.0.0.1", 9464},
        {"0", "127.0.0.1", 0},
        {"0.0.0.0:9100", "0.0.0.0", 9100},
        {"10.1.2.3:65535", "10.1.2.3", 65535},
        {"localhost:9100", "localhost", 9100},
        {"[::1]:9100", "::1", 9100},
    };
    for (const Case& c : good) {
        web::ListenAddress address = web::ParseListenAddress(c.text);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
    // Refused are a missing host or port, ports outside the range (70000, 99999, -1), trailing
    // characters as in "9x", and unclosed or empty brackets. "::1:9100" is refused because its
    // last group could be part of the address.
    for (const char* bad : {"", "abc", ":9100", "1.2.3.4:", "1.2.3.4:70000", "1.2.3.4:-1", "1.2.3.4:9x", "99999",
                            "::1:9100", "[::1:9100", "[]:9100"})
        EXPECT_THROW(web::ParseListenAddress(bad), std::invalid_argument) << bad;
}

struct Answer {
    int status;
    std::string contentType, body;
};

// Opens a new connection for each request. The body is copied before returning, because the
// response stream belongs to the session that ends here.
Answer Fetch(int port, const std::string& method, const std::string& target) {
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
    Poco::Net::HTTPRequest request(method, target, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string body;
    Poco::StreamCopier::copyToString(in, body);
    return {static_cast<int>(response.getStatus()), response.getContentType(), body};
}

TEST(MetricsListenerTest, AnswersOnlyGetMetrics) {
    web::MetricsListener listener(web::ParseListenAddress("0"), [] { return std::string("up 1\n"); });
    // Port 0 was asked for, so the real number is known only once the listener has started.
    listener.Start();
    ASSERT_GT(listener.Port(), 0);
    Answer metrics = Fetch(listener.Port(), "GET", "/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(metrics.contentType, "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(metrics.body, "up 1\n");
    // A query does not change the path, while the path itself has to match exactly. Another method
    // on the right path gives 405 and not 404.
    EXPECT_EQ(Fetch(listener.Port(), "GET", "/metrics?x=1").status, 200);
    EXPECT_EQ(Fetch(listener.Port(), "GET", "/").status, 404);
    EXPECT_EQ(Fetch(listener.Port(), "GET", "/metricsx").status, 404);
    EXPECT_EQ(Fetch(listener.Port(), "POST", "/metrics").status, 405);
    listener.Stop();
}

// Clients that send a header line now and then hold no thread: a scrape is
// answered at once beside them, and they are closed once their request's
// time (5 s) is over.
TEST(MetricsListenerTest, TricklingClientsDoNotStallIt) {
    web::MetricsListener listener(web::ParseListenAddress("0"), [] { return std::string("up 1\n"); });
    listener.Start();
    std::vector<Poco::Net::StreamSocket> trickling;
    for (int i = 0; i < 8; ++i) {
        trickling.emplace_back(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(listener.Port())));
        // Sends the 23 bytes of the request line but not the empty line that ends the headers, so
        // the request stays incomplete.
        trickling.back().sendBytes("GET /metrics HTTP/1.1\r\n", 23);
    }
    const auto started = std::chrono::steady_clock::now();
    // Four rounds with 300 ms pauses take a little over a second, well below the 5 s limit, so all
    // eight clients are still connected during the scrapes.
    for (int round = 0; round < 4; ++round) {
        for (auto& socket : trickling) socket.sendBytes("X-A: b\r\n", 8);
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(Fetch(listener.Port(), "GET", "/metrics").body, "up 1\n");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Closed without an answer once their time is over (a read then ends).
    for (auto& socket : trickling) {
        // Longer than the 5 s the listener allows, so the listener's close comes before this
        // timeout. If it did not, the read would throw instead of returning.
        socket.setReceiveTimeout(Poco::Timespan(8, 0));
        char byte;
        // A return of 0 means that the other side closed the connection. Received data would
        // return 1.
        EXPECT_EQ(socket.receiveBytes(&byte, 1), 0) << "a trickling client was answered or kept";
    }
    // Covers the rounds and all eight reads together, so the clients must be dropped at about the
    // same time and not one after another.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    listener.Stop();
}

TEST(MetricsListenerTest, AnAddressInUseIsAClearError) {
    web::MetricsListener first(web::ParseListenAddress("0"));
    first.Start();
    // Uses the port the first listener really got. Constructing the second one is expected to
    // succeed, and the conflict shows when it starts.
    web::MetricsListener second(web::ParseListenAddress(std::to_string(first.Port())));
    try {
        second.Start();
        FAIL() << "a second listener on the same port started";
    } catch (const std::runtime_error& error) {
        // The message must name address and port, so that whoever starts the service can see which
        // setting clashes.
        EXPECT_NE(std::string(error.what()).find("127.0.0.1:" + std::to_string(first.Port())), std::string::npos)
            << error.what();
    }
}

}  // namespace
