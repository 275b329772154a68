#pragma once
// The pending-signatures report and the route that notifies the recipients
// of the pending requests (204, no body).
#include "reports/Reports.Controllers.Relatorio.h"
#include "reports/Reports.Services.Processo.Pendencia.Assinatura.h"

class TProcessoPendenciaAssinaturaController : public TRelatorioController<TServiceProcessoPendenciaAssinatura> {
public:
    static web::ControllerDescriptor Describe();

    void NotificarPendenciasAssinaturas();
};
