/*
 * Registers two routes on one service: the list report with its inherited GetReport, and an action
 * that has the service send the notifications.
 */
#include "reports/Reports.Controllers.Processo.Pendencia.Assinatura.h"

web::ControllerDescriptor TProcessoPendenciaAssinaturaController::Describe() {
    using C = TProcessoPendenciaAssinaturaController;
    // The fixed path first, so that "notificar" is never read as a layout id.
    return web::DescribeController<C>(
        "Reports.Controllers.Processo.Pendencia.Assinatura.TProcessoPendenciaAssinaturaController",
        {web::Action("NotificarPendenciasAssinaturas", "/processos/pendencias/assinaturas/notificar",
                     &C::NotificarPendenciasAssinaturas),
         web::Action("GetReport", "/processos/pendencias/assinaturas/($id)", &C::GetReport)});
}

void TProcessoPendenciaAssinaturaController::NotificarPendenciasAssinaturas() {
    static_cast<TServiceProcessoPendenciaAssinatura&>(*FService).NotificarPendenciasAssinaturas();
    // Comes after the service call, so an exception there leaves the action before 204 is set as
    // its answer.
    Render(204, {});
}
