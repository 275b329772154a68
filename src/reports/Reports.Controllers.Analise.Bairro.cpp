/*
 * Registers the route of the neighbourhood analysis, where one action answers both the summary and
 * the detailed report.
 */
#include "reports/Reports.Controllers.Analise.Bairro.h"

web::ControllerDescriptor TAnaliseBairroController::Describe() {
    return web::DescribeController<TAnaliseBairroController>("Reports.Controllers.Analise.Bairro.TAnaliseBairroController",
                                          {web::Action("GetReport", "/analises/bairro/($id)", &TAnaliseBairroController::GetReport)});
}
