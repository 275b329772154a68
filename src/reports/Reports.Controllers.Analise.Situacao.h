/*
 * Ties the situation service to the summary controller, leaving the detailed service at its void
 * default.
 */
#pragma once
#include "reports/Reports.Controllers.Analise.Resumo.h"
#include "reports/Reports.Services.Analise.Situacao.h"

class TAnaliseSituacaoController : public TAnaliseResumoController<TServiceAnaliseSituacao> {
public:
    static web::ControllerDescriptor Describe();
};
