#pragma once
// The engine's own log files: one file a day in a "logs" folder, one line per
// event. Callers never pass tokens, cookie values or passwords.
#include <fstream>
#include <mutex>
#include <string>

namespace web {

class EngineLog {
public:
    // `folder` is created on first write when missing; `baseName` starts each file name.
    EngineLog(std::string folder, std::string baseName);

    void Info(const std::string& message) { Write("INFO", message); }
    void Error(const std::string& message) { Write("ERROR", message); }
    void Write(const char* level, const std::string& message);
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::string baseName_;
    std::mutex mutex_;
    std::ofstream file_;
    std::string fileDay_;
};

}  // namespace web
