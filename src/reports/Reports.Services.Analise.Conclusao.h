/*
 * Counts archived processes per closing reason on the shared summary base.
 */
#pragma once
#include "reports/Reports.Services.Analise.Resumo.h"

class TServiceAnaliseConclusao : public TServiceAnaliseResumo {
public:
    explicit TServiceAnaliseConclusao(web::WebContext& AContext);
};
