#pragma once
// Every department with the archiving reasons of its archived processes ("modelo" 4).
//
// The totals and reasons statements carry no department condition: they run
// once for all departments and each department's section shows only its own
// rows (the detail is narrowed on NOME_ORG in memory).
#include "reports/Reports.Services.Analise.Mestre.Detalhe.h"

class TServiceAnaliseDepartamentoConclusao : public TServiceAnaliseMestreDetalhe {
public:
    explicit TServiceAnaliseDepartamentoConclusao(web::WebContext& AContext);

    db::Query& qryConclusao;
    TReportDataSet& dbConclusao;

protected:
    void DetailCalcFields(db::DataSet& ADataSet) override;
};
