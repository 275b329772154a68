#include "service/Providers.Routes.h"

#include "inbox/Reports.Controllers.Inbox.h"
#include "inbox/Reports.Controllers.LOG.h"
#include "platform/base/Exception.h"
#include "reports/Reports.Controllers.Analise.Assunto.h"
#include "reports/Reports.Controllers.Analise.Situacao.h"
#include "reports/Reports.Controllers.Analise.Horario.h"
#include "reports/Reports.Controllers.Analise.Origem.Contato.h"
#include "reports/Reports.Controllers.Analise.Dia.Semana.h"
#include "reports/Reports.Controllers.Analise.Conclusao.h"
#include "reports/Reports.Controllers.Analise.Bairro.h"
#include "reports/Reports.Controllers.Analise.Assunto.Bairro.h"
#include "reports/Reports.Controllers.Analise.Departamento.h"
#include "reports/Reports.Controllers.Bairro.h"
#include "reports/Reports.Controllers.Cientificacao.Tramite.h"
#include "reports/Reports.Controllers.Consulta.Log.h"
#include "reports/Reports.Controllers.Processo.Atraso.h"
#include "reports/Reports.Controllers.Processo.Pendencia.Assinatura.h"
#include "reports/Reports.Controllers.Processos.Parados.h"
#include "reports/Reports.Controllers.Usuario.Organograma.h"
#include "service/Reports.Controllers.Ping.h"

namespace {

// A route whose controller is not built yet: it converts its path argument
// like the real action will, then answers "Not implemented".
class TNotImplementedController : public web::Controller {};

struct PendingAction {
    const char* name;
    const char* path;
};

web::ControllerDescriptor Pending(const char* qualifiedClassName, std::vector<PendingAction> actions) {
    web::ControllerDescriptor descriptor;
    descriptor.qualifiedClassName = qualifiedClassName;
    descriptor.create = [] { return std::make_unique<TNotImplementedController>(); };
    for (const auto& action : actions) {
        const bool hasId = std::string(action.path).find("($id)") != std::string::npos;
        descriptor.actions.push_back({action.name, action.path, {"GET"}, [hasId](web::Controller&, const web::Request& r) {
                                          if (hasId) web::PathArgumentToInt(r, "id");
                                          throw corvexa::Exception("Not implemented");
                                      }});
    }
    return descriptor;
}

web::ControllerDescriptor PendingReport(const char* qualifiedClassName, const char* path) {
    return Pending(qualifiedClassName, {{"GetReport", path}});
}

}  // namespace

std::vector<web::ControllerDescriptor> ServiceControllers() {
    return {
        TPingController::Describe(),
        TLogController::Describe(),
        TInboxController::Describe(),
        TBairroController::Describe(),
        TAnaliseAssuntoController::Describe(),
        TAnaliseSituacaoController::Describe(),
        TAnaliseHorarioController::Describe(),
        TAnaliseOrigemContatoController::Describe(),
        TAnaliseDiaSemanaController::Describe(),
        TAnaliseConclusaoController::Describe(),
        TAnaliseBairroController::Describe(),
        TAnaliseAssuntoBairroController::Describe(),
        TAnaliseDepartamentoController::Describe(),
        TProcessoPendenciaAssinaturaController::Describe(),
        PendingReport("Reports.Controllers.Analise.Completa.TAnaliseCompletaController", "/analises/completa/($id)"),
        PendingReport("Reports.Controllers.Processo.Avaliacao.TProcessoAvaliacaoController", "/processos/avaliacoes/($id)"),
        TProcessoAtrasoController::Describe(),
        TCientificacaoController::Describe(),
        PendingReport("Reports.Controllers.Carta.Servico.Avaliacao.TCartaServicoAvaliacaoController",
                      "/cartas/servicos/avaliacoes/($id)"),
        TProcessosParadosController::Describe(),
        TUsuarioOrganogramaController::Describe(),
        TConsultaLogController::Describe(),
    };
}
