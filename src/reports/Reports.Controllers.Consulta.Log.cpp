/*
 * Registers the route of the log query report, served by the list controller's GetReport without
 * additions.
 */
#include "reports/Reports.Controllers.Consulta.Log.h"

web::ControllerDescriptor TConsultaLogController::Describe() {
    return web::DescribeController<TConsultaLogController>(
        "Reports.Controllers.Consulta.Log.TConsultaLogController",
        {web::Action("GetReport", "/consulta/logs/($id)", &TConsultaLogController::GetReport)});
}
