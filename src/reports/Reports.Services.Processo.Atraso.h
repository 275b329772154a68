#pragma once
// Overdue processes: open processes whose pending route stage is past its
// deadline, once per distinct overdue deadline, oldest deadline first.
#include "framework/Providers.Connection.h"

class TServiceProcessoAtraso : public TProviderConnection {
public:
    explicit TServiceProcessoAtraso(web::WebContext& AContext);

    db::Query& qryPrincipal;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;
};
