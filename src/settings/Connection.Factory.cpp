/*
 * Corvexa only stores the name in a new object; setup keys are read once that object is used.
 */
#include "settings/Connection.Factory.h"

#include "settings/Connection.Factory.Corvexa.h"

std::shared_ptr<IConnection> TConnectionFactory::Corvexa(const std::string& connectionName) {
    return std::make_shared<TConnectionCorvexa>(connectionName);
}

std::unique_ptr<db::Connection> TConnectionFactory::New() { return std::make_unique<db::Connection>(); }
