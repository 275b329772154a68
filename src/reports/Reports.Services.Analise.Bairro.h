/*
 * Counts processes per neighbourhood on the shared summary base.
 */
#pragma once
#include "reports/Reports.Services.Analise.Resumo.h"

class TServiceAnaliseBairro : public TServiceAnaliseResumo {
public:
    explicit TServiceAnaliseBairro(web::WebContext& AContext);
};
