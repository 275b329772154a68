/*
 * Breaks each department down by the parent of its processes' subjects. The detail statement
 * covers all departments at once, and the base class narrows it to the one being printed and
 * computes the shares.
 */
#include "reports/Reports.Services.Analise.Departamento.Grupo.Assunto.h"

namespace {

// Subjects without a parent are gathered under "Não Informado".
const char* const kAssuntos =
    "select\n"
    "       case\n"
    "         when ASS.IDSUP_ASS is null then 'Não Informado'\n"
    "         else ASS_SUP.DESCRICAO_ASS\n"
    "       end as DESCRICAO_ASS,\n"
    "       CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "left join DOC_ASSUNTO ASS_SUP on ASS_SUP.ID_ASS = ASS.IDSUP_ASS\n"
    "where CVX.NOME_ORG is not null\n"
    "!filters\n"
    "group by 1, 2";

}  // namespace

// NOME_ORG has to stay in both the statement and the list, since the link to the master and the
// match with the totals read it. The two references are other names for the base's detail query
// and dataset, not second objects.
TServiceAnaliseDepartamentoGrupoAssunto::TServiceAnaliseDepartamentoGrupoAssunto(web::WebContext& AContext)
    : TServiceAnaliseMestreDetalhe(
          AContext, TAnaliseDepartamentoDetalhe::Definition(
                        "AnaliseDepartamentoGrupoAssunto.fr3", "qryAssuntos", "dbAssuntos", "Assuntos", kAssuntos,
                        {"DESCRICAO_ASS", "ENCERRADAS", "EM_MOVIMENTACAO", "ABERTO", "percentual_aberto",
                         "percentual_em_movimento", "percentual_encerradas", "total", "NOME_ORG"})),
      qryAssuntos(qryDetalhe),
      dbAssuntos(dbDetalhe) {}
