/*
 * Hands out databases to tests as lists of connection parameters. Embedded files live in one
 * temporary folder, made on first use and deleted at process exit; the fixture is built once and
 * shared, while each scratch request gets a new file. RegisterPooled turns such a list into a
 * named pooled definition.
 */
#include "DbTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "DemoDatabase.h"
#include "platform/db/ConnectionManager.h"

namespace fs = std::filesystem;

namespace dbtest {
namespace {

struct Folder {
    fs::path path;
    Folder() {
        // mkdtemp writes the chosen letters over the X's in place, so it needs a string it may
        // change.
        std::string pattern = (fs::temp_directory_path() / "corvexa-db-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

const fs::path& TempFolder() {
    static Folder folder;
    return folder.path;
}

const std::vector<std::string>& FixtureParams() {
    static std::once_flag once;
    static std::vector<std::string> params;
    // Concurrent callers wait for one build; if it throws, the flag stays unset and the next call
    // tries again.
    std::call_once(once, [] {
        params = demo::EmbeddedParams((TempFolder() / "fixture.fdb").string());
        demo::CreateFixtureDatabase(params);
    });
    return params;
}

std::vector<std::string> NewScratchDatabase(const std::string& name) {
    static std::atomic<int> counter{0};
    // The counter keeps files apart when a name is reused, for example x-1.fdb and then x-2.fdb.
    auto params = demo::EmbeddedParams((TempFolder() / (name + "-" + std::to_string(++counter) + ".fdb")).string());
    demo::CreateSchema(params);
    return params;
}

bool ServerConfigured() {
    const char* port = std::getenv("CORVEXA_FB_SERVER_PORT");
    // A variable set to empty text counts as not set.
    return port && *port;
}

// Call this only when ServerConfigured() is true, as the port variable must exist.
std::vector<std::string> ServerParams(const std::string& file) {
    const char* password = std::getenv("CORVEXA_FB_SERVER_PASSWORD");
    return {"DriverID=FB",
            "Server=127.0.0.1",
            std::string("Port=") + std::getenv("CORVEXA_FB_SERVER_PORT"),
            "Database=" + file,
            "User_Name=SYSDBA",
            std::string("Password=") + (password ? password : "masterkey"),
            "Protocol=TCPIP",
            "CharacterSet=utf8"};
}

std::string RegisterPooled(const std::vector<std::string>& params, const std::string& prefix, int maximum,
                           int expireMs, int cleanupMs) {
    static std::atomic<int> counter{0};
    std::string name = prefix + "_" + std::to_string(++counter);
    std::vector<std::string> lines = params;
    lines.push_back("Pooled=True");
    lines.push_back("POOL_MaximumItems=" + std::to_string(maximum));
    lines.push_back("POOL_ExpireTimeout=" + std::to_string(expireMs));
    lines.push_back("POOL_CleanupTimeout=" + std::to_string(cleanupMs));
    db::ConnectionManager::Instance().AddDefinition(name, "FB", lines);
    return name;
}

}  // namespace dbtest
