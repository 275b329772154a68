#pragma once
// The product database's pooled connection definition, registered once per
// process from the setup keys servidorCorvexa, portaCorvexa, bancoCorvexa,
// usuarioCorvexa and senhaCorvexa. An empty servidorCorvexa opens
// bancoCorvexa through the embedded engine.
#include <chrono>
#include <string>
#include <vector>

#include "settings/Connection.Factory.Intf.h"

class TConnectionCorvexa : public IConnection {
public:
    static constexpr const char* DefaultConnectionDefName = "CONTROLE_CORVEXA_POOLED";

    explicit TConnectionCorvexa(std::string connectionName = {});

    std::unique_ptr<db::Connection> NewConnection() override;
    std::string ConnectionDefName() override;
    TConnectionSettings Settings() override;

    // The definition's parameter lines built from the setup file, in their
    // fixed order (exposed for tests and diagnostics; the password line is
    // part of it, so never log the result).
    static std::vector<std::string> BuildDefinitionParams(const TConnectionSettings& settings,
                                                          const std::string& userName,
                                                          const std::string& password);

    // How long the SQL of one request may run: setup key
    // tempoLimiteConsultaSegundos (whole seconds, above 0), 120 when absent
    // or empty. Read afresh on every call; ESetupError on any other value.
    static constexpr int DefaultQueryTimeLimitSeconds = 120;
    static std::chrono::seconds QueryTimeLimit();

private:
    std::string FConnectionName;
};
