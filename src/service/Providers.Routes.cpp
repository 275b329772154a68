/*
 * Gathers the descriptors of the service's controllers into one list by calling the static
 * Describe of each class. The TMainWebModule constructor walks this list and moves each entry into
 * its engine, so the order written here is the order of registration. A controller left out of the
 * list is not registered by that loop, even if its header is included above.
 */
#include "service/Providers.Routes.h"

#include "inbox/Reports.Controllers.Inbox.h"
#include "inbox/Reports.Controllers.LOG.h"
#include "reports/Reports.Controllers.Analise.Assunto.h"
#include "reports/Reports.Controllers.Analise.Situacao.h"
#include "reports/Reports.Controllers.Analise.Horario.h"
#include "reports/Reports.Controllers.Analise.Origem.Contato.h"
#include "reports/Reports.Controllers.Analise.Dia.Semana.h"
#include "reports/Reports.Controllers.Analise.Conclusao.h"
#include "reports/Reports.Controllers.Analise.Bairro.h"
#include "reports/Reports.Controllers.Analise.Completa.h"
#include "reports/Reports.Controllers.Analise.Assunto.Bairro.h"
#include "reports/Reports.Controllers.Analise.Departamento.h"
#include "reports/Reports.Controllers.Bairro.h"
#include "reports/Reports.Controllers.Carta.Servico.Avaliacao.h"
#include "reports/Reports.Controllers.Cientificacao.Tramite.h"
#include "reports/Reports.Controllers.Consulta.Log.h"
#include "reports/Reports.Controllers.Processo.Atraso.h"
#include "reports/Reports.Controllers.Processo.Avaliacao.h"
#include "reports/Reports.Controllers.Processo.Pendencia.Assinatura.h"
#include "reports/Reports.Controllers.Processos.Parados.h"
#include "reports/Reports.Controllers.Usuario.Organograma.h"
#include "service/Reports.Controllers.Ping.h"

// Builds a new vector at each call, so the caller owns the entries and may move them out without
// affecting another web module. No controller object is passed along, only descriptors.
std::vector<web::ControllerDescriptor> ServiceControllers() {
    // The braced list is copied into the vector, so a descriptor must stay copyable. Adding a
    // controller takes its include and an entry here.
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
        TAnaliseCompletaController::Describe(),
        TProcessoAvaliacaoController::Describe(),
        TProcessoAtrasoController::Describe(),
        TCientificacaoController::Describe(),
        TCartaServicoAvaliacaoController::Describe(),
        TProcessosParadosController::Describe(),
        TUsuarioOrganogramaController::Describe(),
        TConsultaLogController::Describe(),
    };
}
