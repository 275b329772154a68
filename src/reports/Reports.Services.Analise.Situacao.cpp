/*
 * Counts processes in three situations, worked out from the archive flag and the movements, and
 * lets the base class turn each count into a share of all processes under the filters.
 */
#include "reports/Reports.Services.Analise.Situacao.h"

namespace {

// The two exists tests are exact opposites, so a process that is not archived lands in one of the
// first two branches, never both. Each branch is a count without grouping and returns a row even
// at 0. "!filters" stands in every branch, since each is a separate select.
const char* const kPrincipal =
    "select count(ID_CVX) TOTAL, 'Abertos' DESCRICAO\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "where CVX.ARQUIVADO_CVX <> 'S' and\n"
    "      not exists(select 1\n"
    "                 from DOC_CORVEXA_TRAMITACAO A\n"
    "                 inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR\n"
    "                 where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and\n"
    "                       B.ID_CVX_FTR = CVX.ID_CVX)\n"
    "!filters\n"
    "union all\n"
    "select count(ID_CVX) TOTAL, 'Em movimentação' DESCRICAO\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "where CVX.ARQUIVADO_CVX <> 'S' and\n"
    "      exists(select 1\n"
    "             from DOC_CORVEXA_TRAMITACAO A\n"
    "             inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR\n"
    "             where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and\n"
    "                   B.ID_CVX_FTR = CVX.ID_CVX)\n"
    "!filters\n"
    "union all\n"
    "select count(ID_CVX) TOTAL, 'Encerrados' DESCRICAO\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "where CVX.ARQUIVADO_CVX = 'S'\n"
    "!filters";

// No situation condition: counts of 10, 25 and 15 against 50 give 20, 50 and 30 percent.
const char* const kCount =
    "select count(ID_CVX) TOTAL\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters";

}  // namespace

TServiceAnaliseSituacao::TServiceAnaliseSituacao(web::WebContext& AContext)
    : TServiceAnaliseResumo(AContext, {"AnaliseSituacao.fr3", kPrincipal, {"DESCRICAO=DESCRICAO", "TOTAL=TOTAL", "percentual=percentual"}, kCount}) {}
