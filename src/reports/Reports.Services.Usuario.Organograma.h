#pragma once
// Users placed in the organisation chart, with their position, their
// situation ("Ativo"/"Inativo") and when the placement expires.
#include "framework/Providers.Connection.h"

class TServiceUsuarioOrganograma : public TProviderConnection {
public:
    explicit TServiceUsuarioOrganograma(web::WebContext& AContext);

    db::Query& qryPrincipal;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;

private:
    void qryPrincipalCalcFields(db::DataSet& ADataSet);
};
