/*
 * Serves the department analyses from one route, where "modelo" picks the report. The summary runs
 * on the service the controller already holds in FService, while each other report gets a service
 * of its own for the length of the action. Both ways end in RenderReport.
 */
#include "reports/Reports.Controllers.Analise.Departamento.h"

#include <string>

#include "framework/Providers.Types.Tipo.Relatorio.Departamento.h"
#include "platform/web/Exceptions.h"
#include "reports/Reports.Services.Analise.Departamento.Assunto.h"
#include "reports/Reports.Services.Analise.Departamento.Conclusao.h"
#include "reports/Reports.Services.Analise.Departamento.Grupo.Assunto.h"
#include "reports/Reports.Services.Analise.Departamento.Origem.Contato.h"

web::ControllerDescriptor TAnaliseDepartamentoController::Describe() {
    return web::DescribeController<TAnaliseDepartamentoController>(
        "Reports.Controllers.Analise.Departamento.TAnaliseDepartamentoController",
        {web::Action("GetReport", "/analises/departamentos/($id)", &TAnaliseDepartamentoController::GetReport)});
}

// The type made here is the one GetReport casts FService to, so the two must change together.
std::unique_ptr<TProviderConnection> TAnaliseDepartamentoController::CreateService() {
    return std::make_unique<TServiceAnaliseDepartamento>(Context());
}

template <class TVariant>
void TAnaliseDepartamentoController::RenderVariant(int id) {
    // Freed when the action ends, also when the report fails.
    std::unique_ptr<TVariant> variant = CreateVariantService<TVariant>();
    // The report and the query are members of the variant, so it has to stay alive until this call
    // returns.
    RenderReport(*variant, variant->frxReport, id, variant->qryPrincipal);
}

void TAnaliseDepartamentoController::GetReport(int id) {
    // Missing or not a number: 0; only the lowest 8 bits count.
    const int modelo = Modelo();
    // With the low 8 bits kept, 260 arrives as 4 and is accepted, while 7 matches no case and
    // falls through to the 400 answer below.
    switch (static_cast<TTipoRelatorioDepartamento>(modelo)) {
        case TTipoRelatorioDepartamento::Resumo: {
            // An unchecked cast, valid because CreateService makes exactly this type.
            auto& service = static_cast<TServiceAnaliseDepartamento&>(*FService);
            RenderReport(service, service.frxReport, id, service.qryPrincipal);
            return;
        }
        case TTipoRelatorioDepartamento::Assunto: RenderVariant<TServiceAnaliseDepartamentoAssunto>(id); return;
        case TTipoRelatorioDepartamento::GrupoAssunto: RenderVariant<TServiceAnaliseDepartamentoGrupoAssunto>(id); return;
        case TTipoRelatorioDepartamento::OrigemContato: RenderVariant<TServiceAnaliseDepartamentoOrigemContato>(id); return;
        case TTipoRelatorioDepartamento::Conclusao: RenderVariant<TServiceAnaliseDepartamentoConclusao>(id); return;
    }
    // Any other number selects no report: say so instead of an empty answer.
    throw web::EMVCException("modelo " + std::to_string(modelo) + " is not a department report (0 to 4)", 400);
}
