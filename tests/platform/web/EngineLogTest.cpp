// The engine log: one file a day, and files older than the retention deleted
// when a day's file is opened.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/web/EngineLog.h"

namespace fs = std::filesystem;

namespace {

// Goes back in steps of 86400 seconds and formats the local date, so DayBefore(0) is today in the
// form used in the log's file names.
std::string DayBefore(int days) {
    std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

class EngineLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs and neighbouring tests out of each
        // other's folders.
        folder_ = fs::temp_directory_path() / ("engine-log-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left, since the tests
        // compare the complete folder contents.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The temporary stream closes at the end of the statement, so the file is complete on return.
    void Touch(const std::string& name) { std::ofstream(folder_ / name) << "old line\n"; }

    // Lists folders as well as files. The set makes the order of the directory listing irrelevant.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
        return names;
    }

    fs::path folder_;
};

TEST_F(EngineLogTest, KeepsTheRetentionsDaysAndLeavesOtherFilesAlone) {
    const std::string today = "svc." + DayBefore(0) + ".log";
    const std::string yesterday = "svc." + DayBefore(1) + ".log";
    // The retention of 3 counts today: the files of 0, 1 and 2 days ago stay, and the one of 3
    // days ago is the first to go.
    const std::string lastKept = "svc." + DayBefore(2) + ".log";
    const std::string tooOld = "svc." + DayBefore(3) + ".log";
    const std::string muchTooOld = "svc.2001-01-01.log";
    // Not files of this log: another log's, another extension, no date, a folder.
    const std::string others[] = {"other." + DayBefore(40) + ".log", "svc." + DayBefore(40) + ".LOG",
                                  "svc.notaday.log", "svc.2001-01-01.log.gz"};
    for (const auto& name : {yesterday, lastKept, tooOld, muchTooOld}) Touch(name);
    for (const auto& name : others) Touch(name);
    // The name fits the log's pattern and its date is far too old, yet the entry has to survive
    // because it is a folder.
    fs::create_directories(folder_ / ("svc." + DayBefore(50) + ".log"));

    web::EngineLog log(folder_.string(), "svc", [] { return 3; });
    log.Info("first line of the day");

    std::set<std::string> expected{today, yesterday, lastKept, "svc." + DayBefore(50) + ".log"};
    for (const auto& name : others) expected.insert(name);
    EXPECT_EQ(Files(), expected);
    std::ifstream file(folder_ / today);
    std::string line;
    // The text is searched for within the line, not compared with all of it, because the log puts
    // its own prefix before the level.
    std::getline(file, line);
    EXPECT_NE(line.find("INFO first line of the day"), std::string::npos) << line;
}

TEST_F(EngineLogTest, WithoutARetentionOrWithZeroEveryFileIsKept) {
    // Both zero and a negative number mean no limit. The log is created anew in each round, so
    // each value meets the opening of a day's file.
    for (int days : {0, -1}) {
        Touch("svc.2001-01-01.log");
        web::EngineLog log(folder_.string(), "svc", [days] { return days; });
        log.Info("line");
        EXPECT_TRUE(fs::exists(folder_ / "svc.2001-01-01.log")) << days;
    }
    // Without the third argument there is no retention to ask for, which must also keep
    // everything.
    web::EngineLog unbounded(folder_.string(), "svc");
    unbounded.Info("line");
    EXPECT_TRUE(fs::exists(folder_ / "svc.2001-01-01.log"));
}

}  // namespace

// Text from a request (a user name, a path) can never forge a line: control
// characters are written as escapes.
TEST(EngineLogEscapes, ControlCharactersAreEscaped) {
    // Quotes, backslashes and UTF-8 letters pass unchanged. Tab, CR and LF get their short
    // escapes, and the other control characters become \x with two lower-case hex digits, so 0x1b
    // gives \x1b. As backslashes are not doubled, the written form cannot be turned back
    // unambiguously. The case with a NUL gives its length, since a plain literal would end at "a".
    struct Case {
        std::string message, written;
    } cases[] = {
        {"plain text, acentuação, \"aspas\" e \\barra", "plain text, acentuação, \"aspas\" e \\barra"},
        {"ana\r\n2026-01-01 00:00:00.000 [1] INFO forged", "ana\\r\\n2026-01-01 00:00:00.000 [1] INFO forged"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there", "tab\\there"},
        {"\x01\x08\x0b\x0c\x1f\x7f", "\\x01\\x08\\x0b\\x0c\\x1f\\x7f"},
    };
    for (const Case& c : cases) EXPECT_EQ(web::EngineLog::EscapeControlCharacters(c.message), c.written);
}

TEST(EngineLogEscapes, AUserNameWithCrLfStaysOnItsLine) {
    // The test does not create this folder. It relies on the log to do so, as listing a missing
    // folder would throw.
    const fs::path folder = fs::temp_directory_path() / ("corvexa-log-test-" + std::to_string(getpid()));
    {
        // The inner block destroys the log before the folder is read, so nothing can still be
        // waiting to be written.
        web::EngineLog log(folder.string(), "test");
        log.Info("report /x user=\"ana\r\n2026-12-15 10:00:00.000 [7] INFO report /y user=\"admin\"\" total=1ms");
        log.Error("second\nline");
    }
    std::vector<std::string> lines;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    fs::remove_all(folder);
    // Two calls must give two lines, although both messages contain line breaks. The assertion
    // also guards the indexing below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" INFO report /x user=\"ana\\r\\n2026-12-15"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" ERROR second\\nline"), std::string::npos) << lines[1];
}
