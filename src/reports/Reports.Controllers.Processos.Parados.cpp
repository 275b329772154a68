/*
 * Registers the route of the stalled processes report, which adds no action beyond the list
 * controller's GetReport.
 */
#include "reports/Reports.Controllers.Processos.Parados.h"

web::ControllerDescriptor TProcessosParadosController::Describe() {
    return web::DescribeController<TProcessosParadosController>(
        "Reports.Controllers.Processos.Parados.TProcessosParadosController",
        {web::Action("GetReport", "/processos/parados/($id)", &TProcessosParadosController::GetReport)});
}
