#pragma once
// The engine's own log files: one file a day in a "logs" folder, one line per
// event. Callers never pass tokens, cookie values or passwords. Control
// characters in a message (C0, DEL) are written as escapes ("\r", "\n",
// "\t", "\x1b"), so text taken from a request can never start a line of
// its own.
//
//   web::EngineLog log("/srv/suite/reports/logs", "corvexa_reports", [] { return 30; });
//   log.Info("GET /ping 200 0.1 ms");   // -> logs/corvexa_reports.2026-12-15.log
//
// When a day's file is opened (the first line of the process, and the first
// line after midnight), files of this log older than the retention are
// deleted: a retention of N days keeps today's file and the N-1 before it.
#include <functional>
#include <fstream>
#include <mutex>
#include <string>

namespace web {

class EngineLog {
public:
    // Days of files to keep, asked at each new day's file; 0 or less keeps them all.
    using RetentionDays = std::function<int()>;

    // `folder` is created on first write when missing; `baseName` starts each file name.
    // Without a retention every file is kept.
    EngineLog(std::string folder, std::string baseName, RetentionDays retentionDays = {});

    void Info(const std::string& message) { Write("INFO", message); }
    void Error(const std::string& message) { Write("ERROR", message); }
    void Write(const char* level, const std::string& message);
    // The message as Write puts it on its line.
    static std::string EscapeControlCharacters(const std::string& message);
    const std::string& Folder() const { return folder_; }

    // Deletes this log's files of days before the retention's first day
    // ("YYYY-MM-DD", local time). Other files of the folder are left alone.
    void DeleteFilesBefore(const std::string& firstKeptDay) const;

private:
    std::string folder_;
    std::string baseName_;
    RetentionDays retentionDays_;
    std::mutex mutex_;
    std::ofstream file_;
    std::string fileDay_;
};

}  // namespace web
