/*
 * Ties the conclusion service to the summary controller; with no detailed service, GetReport has
 * one path.
 */
#pragma once
#include "reports/Reports.Controllers.Analise.Resumo.h"
#include "reports/Reports.Services.Analise.Conclusao.h"

class TAnaliseConclusaoController : public TAnaliseResumoController<TServiceAnaliseConclusao> {
public:
    static web::ControllerDescriptor Describe();
};
