/*
 * Registers the route of the time-of-day analysis, handing its "($id)" number to the GetReport of
 * the summary controller.
 */
#include "reports/Reports.Controllers.Analise.Horario.h"

web::ControllerDescriptor TAnaliseHorarioController::Describe() {
    return web::DescribeController<TAnaliseHorarioController>("Reports.Controllers.Analise.Horario.TAnaliseHorarioController",
                                          {web::Action("GetReport", "/analises/horarios/($id)", &TAnaliseHorarioController::GetReport)});
}
