/*
 * Lists one line per department with its three situation counters. The base class adds each line's
 * shares, measured against a totals query under the same filters.
 */
#include "reports/Reports.Services.Analise.Departamento.h"

namespace {

// Processes with a null NOME_ORG form a line of their own, so the lines add up to the totals
// below.
const char* const kPrincipal =
    "select CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters\n"
    "group by 1";

// One row for the whole report: with 20 open processes here, a department with 5 gets
// percentual_aberto 25.
const char* const kCount =
    "select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters";

}  // namespace

TServiceAnaliseDepartamento::TServiceAnaliseDepartamento(web::WebContext& AContext)
    : TServiceAnaliseDetalhado(
          AContext, {"AnaliseDepartamento.fr3", kPrincipal,
                     TAnaliseSituacoes::SelfAliases({"ABERTO", "EM_MOVIMENTACAO", "ENCERRADAS", "percentual_aberto",
                                                     "percentual_em_movimento", "percentual_encerradas", "total",
                                                     "NOME_ORG"}),
                     kCount}) {}
