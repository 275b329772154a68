/*
 * Ties the log query service to the list controller, which creates and renders it.
 */
#pragma once
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Consulta.Log.h"

class TConsultaLogController : public TRelatorioController<TServiceConsultaLog> {
public:
    static web::ControllerDescriptor Describe();
};
