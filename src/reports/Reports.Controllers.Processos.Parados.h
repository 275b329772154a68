/*
 * Ties the stalled processes service to the list controller through its one template argument.
 */
#pragma once
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Processos.Parados.h"

class TProcessosParadosController : public TRelatorioController<TServiceProcessoParados> {
public:
    static web::ControllerDescriptor Describe();
};
