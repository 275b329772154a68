/*
 * Registers the route of the neighbourhood list, answered by the GetReport of the plain list
 * controller.
 */
#include "reports/Reports.Controllers.Bairro.h"

web::ControllerDescriptor TBairroController::Describe() {
    return web::DescribeController<TBairroController>("Reports.Controllers.Bairro.TBairroController",
                                                      {web::Action("GetReport", "/bairros/($id)", &TBairroController::GetReport)});
}
