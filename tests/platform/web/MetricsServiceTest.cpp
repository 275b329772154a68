// The service program's metrics listener over real HTTP: off unless asked for,
// on loopback for a bare port, counting exactly the requests sent, by route
// template, with no request value in any label.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "Command.h"
#include "ServiceProcess.h"
#include "SuiteStandIn.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A loopback port nobody listens on right now.
int FreePort() {
    // Binds to port 0, left so by the zeroed address, which makes the kernel pick a free port.
    // getsockname then reads the number, and closing the socket frees it for the service under
    // test.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The listening TCP sockets of a process as "ADDRESS:PORT" in /proc/net's hex
// ("0100007F:1F90" is 127.0.0.1:8080), matched through its descriptors' inodes.
std::set<std::string> ListeningSockets(pid_t pid) {
    // First collects the inodes of the sockets the process holds, then looks them up in the
    // kernel's tables.
    std::set<std::string> inodes;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        // A descriptor may be closed between the listing and the reading of its link. The error
        // code lets such an entry be skipped instead of throwing.
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        // A link reads "socket:[12345]". Dropping the 8 leading characters and the closing bracket
        // leaves "12345".
        if (!error && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::set<std::string> listening;
    for (const char* table : {"tcp", "tcp6"}) {
        // This table covers the process's whole network namespace, so it also shows sockets of
        // other processes. That is why the inodes are compared.
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line);  // the column titles
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // Fields are read by position, and the inode is the tenth. The columns before it have
            // to be consumed even though most are not used.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // 0A is the kernel's code for the LISTEN state.
            if (state == "0A" && inodes.count(inode)) listening.insert(local);
        }
    }
    return listening;
}

// Four upper-case digits padded with zeros, as the kernel prints them: 9464 becomes 24F8 and 80
// becomes 0050.
std::string HexPort(int port) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", port);
    return text;
}

// The value of one sample of the exposition ("name{labels}"); 0 when absent.
double Sample(const std::string& exposition, const std::string& series) {
    // The space ends the series name, so a longer name that begins the same way does not match.
    const std::string wanted = series + " ";
    std::istringstream lines(exposition);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(wanted, 0) == 0) return std::stod(line.substr(wanted.size()));
    // Zero for a missing series lets a difference of two scrapes work for a series that first
    // appears between them. It also means that this function cannot tell a missing sample from one
    // that is 0.
    return 0;
}

class MetricsServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes first, because the database is placed in its folder and its address goes into the
        // installation's configuration.
        standIn_ = new SuiteStandIn();
        const fs::path database = standIn_->Folder() / "fixture.fdb";
        const std::string created = RunCommand((StageModuleDir() / "corvexa-demo-db").string() + " create '" +
                                               database.string() + "' --fixture 2>&1");
        // Without the database file the remaining setup has no use. The tool's output, with its
        // error stream merged in, explains the failure.
        ASSERT_TRUE(fs::exists(database)) << created;
        installation_ = new Installation(R"({"servidorCorvexa": "", "portaCorvexa": 3050, "bancoCorvexa": ")" +
                                         database.string() +
                                         R"(", "usuarioCorvexa": "SYSDBA", "senhaCorvexa": "masterkey", "urlBase": ")" +
                                         standIn_->BaseUrl() + R"("})");
        token_ = standIn_->MintToken("Ana Souza");
    }
    static void TearDownTestSuite() {
        delete installation_;
        delete standIn_;
    }
    // Besides fetching the text, checks status and content type on every scrape. The checks are
    // not fatal, so the body is returned even if one fails.
    static std::string Scrape(int metricsPort) {
        HttpAnswer answer = Get(metricsPort, "/metrics");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.Header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
        return answer.body;
    }

    static SuiteStandIn* standIn_;
    static Installation* installation_;
    static std::string token_;
};

SuiteStandIn* MetricsServiceTest::standIn_ = nullptr;
Installation* MetricsServiceTest::installation_ = nullptr;
std::string MetricsServiceTest::token_;

TEST_F(MetricsServiceTest, NoMetricsListenerUnlessAskedFor) {
    ServiceProcess service(*installation_);
    // Compares the complete set, so a further listening socket on any address or port would fail
    // the test.
    EXPECT_EQ(ListeningSockets(service.Pid()), std::set<std::string>{"0100007F:" + HexPort(service.Port())});
}

