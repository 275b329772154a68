/*
 * Registers the route of the conclusion analysis and points it at the GetReport inherited from the
 * summary controller template.
 */
#include "reports/Reports.Controllers.Analise.Conclusao.h"

web::ControllerDescriptor TAnaliseConclusaoController::Describe() {
    return web::DescribeController<TAnaliseConclusaoController>("Reports.Controllers.Analise.Conclusao.TAnaliseConclusaoController",
                                          {web::Action("GetReport", "/analises/conclusao/($id)", &TAnaliseConclusaoController::GetReport)});
}
