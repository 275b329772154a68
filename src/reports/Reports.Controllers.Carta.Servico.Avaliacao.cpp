/*
 * Registers the route of the service-charter ratings report; GetReport comes from the chart
 * controller and so starts from qryQuadroGeral.
 */
#include "reports/Reports.Controllers.Carta.Servico.Avaliacao.h"

web::ControllerDescriptor TCartaServicoAvaliacaoController::Describe() {
    return web::DescribeController<TCartaServicoAvaliacaoController>(
        "Reports.Controllers.Carta.Servico.Avaliacao.TCartaServicoAvaliacaoController",
        {web::Action("GetReport", "/cartas/servicos/avaliacoes/($id)", &TCartaServicoAvaliacaoController::GetReport)});
}
