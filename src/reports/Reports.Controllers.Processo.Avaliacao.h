/*
 * Ties the process ratings service to the chart controller, so it must provide qryQuadroGeral.
 */
#pragma once
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Processo.Avaliacao.h"

class TProcessoAvaliacaoController : public TQuadroGeralController<TServiceProcessoAvaliacao> {
public:
    static web::ControllerDescriptor Describe();
};
