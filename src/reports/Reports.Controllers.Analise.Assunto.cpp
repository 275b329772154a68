/*
 * Registers the route of the subject analysis; the inherited GetReport serves both its summary and
 * its detailed form.
 */
#include "reports/Reports.Controllers.Analise.Assunto.h"

web::ControllerDescriptor TAnaliseAssuntoController::Describe() {
    return web::DescribeController<TAnaliseAssuntoController>("Reports.Controllers.Analise.Assunto.TAnaliseAssuntoController",
                                          {web::Action("GetReport", "/analises/assuntos/($id)", &TAnaliseAssuntoController::GetReport)});
}
