#pragma once
// Departments broken down by situation ("modelo" 0 or absent). The same
// service answers the SQL texts of the department route for every "modelo".
#include "reports/Reports.Services.Analise.Detalhado.h"

class TServiceAnaliseDepartamento : public TServiceAnaliseDetalhado {
public:
    explicit TServiceAnaliseDepartamento(web::WebContext& AContext);
};
