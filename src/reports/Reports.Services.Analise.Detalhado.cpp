/*
 * Computes the situation shares and runs the one-table analyses built on them. The free functions
 * add the calculated fields and fill them row by row; TServiceAnaliseMestreDetalhe uses them too.
 * In the class here, the constructor attaches them to both queries, and BeforePrepareReport
 * filters and opens the totals that the row shares divide by.
 */
#include "reports/Reports.Services.Analise.Detalhado.h"

#include "framework/Utils.CurrencyUtils.h"
#include "reports/Reports.Layouts.h"

namespace TAnaliseSituacoes {
namespace {

// Both lists run parallel to kCounters: the same index must mean the same situation, as the loops
// below pair them by position.
const char* const kRowShares[] = {"percentual_aberto", "percentual_em_movimento", "percentual_encerradas"};
// The last name ends in "os" here and in "as" for the rows; the fields are looked up by these
// names, so the lists cannot be swapped.
const char* const kTotalsShares[] = {"percentual_aberto", "percentual_em_movimento", "percentual_encerrados"};

// Currency: four decimal places held, two used.
db::FieldDef Currency(const char* AName) { return {AName, db::FieldType::Decimal, 0, 4}; }

std::int64_t Counter(db::DataSet& ADataSet, const char* AName) { return ADataSet.FieldByName(AName).AsLargeInt(); }

}  // namespace

void AddRowShareFields(db::DataSet& AQuery) {
    for (const char* name : kRowShares) AQuery.AddCalculatedField(Currency(name));
    AQuery.AddCalculatedField(Currency("total"));
}

void AddTotalsShareFields(db::DataSet& AQuery) {
    for (const char* name : kTotalsShares) AQuery.AddCalculatedField(Currency(name));
}

// 1 of 3 gives 33.33; 1 of 800 is exactly 0.125 and gives 0.12, the even neighbour.
double Share(std::int64_t APart, std::int64_t AWhole) {
    if (AWhole <= 0) return 0;
    return TCurrencyUtils::RoundEven(static_cast<double>(APart) * 100.0 / static_cast<double>(AWhole), -2);
}

void RowShares(db::DataSet& ARow, db::DataSet* ATotals, bool ATotalsApply) {
    // Zeroed first, so that the early return below leaves 0 in every field.
    for (const char* name : kRowShares) ARow.FieldByName(name).SetAsFloat(0);
    ARow.FieldByName("total").SetAsFloat(0);
    if (!ATotals || !ATotals->Active()) return;
    std::int64_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t part = Counter(ARow, kCounters[i]);
        sum += part;
        // A whole of 0 makes Share return 0, while the row's own counter still goes into the sum.
        const std::int64_t whole = !ATotalsApply || ATotals->Eof() ? 0 : Counter(*ATotals, kCounters[i]);
        ARow.FieldByName(kRowShares[i]).SetAsFloat(Share(part, whole));
    }
    // Counters 3, 2 and 5 against totals 12, 8 and 20 give 25 for each share and a total of 10.
    ARow.FieldByName("total").SetAsLargeInt(sum);
}

void TotalsShares(db::DataSet& ATotals) {
    for (const char* name : kTotalsShares) ATotals.FieldByName(name).SetAsFloat(0);
    // With TOTAL 40 and counters 10, 12 and 18, the shares are 25, 30 and 45.
    const std::int64_t total = Counter(ATotals, "TOTAL");
    for (int i = 0; i < 3; ++i)
        ATotals.FieldByName(kTotalsShares[i]).SetAsFloat(Share(Counter(ATotals, kCounters[i]), total));
}

std::vector<std::string> SelfAliases(const std::vector<std::string>& AFields) {
    std::vector<std::string> aliases;
    for (const std::string& field : AFields) aliases.push_back(field + "=" + field);
    return aliases;
}

std::vector<std::string> TotalsAliases() {
    return SelfAliases({"TOTAL", "ABERTO", "EM_MOVIMENTACAO", "ENCERRADAS", "percentual_aberto",
                        "percentual_em_movimento", "percentual_encerrados"});
}

}  // namespace TAnaliseSituacoes

// The members are initialized in the order the header declares them, so each query must be
// declared before the dataset that takes it.
TServiceAnaliseDetalhado::TServiceAnaliseDetalhado(web::WebContext& AContext, const TDetalhadoDefinition& ADefinition)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", ADefinition.principalSQL)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal, ADefinition.principalAliases)),
      frxReport(AddReport("frxReport", BuiltInLayout(ADefinition.layout))),
      qryCount(AddQuery("qryCount", ADefinition.countSQL)),
      dbCount(AddReportDataSet("dbCount", "Count", qryCount, TAnaliseSituacoes::TotalsAliases())) {
    // The fields must exist before the handlers run, because these look them up by name.
    TAnaliseSituacoes::AddRowShareFields(qryPrincipal);
    qryPrincipal.SetOnCalcFields([this](db::DataSet& dataSet) { qryPrincipalCalcFields(dataSet); });
    TAnaliseSituacoes::AddTotalsShareFields(qryCount);
    qryCount.SetOnCalcFields([this](db::DataSet& dataSet) { qryCountCalcFields(dataSet); });
}

void TServiceAnaliseDetalhado::BeforePrepareReport(report::Report& AReport) {
    TProviderConnection::BeforePrepareReport(AReport);
    // The totals come from the same filters as the rows.
    ParamsHandler().Query(qryCount).QueryParams(FQueryParams).HandlerParams();
    // Opened only after the filters are set, so that the totals cover the same processes as the
    // rows.
    OpenQuery(qryCount);
}

void TServiceAnaliseDetalhado::qryPrincipalCalcFields(db::DataSet& ADataSet) {
    // Rows read before the totals keep 0 everywhere.
    TAnaliseSituacoes::RowShares(ADataSet, qryCount.Active() ? &qryCount : nullptr);
}

void TServiceAnaliseDetalhado::qryCountCalcFields(db::DataSet& ADataSet) { TAnaliseSituacoes::TotalsShares(ADataSet); }
