/*
 * Registers the route of the overdue processes report and leaves the rendering to the list
 * controller's GetReport.
 */
#include "reports/Reports.Controllers.Processo.Atraso.h"

web::ControllerDescriptor TProcessoAtrasoController::Describe() {
    return web::DescribeController<TProcessoAtrasoController>(
        "Reports.Controllers.Processo.Atraso.TProcessoAtrasoController",
        {web::Action("GetReport", "/processos/atrasos/($id)", &TProcessoAtrasoController::GetReport)});
}
