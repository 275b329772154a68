#pragma once
// The product database's pooled connection definition, registered once per
// process from the setup keys servidorCorvexa, portaCorvexa, bancoCorvexa,
// usuarioCorvexa and senhaCorvexa. An empty servidorCorvexa opens
// bancoCorvexa through the embedded engine.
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

private:
    std::string FConnectionName;
};
