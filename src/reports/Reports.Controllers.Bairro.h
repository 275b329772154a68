/*
 * Ties the neighbourhood service to the list controller, which renders its qryPrincipal.
 */
#pragma once
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Bairro.h"

class TBairroController : public TRelatorioController<TServiceBairro> {
public:
    static web::ControllerDescriptor Describe();
};
