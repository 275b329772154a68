/*
 * Pairs departments with their subjects; qryAssuntos and dbAssuntos are references to the base's
 * detail objects.
 */
#pragma once
// Every department with its subjects ("modelo" 1).
#include "reports/Reports.Services.Analise.Departamento.Detalhe.h"

class TServiceAnaliseDepartamentoAssunto : public TServiceAnaliseMestreDetalhe {
public:
    explicit TServiceAnaliseDepartamentoAssunto(web::WebContext& AContext);

    db::Query& qryAssuntos;
    TReportDataSet& dbAssuntos;
};
