/*
 * Lists each department's subjects with their closed, moving and open counts. Only the detail SQL
 * is written here; TAnaliseDepartamentoDetalhe::Definition builds the rest of the master and
 * detail setup.
 */
#include "reports/Reports.Services.Analise.Departamento.Assunto.h"

namespace {

// "Parent - subject" when the parent has a description, else the subject alone.
const char* const kAssuntos =
    "select case\n"
    "         when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - '\n"
    "         else ''\n"
    "       end || ASS.DESCRICAO_ASS AS DESCRICAO_ASS, CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, "
    "sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_ORGANOGRAMA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "left join DOC_ASSUNTO SUP on ASS.IDSUP_ASS = SUP.ID_ASS\n"
    "where CVX.NOME_ORG is not null\n"
    "!filters\n"
    "group by 1, 2";

}  // namespace

// NOME_ORG is among the detail fields because it tells which department a line belongs to. The two
// references bind to qryDetalhe and dbDetalhe, which the base has already constructed by then.
TServiceAnaliseDepartamentoAssunto::TServiceAnaliseDepartamentoAssunto(web::WebContext& AContext)
    : TServiceAnaliseMestreDetalhe(
          AContext, TAnaliseDepartamentoDetalhe::Definition(
                        "AnaliseDepartamentoAssunto.fr3", "qryAssuntos", "dbAssuntos", "Assuntos", kAssuntos,
                        {"DESCRICAO_ASS", "ENCERRADAS", "EM_MOVIMENTACAO", "ABERTO", "percentual_aberto",
                         "percentual_em_movimento", "percentual_encerradas", "total", "NOME_ORG"})),
      qryAssuntos(qryDetalhe),
      dbAssuntos(dbDetalhe) {}
