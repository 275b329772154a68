#pragma once
// Subjects broken down by situation ("detalhado=S" on the subject route).
#include "reports/Reports.Services.Analise.Detalhado.h"

class TServiceAnaliseAssuntoDetalhado : public TServiceAnaliseDetalhado {
public:
    explicit TServiceAnaliseAssuntoDetalhado(web::WebContext& AContext);
};
