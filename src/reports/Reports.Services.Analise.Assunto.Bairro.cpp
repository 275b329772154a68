/*
 * Supplies the SQL and field names of the neighbourhood-by-subject analysis to the shared
 * master-detail service. The master query lists the neighbourhoods, two more give the totals and
 * the subjects of each, and the last one totals the whole report. "!filters" follows a where
 * clause in two queries and none in the others, so the text put there must fit both.
 */
#include "reports/Reports.Services.Analise.Assunto.Bairro.h"

namespace {

// Grouping without an aggregate works as a distinct: ten rows of one neighbourhood give one master
// row.
const char* const kPrincipal =
    "select CVX.NOME_BAIRRO\n"
    "from PRC_CORVEXA_BAIRRO CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters\n"
    "group by 1";

// The subjects and the totals of every neighbourhood in one pass each; the
// report shows those of the neighbourhood printed (narrowed on NOME_BAIRRO).
const char* const kAssuntos =
    "select case\n"
    "         when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - '\n"
    "         else ''\n"
    "       end || ASS.DESCRICAO_ASS AS DESCRICAO_ASS, CVX.NOME_BAIRRO, sum(CVX.ENCERRADO) as ENCERRADAS, "
    "sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_BAIRRO CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "left join DOC_ASSUNTO SUP on ASS.IDSUP_ASS = SUP.ID_ASS\n"
    "where CVX.NOME_BAIRRO is not null\n"
    "!filters\n"
    "group by 1, 2";

// NOME_BAIRRO is selected with the totals so that a row can be matched to the neighbourhood being
// printed.
const char* const kCount =
    "select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO, CVX.NOME_BAIRRO\n"
    "from PRC_CORVEXA_BAIRRO CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "where CVX.NOME_BAIRRO is not null\n"
    "!filters\n"
    "group by CVX.NOME_BAIRRO";

// Having no "group by", it returns exactly one row, even when nothing matches: TOTAL is then 0 and
// the sums are null.
const char* const kCountRelatorio =
    "select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
    "       sum(CVX.ABERTO) as ABERTO\n"
    "from PRC_CORVEXA_BAIRRO CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters";

}  // namespace

// The braced values are matched by position, so their order matters. The alias names must agree
// with the column names in the SQL above. The base is built first, which lets the two members be
// initialised from its qryDetalhe and dbDetalhe.
TServiceAssuntoBairro::TServiceAssuntoBairro(web::WebContext& AContext)
    : TServiceAnaliseMestreDetalhe(
          AContext,
          {"AnaliseAssuntoBairro.fr3", kPrincipal, "NOME_BAIRRO", {"NOME_BAIRRO=NOME_BAIRRO"}, kCount,
           TAnaliseSituacoes::TotalsAliases(), "qryAssuntos", "dbAssuntos", "Assuntos", kAssuntos,
           TAnaliseSituacoes::SelfAliases({"DESCRICAO_ASS", "NOME_BAIRRO", "ENCERRADAS", "EM_MOVIMENTACAO", "ABERTO",
                                           "percentual_aberto", "percentual_em_movimento", "percentual_encerradas",
                                           "total"}),
           kCountRelatorio, TAnaliseSituacoes::TotalsAliases()}),
      qryAssuntos(qryDetalhe),
      dbAssuntos(dbDetalhe) {}
