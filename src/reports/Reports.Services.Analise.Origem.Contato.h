/*
 * Processes per contact type, with each type's share of all.
 */
#pragma once
#include "reports/Reports.Services.Analise.Resumo.h"

class TServiceAnaliseOrigemContato : public TServiceAnaliseResumo {
public:
    explicit TServiceAnaliseOrigemContato(web::WebContext& AContext);
};
