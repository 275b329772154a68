#pragma once
// The neighbourhood register: one row per neighbourhood.
#include "framework/Providers.Connection.h"

class TServiceBairro : public TProviderConnection {
public:
    explicit TServiceBairro(web::WebContext& AContext);

    db::Query& qryPrincipal;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;
};
