// "/log" over real HTTP: the listing against the files on disk, downloads
// while a writer appends, path tricks refused, and no secret in the logs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "ScratchFolder.h"
#include "ServiceProcess.h"
#include "SuiteStandIn.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// One service, one installation folder and one token serve the whole suite, so a file made by one
// test is still there for the tests after it. The listing test compares against an exact set of
// names and therefore has to run before the download test, which leaves growing.log in the logs
// folder.
class LogRouteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standIn_ = new SuiteStandIn();
        // The database path points nowhere on purpose: requests that need the database fail, which
        // the test on secrets uses to fill the logs with errors.
        installation_ = new Installation(
            R"({"servidorCorvexa": "", "bancoCorvexa": "/nonexistent/none.fdb", "usuarioCorvexa": "SYSDBA",
                "senhaCorvexa": "log-test-db-password", "urlBase": ")" + standIn_->BaseUrl() + R"("})");
        const fs::path module = installation_->ModuleDir();
        fs::create_directories(module / "logs");
        // A folder whose own name ends in .log checks two things: it is not served as a file, yet
        // the log inside it is listed and downloads.
        fs::create_directories(module / "x.log");
        fs::create_directories(module / "sub" / "deeper");
        std::ofstream(module / "logs" / "extra.log") << "linha 1\nlinha 2\n";
        std::ofstream(module / "UPPER.LOG") << "capitals";
        std::ofstream(module / "x.log" / "inner.log") << "inside a folder named x.log";
        std::ofstream(module / "sub" / "deeper" / "a.log") << "deep";
        std::ofstream(module / "notes.txt") << "not a log";
        std::ofstream(installation_->Root() / "outside.log") << "outside the module folder";
        // The two links differ only in where they lead. The one leaving the module folder must be
        // unlisted and refused, while the one staying inside is listed under its own name.
        fs::create_symlink(installation_->Root() / "outside.log", module / "logs" / "outside-link.log");
        fs::create_symlink(module / "logs" / "extra.log", module / "logs" / "inside-link.log");
        // The process starts only after the files and the configuration are in place.
        service_ = new ServiceProcess(*installation_);
        token_ = standIn_->MintToken("Suporte");
    }
    static void TearDownTestSuite() {
        delete service_;
        delete installation_;
        delete standIn_;
    }
    // The query goes out exactly as given, with no encoding added, so a test can send percent
    // sequences of its own choosing.
    static HttpAnswer Log(const std::string& query = "") {
        return Get(service_->Port(), "/log" + query, {{"Authorization", "Bearer " + token_}});
    }
    // Gathers the listing as full paths. Being a set, it ignores order and hides repeated entries,
    // and an entry written in another shape is not matched and so shows up as missing in the
    // comparison.
    static std::set<std::string> Listed() {
        HttpAnswer answer = Log();
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.Header("content-type"), "application/json");
        std::set<std::string> entries;
        const std::regex entry(R"re(\{"name":"([^"]*)","path":"([^"]*)"\})re");
        // Group 2 is the path and already ends with a separator, so
        // {"name":"a.log","path":"/m/sub/"} becomes "/m/sub/a.log".
        for (auto it = std::sregex_iterator(answer.body.begin(), answer.body.end(), entry); it != std::sregex_iterator(); ++it)
            entries.insert((*it)[2].str() + (*it)[1].str());
        return entries;
    }
    static std::string Module() { return installation_->ModuleDir().string() + "/"; }

    static SuiteStandIn* standIn_;
    static Installation* installation_;
    static ServiceProcess* service_;
    static std::string token_;
};
SuiteStandIn* LogRouteTest::standIn_ = nullptr;
Installation* LogRouteTest::installation_ = nullptr;
ServiceProcess* LogRouteTest::service_ = nullptr;
std::string LogRouteTest::token_;

}  // namespace

TEST_F(LogRouteTest, ListingMatchesTheLogFilesOnDisk) {
    Log();  // the engine has written its own log by now
    std::set<std::string> expected = {Module() + "logs/extra.log", Module() + "logs/inside-link.log",
                                      Module() + "x.log/inner.log", Module() + "sub/deeper/a.log"};
    // The names of the engine's own logs are not fixed here, so they are read from the disk by
    // pattern instead of being written out.
    for (const auto& entry : fs::directory_iterator(installation_->ModuleDir() / "logs"))
        if (std::regex_match(entry.path().filename().string(), std::regex(R"(corvexa_reports.*\.log)")))
            expected.insert(entry.path().string());
    // Equality also proves what is left out: UPPER.LOG, notes.txt and the link that leads outside.
    EXPECT_EQ(Listed(), expected);
    // Every listed entry downloads: the path ends with the separator, the name follows it.
    for (const std::string& full : Listed()) {
        HttpAnswer file = Log("?file=" + full);
        EXPECT_EQ(file.status, 200) << full << ": " << file.body;
    }
}

