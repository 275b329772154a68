/*
 * Keeps one status object per process and renders it as JSON on request. The private constructor
 * fixes the start time, file name and version once, while GetStatus works out the database state
 * anew at each call from the connection pools' statistics.
 */
#include "service/Norvale.API.Status.h"

#include <ctime>
#include <filesystem>

#include "platform/base/JsonText.h"
#include "platform/db/ConnectionManager.h"
#include "settings/Utils.IOUtils.h"

TNorvale::TNorvale() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    FStarted = FormatStartTime(local);
    const std::string module = TIOUtils::GetApplicationName();
    FServer = std::filesystem::path(module).filename().string();
    FVersion = TIOUtils::GetFileVersion(module);
}

TNorvale& TNorvale::GetInstance() {
    static TNorvale instance;  // thread-safe initialisation
    return instance;
}

// Midnight on 5 March 2024 gives "05/03/2024"; one second later gives "05/03/2024 00:00:01".
std::string TNorvale::FormatStartTime(const std::tm& local) {
    char text[32];
    if (local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0)
        std::strftime(text, sizeof text, "%d/%m/%Y", &local);
    else
        std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
    return text;
}

std::string TNorvale::DatabaseStatus() {
    bool reachable = false;
    for (const auto& [name, statistics] : db::ConnectionManager::Instance().AllStatistics()) {
        // One unreachable pool outweighs any number of reachable ones, so the loop can stop here.
        // With no pools, or none in either state, the result is "unknown".
        if (statistics.database == db::DatabaseState::Unreachable) return "offline";
        reachable = reachable || statistics.database == db::DatabaseState::Reachable;
    }
    return reachable ? "online" : "unknown";
}

std::string TNorvale::GetStatus() const {
    // DatabaseStatus returns one of three fixed words, so it alone among the computed values goes
    // in unescaped.
    return "{\"server\":\"" + corvexa::JsonEscape(FServer) + "\",\"serverStatus\":\"online\",\"serverVersion\":\"" +
           corvexa::JsonEscape(FVersion) + "\",\"serverStarted\":\"" +
           corvexa::JsonEscape(FStarted) + "\",\"companyName\":\"Norvale S/C Software\",\"databaseStatus\":\"" +
           DatabaseStatus() + "\"}";
}

namespace {
// The start time is the load time of the library, not the first ping.
const bool statusCreatedAtLoad = (TNorvale::GetInstance(), true);
}  // namespace
