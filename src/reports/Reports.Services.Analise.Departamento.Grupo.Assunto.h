#pragma once
// Every department with its subject groups ("modelo" 2).
#include "reports/Reports.Services.Analise.Departamento.Detalhe.h"

class TServiceAnaliseDepartamentoGrupoAssunto : public TServiceAnaliseMestreDetalhe {
public:
    explicit TServiceAnaliseDepartamentoGrupoAssunto(web::WebContext& AContext);

    db::Query& qryAssuntos;
    TReportDataSet& dbAssuntos;
};