TEST_F(LogRouteTest, DownloadIsByteForByteWhileAnotherProcessAppends) {
    const fs::path path = installation_->ModuleDir() / "logs" / "growing.log";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 20000; ++i) out << "registro inicial " << i << " \xC3\xA7\xC3\xA3o\n";
    }
    // Measured after the stream has closed and before the writer starts, so any answer longer than
    // this must hold appended bytes.
    const auto initial = fs::file_size(path);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    // The child stays in this loop until it is killed and leaves only through _exit, so it never
    // goes on to run the rest of the tests as a second copy.
    if (writer == 0) {
        // Appending never touches bytes already written, which is what makes the comparison with
        // the start of the file valid later on.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        for (long i = 0;; ++i) {
            const std::string line = "acrescentado " + std::to_string(i) + "\n";
            if (::write(fd, line.data(), line.size()) < 0) _exit(1);
            if (i % 100 == 0) usleep(1000);
        }
    }
    // Gives the writer time to add some lines before the download begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    HttpAnswer answer = Log("?file=" + path.string());
    // Done before the first ASSERT, which would return from the test and leave the writer running.
    // Waiting for it also means that the file no longer changes when it is read back.
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);

    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.Header("content-type"), "application/octet-stream");
    // The length announced must match the bytes sent even though the file grows in the meantime.
    EXPECT_EQ(answer.Header("content-length"), std::to_string(answer.body.size()));
    EXPECT_GT(answer.body.size(), initial);
    const std::string stored = ReadWholeFile(path);
    // Checked first because the file must hold at least as much as was served. The answer is then
    // compared with that many bytes from its start.
    ASSERT_GE(stored.size(), answer.body.size());
    EXPECT_TRUE(stored.compare(0, answer.body.size(), answer.body) == 0);
}

TEST_F(LogRouteTest, PathTricksAreRefusedAndTheServiceKeepsServing) {
    // Longer than the 255 bytes that common Linux file systems allow for one name.
    const std::string longName(300, 'a');
    // A path that cannot be used gives 400, one that is not to be served gives 403, and 404 is
    // kept for a missing file within the tree. The path is decoded once: "%252e" turns into the
    // plain name "%2e", not into a dot.
    struct Case {
        std::string file;
        int status;
    } cases[] = {
        {"", 400},
        {"logs/extra.log", 400},                                      // not a full path
        {Module() + "logs/../../outside.log", 403},                   // climbs out of the tree
        {Module() + "logs/%2e%2e/%2e%2e/outside.log", 403},           // the same, encoded
        {Module() + "logs/%252e%252e/%252e%252e/outside.log", 404},   // doubly encoded: no such folder
        {"/etc/passwd", 403},
        {"/etc/../etc/hostname.log", 403},                             // elsewhere: nothing told about it
        {Module() + "logs/extra.log%00.txt", 400},                    // NUL byte
        {Module() + "logs/" + longName + ".log", 400},                // name over the system's limit
        {Module() + "logs/outside-link.log", 403},                    // link pointing out of the tree
        {Module() + "x.log", 403},                                     // a folder
        {Module() + "UPPER.LOG", 403},
        {Module() + "notes.txt", 403},
        {Module() + "libcorvexa_reports.so", 403},
        {Module() + "logs/missing.log", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        HttpAnswer answer = Log("?file=" + c.file);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.Header("content-type"), "application/json");
        EXPECT_NE(answer.body.find("\"error\""), std::string::npos) << answer.body;
        // This is the content of outside.log, so finding it would mean that a link or a climbing
        // path got through.
        EXPECT_EQ(answer.body.find("outside the module folder"), std::string::npos);
    }
    // A file parameter without "=" counts as an empty path and is refused; it does not fall back
    // to the listing.
    HttpAnswer empty = Log("?file");
    EXPECT_EQ(empty.status, 400) << empty.body;
    EXPECT_EQ(Get(service_->Port(), "/ping").status, 200);
    EXPECT_EQ(Log().status, 200);
}

TEST_F(LogRouteTest, ServedLogsHoldNoTokenCookieOrPassword) {
    // Percent-encoded JSON with the token as access_key and "r-secret" as refresh_key.
    const std::string cookieValue = "%7B%22access_key%22%3A%22" + token_ + "%22%2C%22refresh_key%22%3A%22r-secret%22%7D";
    // The answers are not checked here: these requests only give the service chances to log a
    // secret, through the header, the cookie, a refused path, a failed database call and a bad
    // token.
    for (int i = 0; i < 3; ++i) {
        Log();
        Get(service_->Port(), "/log", {{"Cookie", "_token=" + cookieValue}});
        Log("?file=/etc/passwd");
        Get(service_->Port(), "/inbox/-1?filter=x", {{"Authorization", "Bearer " + token_}});  // fails: no database
        Get(service_->Port(), "/log", {{"Authorization", "Bearer not-a-valid-token"}});
    }
    // The part after the last dot is searched for by itself, so a log holding only the tail of the
    // token is caught too.
    const std::string signature = token_.substr(token_.rfind('.') + 1);
    std::size_t served = 0;
    for (const std::string& full : Listed()) {
        HttpAnswer file = Log("?file=" + full);
        // An error answer would hold no secret and pass unnoticed, so anything but 200 ends the
        // test.
        ASSERT_EQ(file.status, 200);
        served += file.body.size();
        for (const std::string& secret : {token_, signature, std::string("not-a-valid-token"), cookieValue,
                                          std::string("r-secret"), std::string("log-test-db-password"),
                                          std::string("masterkey")})
            EXPECT_EQ(file.body.find(secret), std::string::npos) << full << " holds a secret";
    }
    // Without this, empty logs would pass the search above.
    EXPECT_GT(served, 0u);
}
