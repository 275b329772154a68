#include "reports/Reports.Services.Analise.Resumo.h"

#include "framework/Utils.CurrencyUtils.h"
#include "reports/Reports.Layouts.h"

const char* const kContagemProcessosSQL =
    "select count(ID_CVX) as TOTAL\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters";

TServiceAnaliseResumo::TServiceAnaliseResumo(web::WebContext& AContext, const TResumoDefinition& ADefinition)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", ADefinition.principalSQL)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal, ADefinition.principalAliases)),
      frxReport(AddReport("frxReport", BuiltInLayout(ADefinition.layout))),
      qryCount(AddQuery("qryCount", ADefinition.countSQL)),
      dbCount(AddReportDataSet("dbCount", "Count", qryCount, {"TOTAL=TOTAL"})) {
    // Currency: four decimal places held, two used.
    qryPrincipal.AddCalculatedField({"percentual", db::FieldType::Decimal, 0, 4});
    qryPrincipal.SetOnCalcFields([this](db::DataSet& dataSet) { qryPrincipalCalcFields(dataSet); });
}

void TServiceAnaliseResumo::BeforePrepareReport(report::Report& AReport) {
    TProviderConnection::BeforePrepareReport(AReport);
    // The total comes from the same filters as the rows. It is one row of a
    // count: an ordering adds nothing to it, and one by a column of the rows
    // (a label) is refused by the database there.
    ParamsHandler().Query(qryCount).QueryParams(FQueryParams).HandlerParamsFields().HandlerParamsCommands();
    OpenQuery(qryCount);
}

void TServiceAnaliseResumo::qryPrincipalCalcFields(db::DataSet& ADataSet) {
    db::Field& percentual = ADataSet.FieldByName("percentual");
    percentual.SetAsFloat(0);
    if (!qryCount.Active() || qryCount.Eof()) return;
    const std::int64_t total = qryCount.FieldByName("TOTAL").AsLargeInt();
    if (total <= 0) return;
    const double share = static_cast<double>(ADataSet.FieldByName("TOTAL").AsLargeInt()) * 100.0 / static_cast<double>(total);
    percentual.SetAsFloat(TCurrencyUtils::RoundEven(share, -2));
}
