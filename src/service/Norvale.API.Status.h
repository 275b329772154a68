#pragma once
// Process-wide status of the loaded library, answered by GET /ping.
#include <string>

class TNorvale {
public:
    // The one instance; created when the library is loaded.
    static TNorvale& GetInstance();
    // A new status document (compact JSON text). Besides the five members
    // monitors know, "databaseStatus" tells what the connection pools last saw
    // of the database, without asking it: "online" (an attachment opened or
    // answered), "offline" (one could not be opened or was found lost; the
    // service keeps trying at each request) or "unknown" (no request used it
    // yet).
    std::string GetStatus() const;
    static std::string DatabaseStatus();
    const std::string& Started() const { return FStarted; }

    // Local date and time in the Brazilian short date and long time format;
    // the time is left out at exactly midnight.
    static std::string FormatStartTime(const struct tm& local);

private:
    TNorvale();
    std::string FStarted;
    // The loaded library's name and version cannot change while it is loaded,
    // so they are read once instead of opening the file on every ping.
    std::string FServer;
    std::string FVersion;
};
