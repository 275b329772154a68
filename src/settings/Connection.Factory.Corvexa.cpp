#include "settings/Connection.Factory.Corvexa.h"

#include <mutex>

#include "platform/db/ConnectionManager.h"
#include "settings/Utils.IOUtils.h"

namespace {

// The test for an existing definition and the registration are one step.
std::mutex& RegistrationLock() {
    static std::mutex lock;
    return lock;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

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
    std::lock_guard lock(RegistrationLock());
    if (manager.HasDefinition(name)) return name;
    try {
        TConnectionSettings settings = Settings();
        std::string userName = TIOUtils::ReadSetupKey("usuarioCorvexa", TIOUtils::Absent::Error);
        std::string password = TIOUtils::ReadSetupKey("senhaCorvexa", TIOUtils::Absent::Error);
        std::vector<std::string> params = BuildDefinitionParams(settings, userName, password);
        manager.SetAutoReconnect(true);
        manager.AddDefinition(name, "FB", params);
    } catch (...) {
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
    static const char* const kKey = "tempoLimiteConsultaSegundos";
    std::string text = TIOUtils::ReadSetupKey(kKey, TIOUtils::Absent::EmptyText);
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::chrono::seconds(DefaultQueryTimeLimitSeconds);
    text = text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
    long long seconds = 0;
    bool valid = text.size() <= 9;
    for (char c : text) valid = valid && c >= '0' && c <= '9';
    if (valid) seconds = std::stoll(text);
    if (!valid || seconds <= 0)
        throw ESetupError("The setup key \"" + std::string(kKey) + "\" must be a whole number of seconds above 0, not \"" +
                          text + "\"");
    return std::chrono::seconds(seconds);
}

std::unique_ptr<db::Connection> TConnectionCorvexa::NewConnection() {
    auto connection = std::make_unique<db::Connection>();
    connection->SetConnectionDefName(ConnectionDefName());
    return connection;
}
