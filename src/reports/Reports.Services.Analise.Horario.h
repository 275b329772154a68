/*
 * Processes per hour of the day, with each hour's share.
 */
#pragma once
#include "reports/Reports.Services.Analise.Resumo.h"

class TServiceAnaliseHorario : public TServiceAnaliseResumo {
public:
    explicit TServiceAnaliseHorario(web::WebContext& AContext);
};
