/*
 * Ties its service to the list controller, so despite the subject no qryQuadroGeral is used.
 */
#pragma once
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Usuario.Organograma.h"

class TUsuarioOrganogramaController : public TRelatorioController<TServiceUsuarioOrganograma> {
public:
    static web::ControllerDescriptor Describe();
};
