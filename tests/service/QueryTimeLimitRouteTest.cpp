// The service over HTTP with a query time limit of 2 s, against a fixture
// copy whose neighbourhood procedure has been made slow: the report answers
// the error document within the limit plus one second, and the next request,
// on the same worker and pooled connection, works. The same slow report
// abandoned by its client stops within a second (its statement cancelled, its
// temporary file gone, 499 in the log), and the admission limits refuse
// reports beyond them while the slow ones run. Also: user names that make the
// XLS temporary file name and the log lines.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include "ServiceSuite.h"

using namespace testing_support;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// In this copy only, the neighbourhood report's procedure spins for 30 s
// (through the slow test procedure) before its first row.
const char* const kSlowNeighbourhoods = R"(set term ^ ;
create or alter procedure PRC_CORVEXA_BAIRRO
returns (ID_CVX bigint, ID_ASS_CVX integer, NOME_BAIRRO varchar(100),
         ABERTO integer, EM_MOVIMENTO integer, ENCERRADO integer,
         NUMERO_CVX integer, ANO_CVX integer, DTA_INC_CVX timestamp, ARQUIVADO_CVX char(1),
         ID_ORC_CVX integer, ID_UTRDE_CVX integer, ID_SETOR integer, TITULO_CVX varchar(512))
as
begin
  for select VOLTAS from TST_CONSULTA_LENTA(30) into :ID_CVX do suspend;
end^
set term ; ^
commit;
)";

std::string DumpLogs(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

struct Site {
    std::string server;     // "" embedded
    std::string port = "3050";
    std::string password = "masterkey";
};

class LimitedService {
public:
    // `limitSeconds` 0: the setup file names no limit (the default holds).
    // `extraSetup` (", \"key\": value") joins the setup file; `threads` workers.
    LimitedService(const Site& site, int limitSeconds, const std::string& extraSetup = "", int threads = 1)
        : site_(site) {
        database_ = standIn_.Folder() / "slow.fdb";
        CreateFixtureDatabase(database_);
        const fs::path script = standIn_.Folder() / "slow.sql";
        std::ofstream(script) << kSlowNeighbourhoods;
        const std::string altered = RunCommand("isql-fb -q -user SYSDBA -password '" + site.password + "' -i '" +
                                               script.string() + "' '" + Target() + "' 2>&1");
        if (!altered.empty()) throw std::runtime_error("isql-fb: " + altered);
        installation_ = std::make_unique<Installation>(
            SetupJson(standIn_.BaseUrl(), database_, site.server, std::stoi(site.port), site.password,
                      (limitSeconds ? R"(, "tempoLimiteConsultaSegundos": )" + std::to_string(limitSeconds) : "") +
                          extraSetup));
        // One worker by default: every request runs on the same web module and pooled connection.
        service_ = std::make_unique<ServiceProcess>(*installation_,
                                                    std::vector<std::string>{"--threads", std::to_string(threads)});
    }

    HttpAnswer Report(const std::string& target, const std::string& user = "Ana Souza") {
        return Get(service_->Port(), target, {{"Authorization", "Bearer " + Token(user)}});
    }
    std::string Token(const std::string& user) { return standIn_.MintToken(user); }
    const Installation& Install() const { return *installation_; }
    int Port() const { return service_->Port(); }
    pid_t Pid() const { return service_->Pid(); }

    // Statements of other attachments that the database is running now (a
    // server only: the embedded engine keeps the file to the service).
    int RunningStatements() const {
        const std::string output = RunCommand(
            "echo 'select count(*) from mon$statements where mon$state <> 0 and mon$attachment_id <> "
            "current_connection;' | isql-fb -q -user SYSDBA -password '" + site_.password + "' '" + Target() +
            "' 2>&1");
        std::smatch count;
        if (!std::regex_search(output, count, std::regex(R"(=+\s+(\d+))")))
            throw std::runtime_error("isql-fb: " + output);
        return std::stoi(count[1]);
    }

private:
    std::string Target() const {
        return site_.server.empty() ? database_.string() : site_.server + "/" + site_.port + ":" + database_.string();
    }
    Site site_;
    SuiteStandIn standIn_;
    fs::path database_;
    std::unique_ptr<Installation> installation_;
    std::unique_ptr<ServiceProcess> service_;
};

// With a limit of 2 s (1 s is too tight for a cold engine on a busy machine).
void SlowReportIsCancelledAndTheNextRequestWorks(LimitedService& service) {
    // A cold engine on a busy machine can need more than the limit for its
    // first report; a few tries warm it up.
    HttpAnswer warm;
    for (int attempt = 0; attempt < 5 && warm.status != 200; ++attempt) warm = service.Report("/analises/assuntos/-1");
    ASSERT_EQ(warm.status, 200) << warm.body;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto start = Clock::now();
        HttpAnswer slow = service.Report("/analises/bairro/-1");
        const auto elapsed = Clock::now() - start;
        EXPECT_EQ(slow.status, 500);
        EXPECT_NE(slow.body.find(R"("type":"EStatementTimeout")"), std::string::npos) << slow.body;
        EXPECT_NE(slow.body.find("time limit of 2 s"), std::string::npos) << slow.body;
        EXPECT_GE(elapsed, std::chrono::seconds(2));
        EXPECT_LT(elapsed, std::chrono::seconds(3)) << "answered after the limit plus one second";

        HttpAnswer next = service.Report("/analises/assuntos/-1");
        EXPECT_EQ(next.status, 200) << next.body;
        EXPECT_EQ(next.body.substr(0, 4), "%PDF");
    }
}

