// Large answers over HTTP: PDF, CSV and XML spreadsheet answered from a
// temporary file that is gone once the answer is sent, the client went away
// or the service was killed and started again; and the limits of one report
// (memoriaMaximaRelatorioMB, paginasMaximasRelatorio) answered with the error
// document naming them, the service carrying on.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <thread>

#include "Command.h"
#include "ScratchFolder.h"
#include "ServiceProcess.h"
#include "SuiteStandIn.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A demo database of 3000 processes, made once for the whole run.
const fs::path& DemoDatabase() {
    static const fs::path path = [] {
        const fs::path folder = fs::temp_directory_path() / ("corvexa_memory_route_" + std::to_string(getpid()));
        fs::create_directories(folder);
        const fs::path file = folder / "demo.fdb";
        const std::string created = RunCommand((StageModuleDir() / "corvexa-demo-db").string() + " create '" +
                                               file.string() + "' --processes 3000 --seed 7 2>&1");
        if (!fs::exists(file)) throw std::runtime_error("demo database not created: " + created);
        return file;
    }();
    return path;
}

class Service {
public:
    // `keys`: more setup keys, as JSON members (", \"k\": 1"); `leftovers`:
    // files put in the temporary folder before the service starts.
    explicit Service(const std::string& keys = {}, const std::vector<fs::path>& leftovers = {}) {
        installation_ = std::make_unique<Installation>(SetupWith(keys));
        fs::create_directories(Temp());
        for (const fs::path& name : leftovers) std::ofstream(Temp() / name) << "already there";
        service_ = std::make_unique<ServiceProcess>(*installation_);
    }
    // Kills the service at once (no clean-up of its own), leaves `leftovers` in
    // its temporary folder as a kill between creating and removing a file
    // would, and starts it again on the same installation.
    void KillAndRestart(const std::vector<std::string>& leftovers) {
        kill(service_->Pid(), SIGKILL);
        service_->Stop();  // reaps it
        for (const std::string& name : leftovers) std::ofstream(Temp() / name) << "left by a killed run";
        service_ = std::make_unique<ServiceProcess>(*installation_);
    }
    pid_t Pid() const { return service_->Pid(); }
    HttpAnswer Report(const std::string& target) {
        return Get(service_->Port(), target, {{"Authorization", "Bearer " + standIn_.MintToken("Ana Souza")}});
    }
    // The setup file is read afresh for each request: the next one sees `keys`.
    void ChangeSetup(const std::string& keys) const { installation_->WriteSetup(SetupWith(keys)); }
    fs::path Temp() const { return installation_->ModuleDir() / "temp"; }
    // Customised layouts of the product API, "<id>.fr3".
    fs::path Layouts() const { return standIn_.Folder() / "layouts"; }
    int Port() const { return service_->Port(); }
    std::string Token() const { return standIn_.MintToken("Ana Souza"); }
    int OpenTempFiles() const { return OpenFilesIn(Temp().string(), service_->Pid()); }
    bool TempIsClean() const {
        for (int i = 0; i < 50; ++i) {  // the worker lets go once the answer is out
            if (fs::is_empty(Temp()) && OpenTempFiles() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    std::string SetupWith(const std::string& keys) const {
        return R"({"servidorCorvexa": "", "portaCorvexa": 3050, "bancoCorvexa": ")" + DemoDatabase().string() +
               R"(", "usuarioCorvexa": "SYSDBA", "senhaCorvexa": "masterkey", "urlBase": ")" + standIn_.BaseUrl() +
               R"(")" + keys + "}";
    }

    SuiteStandIn standIn_;
    std::unique_ptr<Installation> installation_;
    std::unique_ptr<ServiceProcess> service_;
};

const char* const kList = "/processos/parados/-1";

// A client that asks for the list, reads the first bytes of the answer and
// then reads no more, the rest of the answer waiting at the service.
// Answers the connected socket.
int SlowClient(int port, const std::string& token) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    // Small segments and a small window: the service's send buffer stays
    // far smaller than the answer.
    int small = 4096, segment = 536;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request =
        std::string("GET ") + kList + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    char buffer[1024];
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()) ||
        recv(fd, buffer, sizeof buffer, 0) <= 0) {
        close(fd);
        throw std::runtime_error("the slow client got no answer");
    }
    return fd;
}

}  // namespace

