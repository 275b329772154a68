/*
 * Registers the route of the weekday analysis; the action itself is the GetReport inherited from
 * the summary controller.
 */
#include "reports/Reports.Controllers.Analise.Dia.Semana.h"

web::ControllerDescriptor TAnaliseDiaSemanaController::Describe() {
    return web::DescribeController<TAnaliseDiaSemanaController>("Reports.Controllers.Analise.Dia.Semana.TAnaliseDiaSemanaController",
                                          {web::Action("GetReport", "/analises/dias/semana/($id)", &TAnaliseDiaSemanaController::GetReport)});
}
