/*
 * Turns each event into one stamped line and appends it to the file of the current local day.
 * Write builds the line first, then takes the mutex that guards the open stream and the day it
 * belongs to. A change of day switches files and starts the deletion of old ones, which judges age
 * by the day in the file name, not by file times.
 */
#include "platform/web/EngineLog.h"

#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string_view>

namespace web {

namespace {

std::string LocalDay(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return day;
}

// Checks the shape only, not the calendar: "2026-99-99" passes. The fixed width is what lets
// DeleteFilesBefore compare days as text.
bool IsDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

EngineLog::EngineLog(std::string folder, std::string baseName, RetentionDays retentionDays)
    : folder_(std::move(folder)), baseName_(std::move(baseName)), retentionDays_(std::move(retentionDays)) {}

void EngineLog::DeleteFilesBefore(const std::string& firstKeptDay) const {
    const std::string prefix = baseName_ + ".";
    const std::string suffix = ".log";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 10 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string day = name.substr(prefix.size(), 10);
        std::error_code ignored;  // another instance may have deleted it first
        // Zero-padded days sort as text in calendar order: "2026-09-30" is less than "2026-10-01".
        if (IsDay(day) && day < firstKeptDay && it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
    }
}

std::string EngineLog::EscapeControlCharacters(const std::string& message) {
    std::string escaped;
    escaped.reserve(message.size());
    for (char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        // Compared as unsigned, so bytes from 0x80 up, such as those of UTF-8 letters, pass
        // through unchanged.
        if (byte >= 0x20 && byte != 0x7f) {
            escaped += c;
            continue;
        }
        switch (c) {
            case '\r': escaped += "\\r"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            default: {
                static const char kHex[] = "0123456789abcdef";
                escaped += "\\x";
                escaped += kHex[byte >> 4];
                escaped += kHex[byte & 15];
            }
        }
    }
    return escaped;
}

void EngineLog::Write(const char* level, const std::string& message) {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char day[16], stamp[32];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    static thread_local const std::string thread = std::to_string(gettid());
    // Adding 1000 and dropping the first digit pads the milliseconds: 7 gives "1007", then "007".
    std::string line = std::string(stamp) + "." + std::to_string(1000 + now.tv_usec / 1000).substr(1) + " [" + thread +
                       "] " + level + " " + EscapeControlCharacters(message) + "\n";

    std::lock_guard lock(mutex_);
    // A failed open leaves the stream closed: this line is dropped and the next call tries again.
    if (fileDay_ != day || !file_.is_open()) {
        file_.close();
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        file_.open(folder_ + "/" + baseName_ + "." + day + ".log", std::ios::app);
        fileDay_ = day;
        if (retentionDays_) {
            // Asked with the mutex held, so the callback must not write to this log: it would
            // deadlock.
            const int days = retentionDays_();
            // With 30 days on 2026-12-15 this goes back 29 days, so 2026-11-16 is the first day
            // kept.
            if (days > 0) DeleteFilesBefore(LocalDay(now.tv_sec - static_cast<std::time_t>(days - 1) * 86400));
        }
    }
    if (file_.is_open()) {
        file_ << line;
        file_.flush();
    }
}

}  // namespace web
