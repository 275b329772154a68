#pragma once
// Connection descriptions handed out by the connection factory.
#include <memory>
#include <string>

#include "platform/db/Connection.h"

// Server, port, database and client character set of one system's database,
// as read from the setup file.
struct TConnectionSettings {
    std::string Server;
    std::string Port;
    std::string Database;
    std::string Charset;   // empty for the product database (fixed in the definition)
};

// Describes one system's database connection. Shared ownership stands for the
// reference counting: the object lives while a reference is held.
class IConnection {
public:
    virtual ~IConnection() = default;
    // A new connection, owned by the caller, bound to ConnectionDefName().
    virtual std::unique_ptr<db::Connection> NewConnection() = 0;
    // The definition's name; registers the definition on first use (process-wide).
    virtual std::string ConnectionDefName() = 0;
    // The settings read from the setup file (afresh on every call).
    virtual TConnectionSettings Settings() = 0;
};
