// The service program over real HTTP: pipeline, cross-origin headers, error
// documents, limits, bad input, framing, slow clients, logs and shutdown.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "ServiceProcess.h"
#include "SuiteStandIn.h"

using namespace testing_support;

namespace {

const char* kSetup = R"({"urlBase": "http://127.0.0.1:9/", "servidorCorvexa": ""})";

class HostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standIn_ = new SuiteStandIn();
        // Database settings are read when a report service is made; nothing connects here.
        installation_ = new Installation(R"({"urlBase": ")" + standIn_->BaseUrl() +
                                         R"(", "servidorCorvexa": "", "portaCorvexa": 3050, "bancoCorvexa": "/nonexistent.fdb",
                                            "usuarioCorvexa": "SYSDBA", "senhaCorvexa": "x"})");
        service_ = new ServiceProcess(*installation_);
        bearer_ = "Bearer " + standIn_->MintToken("ana.souza");
    }
    static void TearDownTestSuite() {
        delete service_;
        delete installation_;
        delete standIn_;
    }
    static int Port() { return service_->Port(); }
    static SuiteStandIn* standIn_;
    static Installation* installation_;
    static ServiceProcess* service_;
    static std::string bearer_;
};
SuiteStandIn* HostTest::standIn_ = nullptr;
Installation* HostTest::installation_ = nullptr;
ServiceProcess* HostTest::service_ = nullptr;
std::string HostTest::bearer_;

void ExpectServing(int port) {
    HttpAnswer ping = Get(port, "/ping");
    EXPECT_EQ(ping.status, 200) << "the service stopped answering";
}

struct RawAnswer {
    int status = 0;
    std::string statusLine;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string Header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// One connection driven by hand: several requests, answers read one by one.
class RawClient {
public:
    explicit RawClient(int port) : fd_(ConnectLoopback(port)) {
        if (fd_ < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(const std::string& bytes) {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    void ShutdownSending() { shutdown(fd_, SHUT_WR); }

    // Reads one answer framed by its Content-Length; status 0 when none came.
    RawAnswer ReadAnswer(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        RawAnswer answer;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::size_t headEnd;
        while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!Receive(deadline)) return answer;
        std::istringstream head(pending_.substr(0, headEnd));
        std::getline(head, answer.statusLine);
        if (!answer.statusLine.empty() && answer.statusLine.back() == '\r') answer.statusLine.pop_back();
        answer.status = std::stoi(answer.statusLine.substr(9, 3));
        for (std::string line; std::getline(head, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto colon = line.find(':');
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        const std::size_t length = std::stoul(answer.Header("content-length"));
        while (pending_.size() < headEnd + 4 + length)
            if (!Receive(deadline)) return RawAnswer{};
        answer.body = pending_.substr(headEnd + 4, length);
        pending_.erase(0, headEnd + 4 + length);
        return answer;
    }

    // Everything until the server closes; `second` is false when it did not close in time.
    std::pair<std::string, bool> ReadUntilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Receive(deadline)) {
        }
        std::string bytes = std::move(pending_);
        pending_.clear();
        return {bytes, closed_};
    }

private:
    bool Receive(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{fd_, POLLIN, 0};
        if (closed_ || left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[65536];
        ssize_t received = recv(fd_, buffer, sizeof buffer, 0);
        if (received <= 0) {
            closed_ = true;  // an orderly close or a reset
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(received));
        return true;
    }

    int fd_;
    std::string pending_;
    bool closed_ = false;
};

std::string EngineLogText(const Installation& installation) {
    std::string logs;
    const auto folder = installation.ModuleDir() / "logs";
    if (!std::filesystem::exists(folder)) return logs;
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path());
        logs += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return logs;
}

}  // namespace

TEST_F(HostTest, PingAnswersTheStatusDocumentWithoutToken) {
    HttpAnswer first = Get(Port(), "/ping", {{"Accept", "application/vnd.norvale.sql"}});
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.Header("content-type"), "application/json");
    std::regex document(
        R"re(\{"server":"libcorvexa_reports\.so","serverStatus":"online","serverVersion":"1\.0\.0\.1",)re"
        R"re("serverStarted":"(\d\d/\d\d/\d{4}( \d\d:\d\d:\d\d)?)","companyName":"Norvale S/C Software",)re"
        R"re("databaseStatus":"(unknown|online|offline)"\})re");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(first.body, match, document)) << first.body;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    HttpAnswer second = Get(Port(), "/ping");
    EXPECT_EQ(second.body, first.body) << "serverStarted is the load time, not the ping time";
    EXPECT_FALSE(first.HasHeader("server"));
}

