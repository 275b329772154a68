#pragma once
// The situation breakdown shared by the detailed, neighbourhood-and-subject
// and department analyses: three counters (open, in motion, closed) and
// their shares, and the one-table shape of the two detailed analyses and of
// the department summary — a listed query "Principal" with the shares of
// each row against the totals query "Count", inside the page frame.
//
//   "Principal" row share: the row's counter against the same counter of
//   the totals (its part of the column), e.g. 3 of 12 open processes: 25.
//   "Count" share: the counter against TOTAL (the distribution of TOTAL).
#include <cstdint>
#include <string>
#include <vector>

#include "framework/Providers.Connection.h"

namespace TAnaliseSituacoes {

// The counters and the fields of the shares, in the order the datasets list them.
inline constexpr const char* kCounters[] = {"ABERTO", "EM_MOVIMENTACAO", "ENCERRADAS"};

// percentual_aberto, percentual_em_movimento, percentual_encerradas and total.
void AddRowShareFields(db::DataSet& AQuery);
// percentual_aberto, percentual_em_movimento and percentual_encerrados.
void AddTotalsShareFields(db::DataSet& AQuery);

// Part of a whole in percent, two decimals, ties to even; 0 when the whole is
// 0 or less (no division).
double Share(std::int64_t APart, std::int64_t AWhole);

// The row shares of the current row of a listed query against the current
// row of its totals; all 0 (total too) when ATotals is null; the shares 0
// (total still summed) when ATotalsApply is false.
void RowShares(db::DataSet& ARow, db::DataSet* ATotals, bool ATotalsApply = true);
// The distribution of TOTAL over the three counters of the current row.
void TotalsShares(db::DataSet& ATotals);

// "TOTAL=TOTAL", "ABERTO=ABERTO", ... "percentual_encerrados=percentual_encerrados".
std::vector<std::string> TotalsAliases();
// A field list written as aliases of each field to itself.
std::vector<std::string> SelfAliases(const std::vector<std::string>& AFields);

}  // namespace TAnaliseSituacoes

struct TDetalhadoDefinition {
    const char* layout;                    // built-in layout file
    const char* principalSQL;
    std::vector<std::string> principalAliases;
    const char* countSQL;
};

class TServiceAnaliseDetalhado : public TProviderConnection {
public:
    TServiceAnaliseDetalhado(web::WebContext& AContext, const TDetalhadoDefinition& ADefinition);

    db::Query& qryPrincipal;
    TReportDataSet& dbPrincipal;
    report::Report& frxReport;
    db::Query& qryCount;
    TReportDataSet& dbCount;

protected:
    void BeforePrepareReport(report::Report& AReport) override;

private:
    void qryPrincipalCalcFields(db::DataSet& ADataSet);
    void qryCountCalcFields(db::DataSet& ADataSet);
};
