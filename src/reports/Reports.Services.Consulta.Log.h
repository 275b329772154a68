#pragma once
// The users' audit log, each action code with its name.
#include <cstdint>
#include <string>

#include "framework/Providers.Connection.h"

class TServiceConsultaLog : public TProviderConnection {
public:
    explicit TServiceConsultaLog(web::WebContext& AContext);

    db::Query& qryPrincipal;
    report::Report& frxReport;
    TReportDataSet& dbPrincipal;

    // The name of a log action code; a code outside the list has none ("").
    static std::string DescricaoAcao(std::int32_t ACodigo);

private:
    void qryPrincipalCalcFields(db::DataSet& ADataSet);
};
