/*
 * Counts processes by the hour of DTA_INC_CVX, with shares from the base class.
 */
#include "reports/Reports.Services.Analise.Horario.h"

namespace {

// 09:45 falls under '09:00'. The padding keeps text order equal to hour order; unpadded, '10'
// would sort before '9'.
const char* const kPrincipal =
    "select count(ID_CVX) as TOTAL, lpad(extract(hour from CVX.DTA_INC_CVX), 2, '0') || ':00' as DESCRICAO\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters\n"
    "group by 2\n"
    "order by 2";

}  // namespace

TServiceAnaliseHorario::TServiceAnaliseHorario(web::WebContext& AContext)
    : TServiceAnaliseResumo(AContext, {"AnaliseHorario.fr3", kPrincipal, {"DESCRICAO=DESCRICAO", "TOTAL=TOTAL", "percentual=percentual"}, kContagemProcessosSQL}) {}
