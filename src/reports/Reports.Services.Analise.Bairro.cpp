/*
 * Counts processes per neighbourhood for a summary report, with kCount giving the overall total.
 */
#include "reports/Reports.Services.Analise.Bairro.h"

namespace {

// Rows come out in name order. The column alias BAIRRO must match the field mapping in the
// constructor.
const char* const kPrincipal =
    "select count(ID_CVX) as TOTAL, CVX.NOME_BAIRRO as BAIRRO\n"
    "from PRC_CORVEXA_BAIRRO CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters\n"
    "group by 2\n"
    "order by 2";

const char* const kCount =
    "select count(ID_CVX) as TOTAL\n"
    "from PRC_CORVEXA_BAIRRO CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters";

}  // namespace

TServiceAnaliseBairro::TServiceAnaliseBairro(web::WebContext& AContext)
    : TServiceAnaliseResumo(AContext, {"AnaliseBairro.fr3", kPrincipal, {"TOTAL=TOTAL", "percentual=percentual", "BAIRRO=BAIRRO"}, kCount}) {}
