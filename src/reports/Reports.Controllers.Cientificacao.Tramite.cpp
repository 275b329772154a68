/*
 * Registers the route of the "cientificacoes" report, with the inherited GetReport receiving the
 * path's id as an integer.
 */
#include "reports/Reports.Controllers.Cientificacao.Tramite.h"

web::ControllerDescriptor TCientificacaoController::Describe() {
    return web::DescribeController<TCientificacaoController>(
        "Reports.Controllers.Cientificacao.Tramite.TCientificacaoController",
        {web::Action("GetReport", "/cientificacoes/($id)", &TCientificacaoController::GetReport)});
}
