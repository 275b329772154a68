/*
 * Processes per situation, with each situation's share of all.
 */
#pragma once
#include "reports/Reports.Services.Analise.Resumo.h"

class TServiceAnaliseSituacao : public TServiceAnaliseResumo {
public:
    explicit TServiceAnaliseSituacao(web::WebContext& AContext);
};