TEST(ReportMemoryRoute, AnswersComeWholeFromTemporaryFilesThatLeaveNothingBehind) {
    const fs::path ownedByTheTest = "corvexa-scratch-" + std::to_string(getpid()) + "-spool-Ab12Cd";
    Service service({}, {ownedByTheTest, "notes.txt"});
    EXPECT_TRUE(fs::exists(service.Temp() / "notes.txt")) << "other files are left alone";
    EXPECT_TRUE(fs::exists(service.Temp() / ownedByTheTest)) << "so are those of a process still running";
    fs::remove(service.Temp() / "notes.txt");
    fs::remove(service.Temp() / ownedByTheTest);

    const struct {
        const char* exportMode;
        std::string begins, ends;
    } cases[] = {
        {"0", "%PDF-", "%%EOF\n"},
        {"2", "<?xml", "</Workbook>\n"},
        {"5", "", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportMode);
        HttpAnswer answer = service.Report(std::string(kList) + "?export=" + c.exportMode);
        ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 500);
        EXPECT_EQ(answer.Header("content-length"), std::to_string(answer.body.size()));
        EXPECT_GT(answer.body.size(), 100000u) << "a report of many pages";
        EXPECT_EQ(answer.body.substr(0, c.begins.size()), c.begins);
        EXPECT_EQ(answer.body.substr(answer.body.size() - c.ends.size()), c.ends);
        EXPECT_TRUE(service.TempIsClean());
    }

    // A client that reads a little of the answer and goes away while the
    // rest is still in the service's temporary file.
    for (int round = 0; round < 3; ++round) {
        const int fd = SlowClient(service.Port(), service.Token());
        EXPECT_GT(service.OpenTempFiles(), 0) << "the answer is sent from a temporary file";
        close(fd);
        EXPECT_TRUE(service.TempIsClean());
    }

    // The service killed mid-answer: its open file goes with it, and a file
    // of its id left in the folder is cleared when it starts again.
    const int fd = SlowClient(service.Port(), service.Token());
    ASSERT_GT(service.OpenTempFiles(), 0);
    const std::string killedRun = "corvexa-scratch-" + std::to_string(service.Pid()) + "-export-Ab12Cd";
    service.KillAndRestart({killedRun});
    close(fd);
    EXPECT_TRUE(fs::is_empty(service.Temp())) << "leftovers are cleared at start";
    HttpAnswer after = service.Report(std::string(kList) + "?export=5");
    EXPECT_EQ(after.status, 200) << "the service carries on";
}

TEST(ReportMemoryRoute, LimitsOfOneReportAreClearErrorsAndTheServiceCarriesOn) {
    Service service;
    const struct {
        const char* keys;
        std::string target;
        const char* type;
        const char* message;
    } cases[] = {
        // An XLS export keeps every page: past 1 MB long before its last page.
        {R"(, "memoriaMaximaRelatorioMB": 1)", std::string(kList) + "?export=1", "MemoryLimitExceeded",
         "the limit set by memoriaMaximaRelatorioMB"},
        // A streamed PDF holds little memory, but has more than 5 pages.
        {R"(, "paginasMaximasRelatorio": 5)", std::string(kList) + "?export=0", "Exception",
         "more than 5 pages, the limit set by paginasMaximasRelatorio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        service.ChangeSetup(c.keys);
        HttpAnswer answer = service.Report(c.target);
        EXPECT_EQ(answer.status, 500);
        EXPECT_NE(answer.body.find(std::string("\"type\":\"") + c.type + "\""), std::string::npos) << answer.body;
        EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
        EXPECT_TRUE(service.TempIsClean());
    }
    service.ChangeSetup({});
    HttpAnswer whole = service.Report(std::string(kList) + "?export=1");
    EXPECT_EQ(whole.status, 200) << "the same report within the default limits";
    HttpAnswer small = service.Report("/analises/assuntos/-1");
    EXPECT_EQ(small.status, 200) << small.body;
    EXPECT_EQ(small.body.substr(0, 5), "%PDF-");
}

// The list is read from the database as its pages are printed; a layout
// whose script counts the rows first has every row read into memory. Both
// answer the same (but for the time of issue in the footer).
TEST(ReportMemoryRoute, TheListReadAsItPrintsAnswersAsWhenEveryRowIsHeld) {
    Service service;
    std::ifstream builtIn(fs::path(CORVEXA_SOURCE_DIR) / "src/reports/layouts/ProcessosParados.fr3");
    std::string layout((std::istreambuf_iterator<char>(builtIn)), {});
    const std::string counted = std::regex_replace(
        layout, std::regex("begin&#13;&#10;&#13;&#10;end\\."),
        "var Linhas: Integer;&#13;&#10;begin&#13;&#10;  Linhas := Principal.RecordCount;&#13;&#10;end.");
    ASSERT_NE(counted, layout);
    std::ofstream(service.Layouts() / "901.fr3") << counted;
    const std::regex issued("[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} - P");

    for (const char* exportMode : {"5", "2"}) {
        SCOPED_TRACE(exportMode);
        HttpAnswer streamed = service.Report(std::string(kList) + "?export=" + exportMode);
        HttpAnswer whole = service.Report(std::string("/processos/parados/901?export=") + exportMode);
        ASSERT_EQ(streamed.status, 200) << streamed.body.substr(0, 500);
        ASSERT_EQ(whole.status, 200) << whole.body.substr(0, 500);
        EXPECT_GT(streamed.body.size(), 100000u);
        EXPECT_TRUE(std::regex_replace(streamed.body, issued, "") == std::regex_replace(whole.body, issued, ""))
            << "the same answer either way";
    }
    EXPECT_TRUE(service.TempIsClean());
}
