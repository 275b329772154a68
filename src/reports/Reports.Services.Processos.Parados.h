#pragma once
// Stalled processes: open processes ordered by the day they were last
// received, with two narrowing keys of their own: "dias" (stalled at least
// that many days) and the pair "codigo_utr"/"tipo_utr" (the latest step's
// recipient unit).
#include <cstdint>
#include <string>

#include "framework/Providers.Connection.h"

class TServiceProcessoParados : public TProviderConnection {
public:
    explicit TServiceProcessoParados(web::WebContext& AContext);

    db::Query& qryPrincipal;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;

    // The keys' reading of a value: a whole number, or 0 for anything else
    // (blanks around it are allowed).
    static std::int32_t WholeNumberOrZero(const std::string& AValue);

protected:
    void BeforePrepareReport(report::Report& AReport) override;
};