TEST_F(MetricsServiceTest, ABarePortListensOnLoopbackOnly) {
    const int metricsPort = FreePort();
    ServiceProcess service(*installation_, {"--metrics", std::to_string(metricsPort)});
    const std::set<std::string> expected{"0100007F:" + HexPort(service.Port()), "0100007F:" + HexPort(metricsPort)};
    EXPECT_EQ(ListeningSockets(service.Pid()), expected);
    EXPECT_EQ(Get(metricsPort, "/metrics").status, 200);
    EXPECT_EQ(Get(metricsPort, "/ping").status, 404) << "the metrics listener serves nothing else";
    EXPECT_EQ(Get(service.Port(), "/metrics").status, 404) << "the service's port does not answer metrics";
}

TEST_F(MetricsServiceTest, ABadMetricsAddressStopsTheStart) {
    // In turn: a missing port, an IPv6 address without brackets, and a URL in place of an address.
    for (const char* bad : {"1.2.3.4:", "::1:9100", "http://x"}) {
        auto [pid, line] = SpawnReadingFirstLine(
            {(installation_->ModuleDir() / "corvexa-reports").string(), "--port", "0", "--metrics", bad});
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The program must leave by itself with a non-zero code. Being killed by a signal does not
        // count as a refusal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << bad;
        EXPECT_EQ(line.find("listening on"), std::string::npos) << bad;
    }
}

