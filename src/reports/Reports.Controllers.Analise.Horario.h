/*
 * Ties the time-of-day service to the summary controller, with no detailed variant.
 */
#pragma once
#include "reports/Reports.Controllers.Analise.Resumo.h"
#include "reports/Reports.Services.Analise.Horario.h"

class TAnaliseHorarioController : public TAnaliseResumoController<TServiceAnaliseHorario> {
public:
    static web::ControllerDescriptor Describe();
};
