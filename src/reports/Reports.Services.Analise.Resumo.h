#pragma once
// The shape shared by the summary analyses: a grouped query "Principal" with
// the share of each row in percent, a count query "Count" under the same
// filters, and a one-table layout inside the page frame.
#include <string>
#include <vector>

#include "framework/Providers.Connection.h"

// The count of processes under the filters, shared by the hour, contact-origin
// and weekday analyses.
extern const char* const kContagemProcessosSQL;

struct TResumoDefinition {
    const char* layout;                    // built-in layout file
    const char* principalSQL;
    std::vector<std::string> principalAliases;
    const char* countSQL;
};

class TServiceAnaliseResumo : public TProviderConnection {
public:
    TServiceAnaliseResumo(web::WebContext& AContext, const TResumoDefinition& ADefinition);

    db::Query& qryPrincipal;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;
    db::Query& qryCount;
    TReportDataSet& dbCount;

protected:
    void BeforePrepareReport(report::Report& AReport) override;

private:
    void qryPrincipalCalcFields(db::DataSet& ADataSet);
};