TEST_F(MetricsServiceTest, CountsTheRequestsSentByRouteTemplateWithoutRequestValues) {
    const int metricsPort = FreePort();
    ServiceProcess service(*installation_, {"--metrics", "127.0.0.1:" + std::to_string(metricsPort)});
    const std::string report = "/analises/assuntos/($id)";
    // Later checks use the difference from this scrape, so requests counted before it, such as any
    // made while starting, do not disturb the numbers.
    const std::string before = Scrape(metricsPort);

    constexpr int kPings = 7, kReports = 3;
    for (int i = 0; i < kPings; ++i) ASSERT_EQ(Get(service.Port(), "/ping?cliente=Joana-Segredo").status, 200);
    // Filter values, a user name in the token and a token in a cookie and a query.
    for (int i = 0; i < kReports; ++i) {
        // Each way a value can enter a request carries its own marker: filter, query token, header
        // and cookie. The search at the end can then tell which one leaked.
        HttpAnswer answer = Get(service.Port(), "/analises/assuntos/-1?fields=cvx.id_cvx,eq,48213&token=QueryToken77",
                                {{"Authorization", "Bearer " + token_}, {"Cookie", "_token=CookieToken99"}});
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    EXPECT_EQ(Get(service.Port(), "/analises/assuntos/-1").status, 401) << "no token";
    EXPECT_EQ(Get(service.Port(), "/rota/desconhecida/Maria-Silva?senha=abc123").status, 404);
    // Sent without a token, so it is refused with 401 before the id could matter. It is still
    // counted under the route's template, not under the path that was requested.
    EXPECT_EQ(Get(service.Port(), "/analises/assuntos/77-invalid-id").status, 401);

    const std::string after = Scrape(metricsPort);
    auto moved = [&](const std::string& series) { return Sample(after, series) - Sample(before, series); };
    EXPECT_EQ(moved("corvexa_http_requests_total{route=\"/ping\",status=\"200\"}"), kPings);
    EXPECT_EQ(moved("corvexa_http_request_duration_seconds_count{route=\"/ping\"}"), kPings);
    // The +Inf bucket takes in every observation, so it has to move by the same amount as the
    // count.
    EXPECT_EQ(moved("corvexa_http_request_duration_seconds_bucket{route=\"/ping\",le=\"+Inf\"}"), kPings);
    EXPECT_EQ(moved("corvexa_http_requests_total{route=\"" + report + "\",status=\"200\"}"), kReports);
    // The request without a token and the one with the odd id make the 2. With the 3 successful
    // reports, the duration count moves by 5.
    EXPECT_EQ(moved("corvexa_http_requests_total{route=\"" + report + "\",status=\"401\"}"), 2);
    EXPECT_EQ(moved("corvexa_http_request_duration_seconds_count{route=\"" + report + "\"}"), kReports + 2);
    // The unknown path is counted under one fixed label. Using the path itself would expose its
    // contents and create a new series for each address tried.
    EXPECT_EQ(moved("corvexa_http_requests_total{route=\"unmatched\",status=\"404\"}"), 1);
    // Each phase moves by the 3 successful reports only. The two refused requests add no sample,
    // not even to "auth".
    for (const char* phase : {"auth", "layout", "sql", "preparation", "export"})
        EXPECT_EQ(moved(std::string("corvexa_report_phase_duration_seconds_count{phase=\"") + phase + "\"}"),
                  kReports)
            << phase;
    EXPECT_GT(moved("corvexa_report_phase_duration_seconds_sum{phase=\"sql\"}"), 0);
    EXPECT_GE(moved("corvexa_report_pages_total"), kReports);
    EXPECT_GT(moved("corvexa_http_response_bytes_total"), 0);
    EXPECT_NE(after.find("corvexa_db_pool_connections{pool="), std::string::npos) << after;
    // A gauge of the moment, so it is read directly and not as a difference.
    EXPECT_GT(Sample(after, "process_resident_memory_bytes"), 1e6);
    EXPECT_EQ(Sample(after, "corvexa_queue_depth"), 0);

    // Searches for each marker sent above, and for both ends of the real token so that a shortened
    // one would be noticed too.
    for (const std::string& secret : {std::string("Joana"), std::string("48213"), std::string("QueryToken77"),
                                      std::string("CookieToken99"), std::string("Ana Souza"), std::string("Maria"),
                                      std::string("abc123"), std::string("desconhecida"), std::string("77-invalid"),
                                      token_.substr(0, 20), token_.substr(token_.size() - 20)})
        EXPECT_EQ(after.find(secret), std::string::npos) << secret << " is in the exposition";
}

// A database out of reach shows in the status document and the metrics, and
// the service heals once it can be opened, without a restart. (The database
// file appears only after the first requests failed.)
TEST_F(MetricsServiceTest, ADatabaseOutOfReachShowsAndHealsWithoutARestart) {
    const fs::path later = standIn_->Folder() / "appears-later.fdb";
    Installation installation(R"({"servidorCorvexa": "", "portaCorvexa": 3050, "bancoCorvexa": ")" + later.string() +
                              R"(", "usuarioCorvexa": "SYSDBA", "senhaCorvexa": "masterkey", "urlBase": ")" +
                              standIn_->BaseUrl() + R"("})");
    const int metricsPort = FreePort();
    ServiceProcess service(installation, {"--metrics", "127.0.0.1:" + std::to_string(metricsPort)});
    const std::string pool = "{pool=\"CONTROLE_CORVEXA_POOLED\"}";
    // Cuts the value out of the ping answer, up to the next quote. The ping itself must answer 200
    // in every state, also while the database cannot be reached.
    auto databaseStatus = [&] {
        HttpAnswer ping = Get(service.Port(), "/ping");
        EXPECT_EQ(ping.status, 200);
        const std::string member = "\"databaseStatus\":\"";
        const auto at = ping.body.find(member);
        if (at == std::string::npos) return std::string("absent");
        const auto start = at + member.size();
        return ping.body.substr(start, ping.body.find('"', start) - start);
    };
    auto report = [&] {
        return Get(service.Port(), "/analises/assuntos/-1", {{"Authorization", "Bearer " + token_}});
    };

    // The service starts without opening the database, so neither the status nor the metrics may
    // claim a result before the first report.
    EXPECT_EQ(databaseStatus(), "unknown") << "no request used the database yet";
    // Searches the text because Sample would return 0 both for a missing series and for an
    // unreachable database.
    EXPECT_EQ(Scrape(metricsPort).find("corvexa_db_reachable{"), std::string::npos);
    // Two requests, so that the counter below shows each failed attempt counted: 2, not 1.
    for (int attempt = 1; attempt <= 2; ++attempt) EXPECT_EQ(report().status, 500);
    EXPECT_EQ(databaseStatus(), "offline");
    std::string exposition = Scrape(metricsPort);
    // The sample must be present with the value 0. As Sample gives 0 for an absent series too, the
    // line itself is searched for.
    EXPECT_NE(exposition.find("corvexa_db_reachable" + pool + " 0\n"), std::string::npos) << exposition;
    EXPECT_EQ(Sample(exposition, "corvexa_db_attach_failures_total" + pool), 2);

    // Making the file appear is the only change. The same process has to open it on the next
    // request.
    fs::copy_file(standIn_->Folder() / "fixture.fdb", later);
    HttpAnswer healed = report();
    EXPECT_EQ(healed.status, 200) << healed.body;
    EXPECT_EQ(databaseStatus(), "online");
    exposition = Scrape(metricsPort);
    EXPECT_EQ(Sample(exposition, "corvexa_db_reachable" + pool), 1);
    // Healing does not reset the counter, and the successful attempt adds nothing to it.
    EXPECT_EQ(Sample(exposition, "corvexa_db_attach_failures_total" + pool), 2);
    // An attachment that was never made is a failure, not a loss, so this stays at 0.
    EXPECT_EQ(Sample(exposition, "corvexa_db_lost_attachments_total" + pool), 0);
}

}  // namespace
