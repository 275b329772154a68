// The engine log: one file a day, and files older than the retention deleted
// when a day's file is opened.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "platform/web/EngineLog.h"

namespace fs = std::filesystem;

namespace {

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
        folder_ = fs::temp_directory_path() / ("engine-log-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void Touch(const std::string& name) { std::ofstream(folder_ / name) << "old line\n"; }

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
    const std::string lastKept = "svc." + DayBefore(2) + ".log";
    const std::string tooOld = "svc." + DayBefore(3) + ".log";
    const std::string muchTooOld = "svc.2001-01-01.log";
    // Not files of this log: another log's, another extension, no date, a folder.
    const std::string others[] = {"other." + DayBefore(40) + ".log", "svc." + DayBefore(40) + ".LOG",
                                  "svc.notaday.log", "svc.2001-01-01.log.gz"};
    for (const auto& name : {yesterday, lastKept, tooOld, muchTooOld}) Touch(name);
    for (const auto& name : others) Touch(name);
    fs::create_directories(folder_ / ("svc." + DayBefore(50) + ".log"));

    web::EngineLog log(folder_.string(), "svc", [] { return 3; });
    log.Info("first line of the day");

    std::set<std::string> expected{today, yesterday, lastKept, "svc." + DayBefore(50) + ".log"};
    for (const auto& name : others) expected.insert(name);
    EXPECT_EQ(Files(), expected);
    std::ifstream file(folder_ / today);
    std::string line;
    std::getline(file, line);
    EXPECT_NE(line.find("INFO first line of the day"), std::string::npos) << line;
}

TEST_F(EngineLogTest, WithoutARetentionOrWithZeroEveryFileIsKept) {
    for (int days : {0, -1}) {
        Touch("svc.2001-01-01.log");
        web::EngineLog log(folder_.string(), "svc", [days] { return days; });
        log.Info("line");
        EXPECT_TRUE(fs::exists(folder_ / "svc.2001-01-01.log")) << days;
    }
    web::EngineLog unbounded(folder_.string(), "svc");
    unbounded.Info("line");
    EXPECT_TRUE(fs::exists(folder_ / "svc.2001-01-01.log"));
}

}  // namespace
