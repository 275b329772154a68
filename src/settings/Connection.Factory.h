#pragma once
// Hands out the connection descriptions of the suite's systems.
#include <memory>
#include <string>

#include "settings/Connection.Factory.Intf.h"

class TConnectionFactory {
public:
    // The product database. An empty (or blank) name gives the default
    // definition "CONTROLE_CORVEXA_POOLED".
    static std::shared_ptr<IConnection> Corvexa(const std::string& connectionName = {});
    // A connection bound to nothing, owned by the caller.
    static std::unique_ptr<db::Connection> New();
};
