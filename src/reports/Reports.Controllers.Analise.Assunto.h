/*
 * Gives the summary controller two services, so GetReport builds the second one when the request
 * asks for detail.
 */
#pragma once
#include "reports/Reports.Controllers.Analise.Resumo.h"
#include "reports/Reports.Services.Analise.Assunto.Detalhado.h"
#include "reports/Reports.Services.Analise.Assunto.h"

class TAnaliseAssuntoController : public TAnaliseResumoController<TServiceAnaliseAssunto, TServiceAnaliseAssuntoDetalhado> {
public:
    static web::ControllerDescriptor Describe();
};
