#pragma once
// Neighbourhoods broken down by situation ("detalhado=S" on the neighbourhood route).
#include "reports/Reports.Services.Analise.Detalhado.h"

class TServiceAnaliseBairroDetalhado : public TServiceAnaliseDetalhado {
public:
    explicit TServiceAnaliseBairroDetalhado(web::WebContext& AContext);
};
