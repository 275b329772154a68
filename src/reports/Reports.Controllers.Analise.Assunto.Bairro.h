/*
 * Ties TServiceAssuntoBairro to the summary controller without a detailed service, so "detalhado"
 * changes nothing here.
 */
#pragma once
#include "reports/Reports.Controllers.Analise.Resumo.h"
#include "reports/Reports.Services.Analise.Assunto.Bairro.h"

class TAnaliseAssuntoBairroController : public TAnaliseResumoController<TServiceAssuntoBairro> {
public:
    static web::ControllerDescriptor Describe();
};
