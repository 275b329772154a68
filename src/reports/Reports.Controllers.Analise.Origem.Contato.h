/*
 * Ties the contact-origin service to the summary controller; the service must expose frxReport and
 * qryPrincipal.
 */
#pragma once
#include "reports/Reports.Controllers.Analise.Resumo.h"
#include "reports/Reports.Services.Analise.Origem.Contato.h"

class TAnaliseOrigemContatoController : public TAnaliseResumoController<TServiceAnaliseOrigemContato> {
public:
    static web::ControllerDescriptor Describe();
};
