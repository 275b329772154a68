/*
 * Builds on the chart controller, so the service must offer qryQuadroGeral besides frxReport.
 */
#pragma once
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Analise.Completa.h"

class TAnaliseCompletaController : public TQuadroGeralController<TServicesAnaliseCompleta> {
public:
    static web::ControllerDescriptor Describe();
};
