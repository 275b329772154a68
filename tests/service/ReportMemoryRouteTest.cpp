// Large answers over HTTP: PDF, CSV and XML spreadsheet answered from a
// temporary file that is gone once the answer is sent, the client went away
// or the service was killed and started again; and the limits of one report
// (memoriaMaximaRelatorioMB, paginasMaximasRelatorio) answered with the error
// document naming them, the service carrying on.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "ScratchFolder.h"
#include "ServiceProcess.h"
#include "SuiteStandIn.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string RunCommand(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

// A demo database of 3000 processes, made once for the whole run.
const fs::path& DemoDatabase() {
    static const fs::path path = [] {
        const fs::path folder = fs::temp_directory_path() / ("corvexa_memory_route_" + std::to_string(getpid()));
        fs::create_directories(folder);
        const fs::path file = folder / "demo.fdb";
        const std::string created = RunCommand((StageModuleDir() / "corvexa-demo-db").string() + " create '" +
                                               file.string() + "' --processes 3000 --seed 7");
        if (!fs::exists(file)) throw std::runtime_error("demo database not created: " + created);
        return file;
    }();
    return path;
}

class Service {
public:
    // `keys`: more setup keys, as JSON members (", \"k\": 1").
    explicit Service(const std::string& keys = {}, const std::vector<fs::path>& leftovers = {}) {
        installation_ = std::make_unique<Installation>(
            R"({"servidorCorvexa": "", "portaCorvexa": 3050, "bancoCorvexa": ")" + DemoDatabase().string() +
            R"(", "usuarioCorvexa": "SYSDBA", "senhaCorvexa": "masterkey", "urlBase": ")" + standIn_.BaseUrl() +
            R"(")" + keys + "}");
        fs::create_directories(Temp());
        for (const fs::path& name : leftovers) std::ofstream(Temp() / name) << "left by a killed run";
        service_ = std::make_unique<ServiceProcess>(*installation_);
    }
    HttpAnswer Report(const std::string& target) {
        return Get(service_->Port(), target, {{"Authorization", "Bearer " + standIn_.MintToken("Ana Souza")}});
    }
    fs::path Temp() const { return installation_->ModuleDir() / "temp"; }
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
    SuiteStandIn standIn_;
    std::unique_ptr<Installation> installation_;
    std::unique_ptr<ServiceProcess> service_;
};

const char* const kList = "/processos/parados/-1";

}  // namespace

TEST(ReportMemoryRoute, AnswersComeWholeFromTemporaryFilesThatLeaveNothingBehind) {
    const fs::path killedRun = "corvexa-scratch-999999999-export-Ab12Cd";  // no such process
    Service service({}, {killedRun, "notes.txt"});
    EXPECT_FALSE(fs::exists(service.Temp() / killedRun)) << "leftovers are cleared at start";
    EXPECT_TRUE(fs::exists(service.Temp() / "notes.txt")) << "other files are left alone";
    fs::remove(service.Temp() / "notes.txt");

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

    // A client that reads a little of the answer and goes away.
    for (int round = 0; round < 3; ++round) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(service.Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = std::string("GET ") + kList + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                    service.Token() + "\r\n\r\n";
        ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        char buffer[1024];
        ASSERT_GT(recv(fd, buffer, sizeof buffer, 0), 0);
        close(fd);
        EXPECT_TRUE(service.TempIsClean());
    }
    HttpAnswer after = service.Report(std::string(kList) + "?export=5");
    EXPECT_EQ(after.status, 200) << "the service carries on";
}

TEST(ReportMemoryRoute, LimitsOfOneReportAreClearErrorsAndTheServiceCarriesOn) {
    Service service(R"(, "memoriaMaximaRelatorioMB": 1, "paginasMaximasRelatorio": 5)");
    const struct {
        std::string target;
        const char* type;
        const char* message;
    } cases[] = {
        // An XLS export keeps every page: past 1 MB.
        {std::string(kList) + "?export=1", "MemoryLimitExceeded", "the limit set by memoriaMaximaRelatorioMB"},
        // A streamed PDF needs no more than its rows, but has more than 5 pages.
        {std::string(kList) + "?export=0", "Exception", "more than 5 pages, the limit set by paginasMaximasRelatorio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer answer = service.Report(c.target);
        EXPECT_EQ(answer.status, 500);
        EXPECT_NE(answer.body.find(std::string("\"type\":\"") + c.type + "\""), std::string::npos) << answer.body;
        EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
        EXPECT_TRUE(service.TempIsClean());
    }
    HttpAnswer small = service.Report("/analises/assuntos/-1");
    EXPECT_EQ(small.status, 200) << small.body;
    EXPECT_EQ(small.body.substr(0, 5), "%PDF-");
}
