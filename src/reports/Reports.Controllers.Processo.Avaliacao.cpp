/*
 * Registers the route of the process ratings report, whose GetReport is the chart controller's,
 * not the list one's.
 */
#include "reports/Reports.Controllers.Processo.Avaliacao.h"

web::ControllerDescriptor TProcessoAvaliacaoController::Describe() {
    return web::DescribeController<TProcessoAvaliacaoController>(
        "Reports.Controllers.Processo.Avaliacao.TProcessoAvaliacaoController",
        {web::Action("GetReport", "/processos/avaliacoes/($id)", &TProcessoAvaliacaoController::GetReport)});
}
