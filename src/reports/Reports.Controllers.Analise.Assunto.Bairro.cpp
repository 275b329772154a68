/*
 * Registers the route of the neighbourhood-by-subject analysis; its "($id)" segment becomes the
 * integer argument of the GetReport inherited from the summary controller.
 */
#include "reports/Reports.Controllers.Analise.Assunto.Bairro.h"

web::ControllerDescriptor TAnaliseAssuntoBairroController::Describe() {
    return web::DescribeController<TAnaliseAssuntoBairroController>(
        "Reports.Controllers.Analise.Assunto.Bairro.TAnaliseAssuntoBairroController",
        {web::Action("GetReport", "/analises/assuntos/bairros/($id)", &TAnaliseAssuntoBairroController::GetReport)});
}
