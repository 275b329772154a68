#pragma once
// Every neighbourhood with its subjects underneath, each broken down by situation.
#include "reports/Reports.Services.Analise.Mestre.Detalhe.h"

class TServiceAssuntoBairro : public TServiceAnaliseMestreDetalhe {
public:
    explicit TServiceAssuntoBairro(web::WebContext& AContext);

    db::Query& qryAssuntos;
    TReportDataSet& dbAssuntos;
};