TEST_F(HostTest, PreflightAndCrossOriginHeadersOnEveryAnswer) {
    const std::string allowHeaders =
        "Accept, Authorization, Origin, Content-Type, Accept-Language, Content-Language, sec-ch-ua-platform, x-system, "
        "x-headers, x-public-key, x-hostip, x-exercicio, x-hostusername, x-hostname, x-srv-route, x-skip-interceptor";
    struct Case {
        const char* method;
        const char* target;
        int status;
    } cases[] = {
        {"OPTIONS", "/analises/assuntos/1", 200},
        {"OPTIONS", "/no/such/route", 200},
        {"GET", "/no/such/route", 404},
        {"POST", "/ping", 404},
        {"PUT", "/analises/assuntos/1", 404},
        {"GET", "/analises/assuntos/abc", 500},
        {"GET", "/ping", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        HttpAnswer answer =
            Get(Port(), c.target, {{"Origin", "https://front.example:8443"}, {"Authorization", bearer_}}, c.method);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.Header("access-control-allow-origin"), "https://front.example:8443");
        EXPECT_EQ(answer.Header("access-control-allow-methods"), "POST,GET,OPTIONS,PUT,PATCH,DELETE");
        EXPECT_EQ(answer.Header("access-control-allow-headers"), allowHeaders);
        EXPECT_EQ(answer.Header("access-control-allow-credentials"), "true");
        EXPECT_FALSE(answer.HasHeader("access-control-expose-headers"));
        EXPECT_EQ(answer.headers.count("access-control-allow-origin"), 1u);
        EXPECT_EQ(answer.Header("vary"), "Origin");
        if (std::string(c.method) == "OPTIONS") {
            EXPECT_TRUE(answer.body.empty());
        }
        if (c.status == 404) {
            EXPECT_EQ(answer.reason, "Not Found");
        }
    }
    // The authentication service's refusal goes back as it came, labelled too.
    HttpAnswer refused = Get(Port(), "/analises/assuntos/1", {{"Origin", "https://front.example:8443"}});
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.Header("access-control-allow-origin"), "https://front.example:8443");

    HttpAnswer serverSide = Get(Port(), "/ping");
    EXPECT_FALSE(serverSide.HasHeader("access-control-allow-origin"));
    EXPECT_EQ(serverSide.Header("access-control-allow-credentials"), "true");
}

TEST_F(HostTest, FailuresAnswerThePureAsciiErrorDocument) {
    struct Case {
        const char* target;
        int status;
        const char* body;
    } cases[] = {
        {"/analises/assuntos/N%C3%A3o", 500,
         R"({"error":"Invalid value for path parameter \"id\": 'N\u00E3o' is not a valid integer value","type":"EMVCException"})"},
        {"/analises/assuntos/99999999999", 500,
         R"({"error":"Invalid value for path parameter \"id\": '99999999999' is not a valid integer value","type":"EMVCException"})"},
        {"/analises/situacoes/1?export=1&EXPORT=2", 400,
         R"({"error":"Duplicate query parameter \"export\"","type":"EMVCException"})"},
        {"/analises/situacoes/1?fields=%zz", 400, R"({"error":"Malformed percent-encoding in the request","type":"EMVCException"})"},
        // The database's message runs over several lines: escaped in the document.
        {"/analises/completa/7", 500,
         R"({"error":"I/O error during \"open\" operation for file \"/nonexistent.fdb\"\n-Error while trying to open file\n-No such file or directory","type":"EDatabaseError"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer answer = Get(Port(), c.target, {{"Authorization", bearer_}});
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.Header("content-type"), "application/json");
        EXPECT_EQ(answer.body, c.body);
    }
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST_F(HostTest, OversizedBodiesAreRefusedWithoutBeingRead) {
    const std::string sixMiB(6 * 1024 * 1024, 'x');
    const long before = ResidentKiB(service_->Pid());
    for (int i = 0; i < 5; ++i) {
        HttpAnswer declared = SendRaw(Port(), "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                                  std::to_string(sixMiB.size()) + "\r\n\r\n" + sixMiB);
        EXPECT_EQ(declared.status, 413);
    }
    // 30 MiB were refused; a few MiB of growth are the allocator's (and the sanitizer's).
    EXPECT_LT(ResidentKiB(service_->Pid()) - before, 12 * 1024) << "the refused bodies were not held in memory";

    std::string chunked = "GET /ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 6; ++i) chunked += "100000\r\n" + std::string(0x100000, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    EXPECT_EQ(SendRaw(Port(), chunked).status, 413);

    // Every route is GET: the host takes bodies up to 64 KiB (and the route
    // then decides), in either framing; one byte more is refused.
    const std::size_t kHostLimit = 64 * 1024;
    struct Case {
        std::size_t size;
        bool chunked;
        int status;
    } cases[] = {{kHostLimit, false, 200}, {kHostLimit + 1, false, 413}, {kHostLimit, true, 200},
                 {kHostLimit + 1, true, 413}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : ""));
        const std::string body(c.size, 'z');
        std::string request = "GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        if (c.chunked) {
            // Small chunks: the framing around them must not count against the body.
            request += "Transfer-Encoding: chunked\r\n\r\n";
            for (std::size_t at = 0; at < body.size(); at += 7) {
                const std::string piece = body.substr(at, 7);
                char size[16];
                std::snprintf(size, sizeof size, "%zx", piece.size());
                request += std::string(size) + "\r\n" + piece + "\r\n";
            }
            request += "0\r\n\r\n";
        } else {
            request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        EXPECT_EQ(SendRaw(Port(), request).status, c.status);
    }
    ExpectServing(Port());
}

