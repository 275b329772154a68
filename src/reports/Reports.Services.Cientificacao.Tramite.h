#pragma once
// Acknowledgements of one procedural step: who saw it and when, under a
// header that describes the step's process. The request filters narrow both
// queries (both call the step table FTR), so a filter on FTR.ID_FTR picks the
// step in each.
#include "framework/Providers.Connection.h"

class TServiceCientificacaoTramite : public TProviderConnection {
public:
    explicit TServiceCientificacaoTramite(web::WebContext& AContext);

    db::Query& qryPrincipal;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;
    db::Query& qryProcesso;
    TReportDataSet& dbProcesso;

protected:
    void BeforePrepareReport(report::Report& AReport) override;
};
