#pragma once
// Every department with its contact types ("modelo" 3).
#include "reports/Reports.Services.Analise.Departamento.Detalhe.h"

class TServiceAnaliseDepartamentoOrigemContato : public TServiceAnaliseMestreDetalhe {
public:
    explicit TServiceAnaliseDepartamentoOrigemContato(web::WebContext& AContext);

    db::Query& qryOrigemContato;
    TReportDataSet& dbOrigemContato;
};
