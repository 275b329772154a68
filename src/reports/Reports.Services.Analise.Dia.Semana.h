/*
 * Processes per weekday, with each day's share of all.
 */
#pragma once
#include "reports/Reports.Services.Analise.Resumo.h"

class TServiceAnaliseDiaSemana : public TServiceAnaliseResumo {
public:
    explicit TServiceAnaliseDiaSemana(web::WebContext& AContext);
};
