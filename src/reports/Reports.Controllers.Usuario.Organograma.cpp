/*
 * Registers the route of the user organisation chart report, passing the id in the path to the
 * inherited GetReport.
 */
#include "reports/Reports.Controllers.Usuario.Organograma.h"

web::ControllerDescriptor TUsuarioOrganogramaController::Describe() {
    return web::DescribeController<TUsuarioOrganogramaController>(
        "Reports.Controllers.Usuario.Organograma.TUsuarioOrganogramaController",
        {web::Action("GetReport", "/usuarios/organograma/($id)", &TUsuarioOrganogramaController::GetReport)});
}