// A request sent on a connection of its own, whose client may go away before the answer.
class PendingRequest {
public:
    PendingRequest(int port, const std::string& target, const std::string& token) : fd_(ConnectLoopback(port)) {
        const std::string head = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                 token + "\r\n\r\n";
        if (fd_ < 0 || send(fd_, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size()))
            throw std::runtime_error("cannot send " + target);
    }
    ~PendingRequest() { Abandon(); }
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

    // True when some answer (or a close) has come.
    bool Answered() const {
        pollfd wait{fd_, POLLIN, 0};
        return fd_ >= 0 && poll(&wait, 1, 0) > 0;
    }
    void Abandon() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The descriptors of a process open on files of `folder` (removed ones included).
std::vector<std::string> OpenFilesIn(pid_t pid, const fs::path& folder) {
    std::vector<std::string> open;
    const std::string prefix = fs::weakly_canonical(folder).string() + "/";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code gone;
        const std::string target = fs::read_symlink(entry.path(), gone).string();
        if (!gone && target.rfind(prefix, 0) == 0) open.push_back(target);
    }
    return open;
}

// The log holds `line` (written when the request ends), within `wait`.
bool LogShows(const fs::path& folder, const std::string& line, std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    do {
        if (fs::exists(folder) && DumpLogs(folder).find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < until);
    return false;
}

// The slow report abandoned after a second and a half: it stops within a
// second, leaves no temporary file open, logs 499, and the one worker serves
// the next request at once (without the stop it would spin for 30 s more).
void AbandonedReportStops(LimitedService& service, bool server) {
    HttpAnswer warm;
    for (int attempt = 0; attempt < 5 && warm.status != 200; ++attempt) warm = service.Report("/analises/assuntos/-1");
    ASSERT_EQ(warm.status, 200) << warm.body;

    PendingRequest slow(service.Port(), "/analises/bairro/-1", service.Token("Ana Souza"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_FALSE(slow.Answered()) << "the slow report is not running";
    if (server) {
        EXPECT_GE(service.RunningStatements(), 1) << "the slow statement is not running";
    }
    const fs::path temp = service.Install().ModuleDir() / "temp";
    const std::size_t openWhileRunning = OpenFilesIn(service.Pid(), temp).size();

    slow.Abandon();
    const auto closed = Clock::now();
    if (server) {
        // Each look starts a monitoring client of its own: the time counted is
        // when the look that found nothing running had ended (an upper bound).
        int running = service.RunningStatements();
        for (int look = 0; running > 0 && look < 50; ++look) running = service.RunningStatements();
        const auto lookedAt = Clock::now();
        EXPECT_EQ(running, 0) << "the abandoned statement still runs";
        const double seconds = std::chrono::duration<double>(lookedAt - closed).count();
        std::printf("abandoned statement gone from the monitoring tables at most %.3f s after the close\n", seconds);
        // A second; one more for a loaded machine starting the monitoring client.
        EXPECT_LT(seconds, 2.0);
    }
    ASSERT_TRUE(LogShows(service.Install().ModuleDir() / "logs", "GET /analises/bairro/-1 499", std::chrono::seconds(5)))
        << DumpLogs(service.Install().ModuleDir() / "logs");
    const double stopped = std::chrono::duration<double>(Clock::now() - closed).count();
    std::printf("abandoned report logged 499 %.3f s after the close (%zu temporary file(s) open while it ran)\n",
                stopped, openWhileRunning);
    EXPECT_TRUE(OpenFilesIn(service.Pid(), temp).empty()) << "a temporary file is still open";

    const auto asked = Clock::now();
    HttpAnswer next = service.Report("/analises/assuntos/-1");
    EXPECT_EQ(next.status, 200) << next.body;
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(10)) << "the only worker was still busy";
}

}  // namespace

TEST(AbandonedRequestRoute, TheReportStopsAndTheWorkerIsFree) {
    LimitedService service(Site{}, 0);
    AbandonedReportStops(service, false);
}

TEST(ServerAbandonedRequestRoute, TheStatementIsCancelledWithinASecond) {
    const char* port = std::getenv("CORVEXA_FB_SERVER_PORT");
    if (!port || !*port) GTEST_SKIP() << "CORVEXA_FB_SERVER_PORT is not set";
    const char* password = std::getenv("CORVEXA_FB_SERVER_PASSWORD");
    LimitedService service(Site{"127.0.0.1", port, password ? password : "masterkey"}, 0);
    AbandonedReportStops(service, true);
}

// Three reports at once, two per client: beyond either, 503 with Retry-After
// at once while the slow ones run, /ping answers, and the places come back
// when the slow reports' clients go away.
TEST(AdmissionRoute, ReportsBeyondTheLimitsAreRefusedAtOnce) {
    LimitedService service(Site{}, 0, R"(, "relatoriosSimultaneos": 3, "relatoriosPorCliente": 2)", 8);
    HttpAnswer warm;
    for (int attempt = 0; attempt < 5 && warm.status != 200; ++attempt) warm = service.Report("/analises/assuntos/-1");
    ASSERT_EQ(warm.status, 200) << warm.body;

    std::vector<std::unique_ptr<PendingRequest>> slow;
    for (const char* user : {"Ana Souza", "Ana Souza", "Bruno Lima"})
        slow.push_back(std::make_unique<PendingRequest>(service.Port(), "/analises/bairro/-1", service.Token(user)));
    const auto sent = Clock::now();

    // A quick report asked again until refused: the slow ones take their places in a moment.
    auto refusedWithin = [&](const std::string& user) {
        HttpAnswer answer;
        const auto until = Clock::now() + std::chrono::seconds(20);
        do {
            const auto asked = Clock::now();
            answer = service.Report("/analises/assuntos/-1", user);
            if (answer.status == 503) {
                EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2)) << "refused, but not at once";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < until);
        return answer;
    };
    struct Case {
        const char* user;
        const char* error;
    } cases[] = {
        {"Ana Souza", "This client already runs 2 reports; try again when one has finished"},
        {"Carla Dias", "Too many reports are running; try again in a moment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        HttpAnswer refused = refusedWithin(c.user);
        ASSERT_EQ(refused.status, 503) << refused.body;
        EXPECT_EQ(refused.Header("retry-after"), "2");
        EXPECT_EQ(refused.body, std::string(R"({"error":")") + c.error + R"(","type":"EMVCException"})");
    }
    for (auto& request : slow) EXPECT_FALSE(request->Answered()) << "a slow report was not running";
    const auto pinged = Clock::now();
    EXPECT_EQ(Get(service.Port(), "/ping").status, 200);
    EXPECT_LT(Clock::now() - pinged, std::chrono::seconds(1));

    // The slow reports' clients go: their places come back within a moment.
    // A client closing at once after its request may only have shut its
    // sending side; one that has waited a moment has given up.
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(1500));
    slow.clear();
    HttpAnswer after;
    const auto until = Clock::now() + std::chrono::seconds(10);
    do {
        after = service.Report("/analises/assuntos/-1", "Carla Dias");
        if (after.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (after.status != 200 && Clock::now() < until);
    EXPECT_EQ(after.status, 200) << after.body << "\n" << DumpLogs(service.Install().ModuleDir() / "logs");
}

TEST(QueryTimeLimitRoute, SlowReportIsCancelledAndTheNextRequestWorks) {
    LimitedService service(Site{}, 2);
    SlowReportIsCancelledAndTheNextRequestWorks(service);
}

TEST(ServerQueryTimeLimitRoute, SlowReportIsCancelledAndTheNextRequestWorks) {
    const char* port = std::getenv("CORVEXA_FB_SERVER_PORT");
    if (!port || !*port) GTEST_SKIP() << "CORVEXA_FB_SERVER_PORT is not set";
    const char* password = std::getenv("CORVEXA_FB_SERVER_PASSWORD");
    LimitedService service(Site{"127.0.0.1", port, password ? password : "masterkey"}, 2);
    SlowReportIsCancelledAndTheNextRequestWorks(service);
}

// The user name is part of the XLS temporary file's name and of the log's
// execution line.
TEST(QueryTimeLimitRoute, HostileUserNamesInTheTempFileAndTheLog) {
    LimitedService service(Site{}, 0);
    const std::string names[] = {std::string(230, 'u'), "../../../../escaped/xls", "ana\r\n2026-12-15 10:00:00.000 [1] INFO forged"};
    for (const std::string& name : names) {
        HttpAnswer answer = service.Report("/analises/assuntos/-1?export=1", name);
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.body.substr(0, 4), "\xD0\xCF\x11\xE0") << "not an XLS workbook";
    }
    const fs::path root = service.Install().Root();
    const fs::path temp = service.Install().ModuleDir() / "temp";
    EXPECT_TRUE(!fs::exists(temp) || fs::is_empty(temp));
    EXPECT_FALSE(fs::exists(root.parent_path() / "escaped"));
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_NE(entry.path().extension(), ".xls") << entry.path();

    // Every line of the log starts with a time stamp, and the user's text stays
    // escaped inside its own line.
    const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[\d+\] (INFO|ERROR) .*)");
    int executionLines = 0;
    for (const auto& entry : fs::directory_iterator(service.Install().ModuleDir() / "logs")) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(std::regex_match(line, stamp)) << line;
            EXPECT_NE(line.rfind("2026-12-15 10:00:00.000 [1] INFO forged", 0), 0u) << "a forged line: " << line;
            if (line.find("INFO forged") != std::string::npos) {
                EXPECT_NE(line.find("ana\\r\\n2026-12-15"), std::string::npos) << line;
            }
            if (line.find("report /analises/assuntos/-1") != std::string::npos) ++executionLines;
        }
    }
    EXPECT_EQ(executionLines, 3) << DumpLogs(service.Install().ModuleDir() / "logs");
}
