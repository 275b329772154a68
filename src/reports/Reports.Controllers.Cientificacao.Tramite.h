/*
 * Ties its service to the list controller, which needs frxReport and qryPrincipal from it.
 */
#pragma once
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Cientificacao.Tramite.h"

class TCientificacaoController : public TRelatorioController<TServiceCientificacaoTramite> {
public:
    static web::ControllerDescriptor Describe();
};
