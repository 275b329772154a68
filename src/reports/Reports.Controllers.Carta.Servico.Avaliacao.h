/*
 * Ties the ratings service to the chart controller, which takes qryQuadroGeral as main query.
 */
#pragma once
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Carta.Servico.Avaliacao.h"

class TCartaServicoAvaliacaoController : public TQuadroGeralController<TServiceAvaliacaoCartaServico> {
public:
    static web::ControllerDescriptor Describe();
};
