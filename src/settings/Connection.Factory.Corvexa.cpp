/*
 * Registers a named, pooled database definition with the process-wide connection manager and hands
 * out connections bound to it. NewConnection asks ConnectionDefName for the name, and that call
 * registers the definition if the manager does not have it yet. Once registered, a name is
 * returned without reading the setup file, so later changes to server or password do not reach it.
 * Settings and QueryTimeLimit do read the file on each call.
 */
#include "settings/Connection.Factory.Corvexa.h"

#include <mutex>

#include "platform/base/Text.h"
#include "platform/db/ConnectionManager.h"
#include "settings/Utils.IOUtils.h"

namespace {

// The test for an existing definition and the registration are one step.
std::mutex& RegistrationLock() {
    static std::mutex lock;
    return lock;
}

using corvexa::IsBlank;

}  // namespace

TConnectionCorvexa::TConnectionCorvexa(std::string connectionName) : FConnectionName(std::move(connectionName)) {}

std::vector<std::string> TConnectionCorvexa::BuildDefinitionParams(const TConnectionSettings& settings,
                                                                   const std::string& userName,
                                                                   const std::string& password) {
    return {"DriverID=FB",
            "Server=" + settings.Server,
            "Port=" + settings.Port,
            "Database=" + settings.Database,
            "User_Name=" + userName,
            "Password=" + password,
            "Pooled=True",
            "POOL_MaximumItems=1000",
            "POOL_CleanupTimeout=60000",
            "POOL_ExpireTimeout=60000",
            "Protocol=TCPIP",
            "CharacterSet=utf8"};
}

std::string TConnectionCorvexa::ConnectionDefName() {
    std::string name = IsBlank(FConnectionName) ? DefaultConnectionDefName : FConnectionName;
    db::ConnectionManager& manager = db::ConnectionManager::Instance();
    // Held while the setup file is read too: a second thread asking for the same name waits, then
    // finds the definition and returns.
    std::lock_guard lock(RegistrationLock());
    if (manager.HasDefinition(name)) return name;
    try {
        // All five keys are read before AddDefinition, so a missing one throws with nothing
        // registered and the next call tries again.
        TConnectionSettings settings = Settings();
        std::string userName = TIOUtils::ReadSetupKey("usuarioCorvexa", TIOUtils::Absent::Error);
        std::string password = TIOUtils::ReadSetupKey("senhaCorvexa", TIOUtils::Absent::Error);
        std::vector<std::string> params = BuildDefinitionParams(settings, userName, password);
        manager.SetAutoReconnect(true);
        manager.AddDefinition(name, "FB", params);
    } catch (...) {
        // The manager is made active on the failure path as well, before the original exception
        // goes on to the caller.
        manager.SetActive(true);
        throw;
    }
    manager.SetActive(true);
    return name;
}

TConnectionSettings TConnectionCorvexa::Settings() {
    TConnectionSettings settings;
    settings.Server = TIOUtils::ReadSetupKey("servidorCorvexa", TIOUtils::Absent::Error);
    settings.Port = TIOUtils::ReadSetupKey("portaCorvexa", TIOUtils::Absent::Error);
    settings.Database = TIOUtils::ReadSetupKey("bancoCorvexa", TIOUtils::Absent::Error);
    return settings;
}

std::chrono::seconds TConnectionCorvexa::QueryTimeLimit() {
    constexpr long long kMostSeconds = 999999999;
    // The default covers only an absent, null or blank key; a value such as 0 throws in the reader
    // instead.
    return std::chrono::seconds(
        TIOUtils::ReadSetupWholeNumber("tempoLimiteConsultaSegundos", 1, kMostSeconds).value_or(DefaultQueryTimeLimitSeconds));
}

std::unique_ptr<db::Connection> TConnectionCorvexa::NewConnection() {
    auto connection = std::make_unique<db::Connection>();
    connection->SetConnectionDefName(ConnectionDefName());
    return connection;
}
