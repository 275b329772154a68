/*
 * Counts processes per parent subject on the shared summary base.
 */
#pragma once
#include "reports/Reports.Services.Analise.Resumo.h"

class TServiceAnaliseAssunto : public TServiceAnaliseResumo {
public:
    explicit TServiceAnaliseAssunto(web::WebContext& AContext);
};
