/*
 * Ties the weekday service to the summary controller, which creates it through CreateService for
 * each controller.
 */
#pragma once
#include "reports/Reports.Controllers.Analise.Resumo.h"
#include "reports/Reports.Services.Analise.Dia.Semana.h"

class TAnaliseDiaSemanaController : public TAnaliseResumoController<TServiceAnaliseDiaSemana> {
public:
    static web::ControllerDescriptor Describe();
};
