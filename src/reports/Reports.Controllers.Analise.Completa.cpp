/*
 * Registers the route of the complete analysis, whose GetReport comes from the chart controller
 * rather than the summary one.
 */
#include "reports/Reports.Controllers.Analise.Completa.h"

web::ControllerDescriptor TAnaliseCompletaController::Describe() {
    return web::DescribeController<TAnaliseCompletaController>(
        "Reports.Controllers.Analise.Completa.TAnaliseCompletaController",
        {web::Action("GetReport", "/analises/completa/($id)", &TAnaliseCompletaController::GetReport)});
}
