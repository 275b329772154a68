/*
 * Counts processes per parent subject for a summary report, with kCount giving the overall total.
 */
#include "reports/Reports.Services.Analise.Assunto.h"

namespace {

// A subject without a parent counts under its own description. Grouping is on the resulting text,
// so a parent's own processes and those of its children share one row.
const char* const kPrincipal =
    "select count(ID_CVX) as TOTAL,\n"
    "       case\n"
    "         when ASS.IDSUP_ASS is null then ASS.DESCRICAO_ASS\n"
    "         else ASS_SUP.DESCRICAO_ASS\n"
    "       end as DESCRICAO_ASS\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "left join DOC_ASSUNTO ASS_SUP on ASS_SUP.ID_ASS = ASS.IDSUP_ASS\n"
    "!filters\n"
    "group by 2";

const char* const kCount =
    "select count(ID_CVX) as TOTAL\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "left join DOC_ASSUNTO ASS_SUP on ASS_SUP.ID_ASS = ASS.IDSUP_ASS\n"
    "!filters";

}  // namespace

TServiceAnaliseAssunto::TServiceAnaliseAssunto(web::WebContext& AContext)
    : TServiceAnaliseResumo(AContext, {"AnaliseAssunto.fr3", kPrincipal, {"TOTAL=TOTAL", "DESCRICAO_ASS=DESCRICAO_ASS", "percentual=percentual"}, kCount}) {}
