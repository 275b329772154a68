#pragma once
// Named connection definitions and their pools (process-wide).
//
// A definition is a driver id and a list of "Name=Value" parameters:
//   DriverID=FB, Server, Port, Database, User_Name, Password, CharacterSet,
//   Protocol, Pooled, POOL_MaximumItems, POOL_CleanupTimeout, POOL_ExpireTimeout.
// Server empty (or absent) opens Database through the embedded engine;
// otherwise "Server/Port:Database" is reached over TCP/IP. Names compare
// without regard to case, parameter names too.
//
// A pooled definition keeps idle attachments for reuse: at most
// POOL_MaximumItems attachments exist at once (more wanted at once is an
// EConnectionError), an attachment idle for POOL_ExpireTimeout ms is closed,
// and a sweeper looks for such attachments every POOL_CleanupTimeout ms.
//
// The pool never hands out an attachment it knows is gone: one that failed
// because its attachment was lost is closed with every idle one (they most
// likely went down together, as in a server restart), and an attachment idle
// for a while is asked whether it still answers (one round trip) before reuse.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace db {

class Attachment;   // one physical database attachment (internal)
void ShutdownPoolsAtExit();   // closes the pools before the client library goes (at exit)

struct ConnectionDefinition {
    std::string name;
    std::string driverId;                  // "FB"
    std::vector<std::string> params;       // "Name=Value" lines, in order
    // Value of a parameter ("" when absent); names without regard to case.
    std::string Param(const std::string& name) const;
};

// What the pool last saw of its database: nothing yet, an attachment that
// opened or answered, or one that could not be opened or was found lost.
enum class DatabaseState { Unknown, Reachable, Unreachable };

// Counters of one definition's pool, for monitoring and tests.
struct PoolStatistics {
    std::size_t opened = 0;       // attachments opened since registration
    std::size_t closed = 0;       // attachments closed (expired, broken, or pool off)
    std::size_t inUse = 0;        // attachments handed out right now
    std::size_t idle = 0;         // attachments waiting in the pool
    std::size_t registrations = 0;  // times a definition of this name was added
    std::size_t failedAttaches = 0;   // attachments that could not be opened
    std::size_t lostAttachments = 0;  // attachments found gone (in use, or checked before reuse)
    DatabaseState database = DatabaseState::Unknown;
};

class ConnectionManager {
public:
    // The process-wide manager. Lives until the process ends.
    static ConnectionManager& Instance();

    bool HasDefinition(const std::string& name) const;
    // Adds (or replaces) a definition held in memory only. Throws
    // EConnectionError on an unknown driver id or a bad pool value.
    void AddDefinition(const std::string& name, const std::string& driverId,
                       const std::vector<std::string>& params);
    // Removes a definition; its idle attachments are closed, those in use are
    // closed when given back.
    void RemoveDefinition(const std::string& name);
    ConnectionDefinition Definition(const std::string& name) const;  // EConnectionError if unknown

    // Automatic reconnection: a statement that fails because its attachment
    // is gone is tried once more on a fresh attachment (off by default).
    void SetAutoReconnect(bool on);
    bool AutoReconnect() const;
    void SetActive(bool on);      // kept for callers that switch the manager on
    bool Active() const;

    PoolStatistics Statistics(const std::string& name) const;
    // Every definition's name (as it was added) with its pool's counters.
    std::vector<std::pair<std::string, PoolStatistics>> AllStatistics() const;
    // Closes now every idle attachment of every pool (tests; shutdown).
    void CloseIdleConnections();

    // Internal: used by db::Connection.
    std::shared_ptr<Attachment> Acquire(const std::string& name);
    void Release(const std::string& name, std::shared_ptr<Attachment> attachment, bool broken);

    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;
    ~ConnectionManager();

private:
    friend void ShutdownPoolsAtExit();
    ConnectionManager();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace db
