/*
 * Registers the route of the situation analysis, which runs the summary controller's GetReport on
 * the service named in the header.
 */
#include "reports/Reports.Controllers.Analise.Situacao.h"

web::ControllerDescriptor TAnaliseSituacaoController::Describe() {
    return web::DescribeController<TAnaliseSituacaoController>("Reports.Controllers.Analise.Situacao.TAnaliseSituacaoController",
                                          {web::Action("GetReport", "/analises/situacoes/($id)", &TAnaliseSituacaoController::GetReport)});
}