TEST_F(HostTest, MalformedRequestsGetAClearAnswerAndTheServiceGoesOn) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string manyHeaders = "GET /ping HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 10000; ++i) manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    manyHeaders += "\r\n";
    Case cases[] = {
        {"100 KB query string", "GET /ping?q=" + std::string(100 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"10 000 headers", manyHeaders},
        {"garbage request line", "\x01\x02 nonsense\r\n\r\n"},
        {"missing version", "GET /ping\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer answer = SendRaw(Port(), c.bytes);
        // Either a 4xx answer or a closed connection; never a success or a hang.
        if (answer.status != 0) {
            EXPECT_GE(answer.status, 400);
            EXPECT_LT(answer.status, 500);
        }
        ExpectServing(Port());
    }
}

TEST_F(HostTest, SlowClientsDoNotStopOthers) {
    std::thread slow([port = Port()] {
        // Half a request, then silence: the server must not wait for it with everybody else.
        SendRaw(port, "GET /ping HTTP/1.1\r\nHost: x\r\nX-Slow: ", std::chrono::seconds(3));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 20; ++i) ExpectServing(Port());
    slow.join();
}

TEST_F(HostTest, LogFilesRecordRequestsButNoSecrets) {
    Get(Port(), "/analises/assuntos/1?fields=nome&secretvalue=zq9k7x",
        {{"Authorization", "Bearer eyJhbGciOiJIUzUxMiJ9.eyJ1c2VyIjoiYW5hIn0.c2lnbmF0dXJl"},
         {"Cookie", "_token=cookie-secret-value"}});
    Get(Port(), "/ping");
    std::string logs;
    for (auto& entry : std::filesystem::recursive_directory_iterator(installation_->ModuleDir() / "logs")) {
        ASSERT_EQ(entry.path().extension(), ".log");
        std::ifstream in(entry.path());
        logs += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(logs.find("GET /analises/assuntos/1 401"), std::string::npos) << logs;
    EXPECT_NE(logs.find("GET /ping 200"), std::string::npos);
    for (const char* secret : {"eyJhbGciOiJIUzUxMiJ9", "cookie-secret-value", "secretvalue", "zq9k7x"})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

TEST(HostSettings, AMissingSetupFileFailsEveryRequestUntilItIsBack) {
    Installation installation(kSetup);
    ServiceProcess service(installation);
    std::filesystem::remove(installation.Root() / "files" / "setup.json");
    HttpAnswer failed = Get(service.Port(), "/ping");
    EXPECT_EQ(failed.status, 500);
    const std::string setupPath = (installation.Root() / "files" / "setup.json").string();
    EXPECT_EQ(failed.body, R"({"error":")" + setupPath + R"( not found","type":"ESetupError"})");
    installation.WriteSetup(kSetup);
    EXPECT_EQ(Get(service.Port(), "/ping").status, 200);
}

// A listening socket that never accepts: whoever calls it waits for an answer
// until the socket goes (its pending connections are then reset).
class SilentPeer {
public:
    // Close-on-exec: the service started later must not keep the socket open.
    SilentPeer() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
    }
    ~SilentPeer() { Close(); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_;
    int port_ = 0;
};

TEST(HostLimits, AFullQueueIsAnswered503AndTheConnectionGoesOn) {
    // The authentication service answers nothing: a report request holds the
    // only worker while it waits for it.
    SilentPeer authentication;
    Installation installation(R"({"urlBase": ")" + authentication.BaseUrl() + R"(", "servidorCorvexa": ""})");
    ServiceProcess service(installation, {"--threads", "1", "--queue", "0"});
    RawClient holder(service.Port());
    holder.Send("GET /analises/assuntos/1 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer a.b.c\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    RawClient client(service.Port());
    client.Send("GET /ping HTTP/1.1\r\nHost: x\r\n\r\n");
    RawAnswer busy = client.ReadAnswer();
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.Header("retry-after"), "1");
    EXPECT_EQ(busy.body, R"({"error":"Service Unavailable","type":"EMVCException"})");
    EXPECT_EQ(busy.Header("content-length"), std::to_string(busy.body.size()));

    authentication.Close();  // the call fails, the worker finishes and is free again
    EXPECT_EQ(holder.ReadAnswer().status, 500);
    // The same kept-alive connection is served once the worker is free (it
    // may take a moment after the holder has its answer).
    RawAnswer served;
    for (int attempt = 0; attempt < 50 && served.status != 200; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        client.Send("GET /ping HTTP/1.1\r\nHost: x\r\n\r\n");
        served = client.ReadAnswer();
        ASSERT_TRUE(served.status == 200 || served.status == 503) << served.status;
    }
    EXPECT_EQ(served.status, 200);
    EXPECT_NE(served.body.find("serverStatus"), std::string::npos);
}

// 64 clients announce a body within the limit and send a byte a second: the
// bodies are read by the event loop, so the only worker answers /ping at once
// meanwhile; a body that does not come within the head's time-out closes its
// connection, and a body that does come is answered. A body announced over
// the limit is refused at once, before any of it comes.
TEST(HostLimits, SlowBodiesHoldNoWorker) {
    Installation installation(kSetup);
    ServiceProcess service(installation, {"--threads", "1", "--header-timeout", "3"});
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<RawClient>(service.Port()));
        slow.back()->Send("GET /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n");
    }
    RawClient tooLarge(service.Port());
    tooLarge.Send("GET /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
    RawAnswer refused = tooLarge.ReadAnswer(std::chrono::seconds(2));
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body, R"({"error":"Request entity too large","type":"EMVCException"})");
    RawClient completes(service.Port());
    completes.Send("GET /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nab");
    std::vector<double> latencies;
    for (int second = 0; second < 2; ++second) {
        for (auto& client : slow) client->Send("x");
        for (int i = 0; i < 10; ++i) {
            const auto sent = std::chrono::steady_clock::now();
            ExpectServing(service.Port());
            latencies.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    std::sort(latencies.begin(), latencies.end());
    // Before, each /ping waited for a body that never came (seconds); a loaded machine stays far below that.
    EXPECT_LT(latencies.back(), 1000.0) << "a /ping waited for a slow body";
    completes.Send("cd");
    RawAnswer answered = completes.ReadAnswer();
    EXPECT_EQ(answered.status, 200);
    for (auto& client : slow) {
        auto [bytes, closed] = client->ReadUntilClosed(std::chrono::seconds(5));
        EXPECT_TRUE(closed) << "a body that never came kept its connection";
        EXPECT_TRUE(bytes.empty()) << bytes;
    }
    ExpectServing(service.Port());
}

TEST(HostLimits, AmbiguousFramingIsRefusedAndTheSmuggledRequestNeverRuns) {
    Installation installation(kSetup);
    ServiceProcess service(installation);
    struct Case {
        const char* name;
        std::string head;  // followed at once by a second request on the same connection
    } cases[] = {
        {"two Content-Length", "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 4\r\n\r\n"},
        {"Content-Length with Transfer-Encoding",
         "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"Transfer-Encoding not chunked", "POST /ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n"},
        {"Content-Length not decimal", "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 0x0\r\n\r\n"},
        {"unknown HTTP version", "GET /ping FOO/9.9\r\nHost: x\r\n\r\n"},
        {"HTTP/1.1 without Host", "GET /ping HTTP/1.1\r\nAccept: */*\r\n\r\n"},
        {"two Host fields", "GET /ping HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string smuggled = "/smuggled-" + std::to_string(++index);
        RawClient client(service.Port());
        client.Send(c.head + "GET " + smuggled + " HTTP/1.1\r\nHost: x\r\n\r\n");
        auto [bytes, closed] = client.ReadUntilClosed();
        EXPECT_TRUE(closed) << "the connection stays open";
        EXPECT_EQ(bytes.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << bytes;
        EXPECT_EQ(bytes.find("HTTP/", 1), std::string::npos) << "a second answer: " << bytes;
        EXPECT_EQ(bytes.find("FOO"), std::string::npos) << "the client's version is echoed";
        EXPECT_NE(bytes.find("Connection: Close"), std::string::npos);
    }
    // The same second request on its own does run, and is logged: the check below can fail.
    // Once its line is there, the lines of everything before it are there too.
    RawClient client(service.Port());
    client.Send("GET /smuggled-0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(client.ReadAnswer().status, 404);
    std::string logs;
    for (int attempt = 0; attempt < 50 && logs.find("GET /smuggled-0 404") == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        logs = EngineLogText(installation);
    }
    ASSERT_NE(logs.find("GET /smuggled-0 404"), std::string::npos) << logs;
    for (int i = 1; i <= index; ++i)
        EXPECT_EQ(logs.find("/smuggled-" + std::to_string(i)), std::string::npos) << "smuggled request " << i << " ran";
    EXPECT_EQ(logs.find("FOO"), std::string::npos) << "the client's version reached the log";
}

TEST(HostLimits, PipelinedAndChunkedRequestsAreServedInOrder) {
    Installation installation(kSetup);
    ServiceProcess service(installation);
    RawClient client(service.Port());
    client.Send("POST /ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\n0\r\n\r\n"
                "GET /first HTTP/1.1\r\nHost: x\r\n\r\nGET /ping HTTP/1.0\r\n\r\n");
    EXPECT_EQ(client.ReadAnswer().status, 404);
    EXPECT_EQ(client.ReadAnswer().status, 404);
    RawAnswer last = client.ReadAnswer();
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.statusLine.rfind("HTTP/1.0 200", 0), 0u) << last.statusLine;
    EXPECT_TRUE(client.ReadUntilClosed().second) << "HTTP/1.0 without keep-alive ends the connection";

    // A client that shuts its side down right after the request still gets the answer.
    RawClient halfClosed(service.Port());
    halfClosed.Send("GET /ping HTTP/1.1\r\nHost: x\r\n\r\n");
    halfClosed.ShutdownSending();
    EXPECT_EQ(halfClosed.ReadAnswer().status, 200);
    EXPECT_TRUE(halfClosed.ReadUntilClosed().second);
}

TEST(HostLimits, SlowHeadsAndIdleConnectionsAreClosedWithoutHoldingWorkers) {
    Installation installation(kSetup);
    ServiceProcess service(installation, {"--threads", "1", "--header-timeout", "2", "--keep-alive-timeout", "1",
                                          "--max-per-address", "40"});
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 30; ++i) {
        slow.push_back(std::make_unique<RawClient>(service.Port()));
        slow.back()->Send("GET /ping HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    }
    RawClient idle(service.Port());
    idle.Send("GET /ping HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(idle.ReadAnswer().status, 200);

    // Beyond the cap per address, a connection is refused at once.
    std::vector<std::unique_ptr<RawClient>> more;
    for (int i = 0; i < 9; ++i) more.push_back(std::make_unique<RawClient>(service.Port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawClient overCap(service.Port());
    auto [refused, refusedClosed] = overCap.ReadUntilClosed(std::chrono::seconds(3));
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_TRUE(refusedClosed);
    more.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the host sees them closed

    // 31 connections are open and only one worker exists: still every request is served.
    for (int i = 0; i < 5; ++i) ExpectServing(service.Port());

    // After the head time-out the unfinished heads are closed, and so is the idle connection.
    for (auto& client : slow) {
        auto [bytes, closed] = client->ReadUntilClosed(std::chrono::seconds(4));
        EXPECT_TRUE(closed);
        EXPECT_TRUE(bytes.empty()) << bytes;
    }
    EXPECT_TRUE(idle.ReadUntilClosed(std::chrono::seconds(3)).second);
    ExpectServing(service.Port());
}

TEST(HostLifecycle, StopsCleanlyOnSigtermAfterRequestsInFlight) {
    Installation installation(kSetup);
    ServiceProcess service(installation);
    EXPECT_EQ(Get(service.Port(), "/ping").status, 200);
    EXPECT_EQ(service.Stop(), 0);
}

TEST(HostLifecycle, APortInUseStopsTheStartInsteadOfSharingIt) {
    Installation installation(kSetup);
    ServiceProcess first(installation);
    auto [pid, line] = SpawnReadingFirstLine({(installation.ModuleDir() / "corvexa-reports").string(), "--port",
                                              std::to_string(first.Port())});
    int status = 0;
    if (line.find("listening on") != std::string::npos) ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(line.find("listening on"), std::string::npos) << "a second instance took the same port: " << line;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(Get(first.Port(), "/ping").status, 200);
}
