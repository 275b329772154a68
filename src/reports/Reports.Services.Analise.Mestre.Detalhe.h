#pragma once
// The master-detail shape shared by the neighbourhood-and-subject analysis
// and the department variants: a master query of names ("Principal"), two
// detail queries that follow it on that name — the totals of the current
// name ("Count") and the breakdown lines (e.g. "Assuntos") — and the totals
// of the whole report ("CountRelatorio").
//
// The details run once per request, every name at once, and are narrowed to
// the rows of the current name in memory as the master moves (a statement
// that has a parameter of the linked name would run again per name instead).
// A name that is null finds no detail rows, as an equality in SQL would not.
#include <string>
#include <vector>

#include "reports/Reports.Services.Analise.Detalhado.h"

struct TMestreDetalheDefinition {
    const char* layout;                    // built-in layout file
    const char* principalSQL;
    const char* masterField;               // the linked name: "NOME_BAIRRO", "NOME_ORG"
    std::vector<std::string> principalAliases;
    const char* countSQL;
    std::vector<std::string> countAliases;
    const char* detailQuery;               // "qryAssuntos"
    const char* detailDataSet;             // "dbAssuntos"
    const char* detailUserName;            // "Assuntos"
    const char* detailSQL;
    std::vector<std::string> detailAliases;
    const char* countRelatorioSQL;
    std::vector<std::string> countRelatorioAliases;
    bool situationShares = true;           // shares of the three situations on every query
};

class TServiceAnaliseMestreDetalhe : public TProviderConnection {
public:
    TServiceAnaliseMestreDetalhe(web::WebContext& AContext, const TMestreDetalheDefinition& ADefinition);

    db::Query& qryPrincipal;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;
    db::Query& qryCount;
    TReportDataSet& dbCount;
    db::Query& qryDetalhe;                 // named by the definition ("qryAssuntos")
    TReportDataSet& dbDetalhe;
    db::Query& qryCountRelatorio;
    TReportDataSet& dbCountRelatorio;

protected:
    void BeforePrepareReport(report::Report& AReport) override;
    // The detail's calculated fields; by default the row shares against the
    // totals of the row's own name (opened first when they are not open
    // yet), 0 while the totals show another name.
    virtual void DetailCalcFields(db::DataSet& ADataSet);
    // The master moved and the details follow it: the detail rows of the new
    // name get their calculated fields against that name's totals.
    virtual void MasterScrolled();
    // The totals' current row is the one of the detail row's name.
    bool TotalsOfSameName(db::DataSet& ADataSet);

private:
    void qryPrincipalAfterScroll();
    std::string FMasterField;
};
