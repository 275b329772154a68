/*
 * Registers the route of the contact-origin analysis over all departments' shared controller
 * shape, with GetReport taken from the summary template.
 */
#include "reports/Reports.Controllers.Analise.Origem.Contato.h"

web::ControllerDescriptor TAnaliseOrigemContatoController::Describe() {
    return web::DescribeController<TAnaliseOrigemContatoController>("Reports.Controllers.Analise.Origem.Contato.TAnaliseOrigemContatoController",
                                          {web::Action("GetReport", "/analises/origem/contato/($id)", &TAnaliseOrigemContatoController::GetReport)});
}
