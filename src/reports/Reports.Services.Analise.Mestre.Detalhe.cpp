#include "reports/Reports.Services.Analise.Mestre.Detalhe.h"

#include "reports/Reports.Layouts.h"

TServiceAnaliseMestreDetalhe::TServiceAnaliseMestreDetalhe(web::WebContext& AContext,
                                                           const TMestreDetalheDefinition& ADefinition)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", ADefinition.principalSQL)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal, ADefinition.principalAliases)),
      frxReport(AddReport("frxReport", BuiltInLayout(ADefinition.layout))),
      qryCount(AddDetailQuery("qryCount", ADefinition.countSQL)),
      dbCount(AddReportDataSet("dbCount", "Count", qryCount, ADefinition.countAliases)),
      qryDetalhe(AddDetailQuery(ADefinition.detailQuery, ADefinition.detailSQL)),
      dbDetalhe(AddReportDataSet(ADefinition.detailDataSet, ADefinition.detailUserName, qryDetalhe,
                                 ADefinition.detailAliases)),
      qryCountRelatorio(AddQuery("qryCountRelatorio", ADefinition.countRelatorioSQL)),
      dbCountRelatorio(AddReportDataSet("dbCountRelatorio", "CountRelatorio", qryCountRelatorio,
                                        ADefinition.countRelatorioAliases)),
      FMasterField(ADefinition.masterField) {
    // dsPrincipal: the totals follow the master first, so that the detail's
    // shares read the totals of the same name.
    qryCount.SetMasterSource(&qryPrincipal, ADefinition.masterField);
    qryDetalhe.SetMasterSource(&qryPrincipal, ADefinition.masterField);
    qryPrincipal.SetAfterScroll([this](db::DataSet&) { qryPrincipalAfterScroll(); });

    if (ADefinition.situationShares) {
        TAnaliseSituacoes::AddTotalsShareFields(qryCount);
        qryCount.SetOnCalcFields([](db::DataSet& dataSet) { TAnaliseSituacoes::TotalsShares(dataSet); });
        TAnaliseSituacoes::AddTotalsShareFields(qryCountRelatorio);
        qryCountRelatorio.SetOnCalcFields([](db::DataSet& dataSet) { TAnaliseSituacoes::TotalsShares(dataSet); });
        TAnaliseSituacoes::AddRowShareFields(qryDetalhe);
    }
    qryDetalhe.SetOnCalcFields([this](db::DataSet& dataSet) { DetailCalcFields(dataSet); });
}

void TServiceAnaliseMestreDetalhe::BeforePrepareReport(report::Report& AReport) {
    TProviderConnection::BeforePrepareReport(AReport);
    // The same filters on every query; the details open as the report walks the master.
    ParamsHandler().Query(qryCount).QueryParams(FQueryParams).HandlerParams();
    ParamsHandler().Query(qryDetalhe).QueryParams(FQueryParams).HandlerParams();
    ParamsHandler().Query(qryCountRelatorio).QueryParams(FQueryParams).HandlerParams();
    OpenQuery(qryCountRelatorio);
}

bool TServiceAnaliseMestreDetalhe::TotalsOfSameName(db::DataSet& ADataSet) {
    if (!qryCount.Active()) qryCount.Open();
    if (qryCount.Eof()) return false;
    const db::Field& totals = qryCount.FieldByName(FMasterField);
    const db::Field& row = ADataSet.FieldByName(FMasterField);
    return !totals.IsNull() && !row.IsNull() && totals.AsString() == row.AsString();
}

void TServiceAnaliseMestreDetalhe::DetailCalcFields(db::DataSet& ADataSet) {
    // The detail reads every name at once: a row whose name is not the one
    // the totals show gets its shares when its name comes up.
    TAnaliseSituacoes::RowShares(ADataSet, &qryCount, TotalsOfSameName(ADataSet));
}

void TServiceAnaliseMestreDetalhe::MasterScrolled() {
    if (!qryDetalhe.Active()) return;
    for (qryDetalhe.First(); !qryDetalhe.Eof(); qryDetalhe.Next()) DetailCalcFields(qryDetalhe);
    qryDetalhe.First();
}

void TServiceAnaliseMestreDetalhe::qryPrincipalAfterScroll() {
    MasterScrolled();
    // The report reads "Count" outside any data band: its row is read again
    // for the new name rather than kept from the previous one.
    if (qryCount.Active()) dbCount.First();
}
