#include "platform/web/EngineLog.h"

#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace web {

EngineLog::EngineLog(std::string folder, std::string baseName)
    : folder_(std::move(folder)), baseName_(std::move(baseName)) {}

void EngineLog::Write(const char* level, const std::string& message) {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char day[16], stamp[32];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    static thread_local const std::string thread = std::to_string(gettid());
    std::string line = std::string(stamp) + "." + std::to_string(1000 + now.tv_usec / 1000).substr(1) + " [" + thread +
                       "] " + level + " " + message + "\n";

    std::lock_guard lock(mutex_);
    if (fileDay_ != day || !file_.is_open()) {
        file_.close();
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        file_.open(folder_ + "/" + baseName_ + "." + day + ".log", std::ios::app);
        fileDay_ = day;
    }
    if (file_.is_open()) {
        file_ << line;
        file_.flush();
    }
}

}  // namespace web
