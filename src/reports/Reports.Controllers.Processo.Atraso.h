/*
 * Ties the overdue processes service to the list controller, rendering from its qryPrincipal.
 */
#pragma once
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Processo.Atraso.h"

class TProcessoAtrasoController : public TRelatorioController<TServiceProcessoAtraso> {
public:
    static web::ControllerDescriptor Describe();
};
