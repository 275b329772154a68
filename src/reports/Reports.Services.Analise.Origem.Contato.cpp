/*
 * Counts processes by contact type, with shares from the base class.
 */
#include "reports/Reports.Services.Analise.Origem.Contato.h"

namespace {

// The inner join lists only processes with a matching contact row; the total in
// kContagemProcessosSQL has no such join. Types with equal descriptions share one line.
const char* const kPrincipal =
    "select count(ID_CVX) as TOTAL, ORC.DESCRICAO_ORC\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "inner join DOC_ORIGEM_CONTATO ORC on ORC.ID_ORC = CVX.ID_ORC_CVX\n"
    "!filters\n"
    "group by 2\n"
    "order by 2";

}  // namespace

TServiceAnaliseOrigemContato::TServiceAnaliseOrigemContato(web::WebContext& AContext)
    : TServiceAnaliseResumo(AContext, {"AnaliseOrigemContato.fr3", kPrincipal, {"TOTAL=TOTAL", "percentual=percentual", "DESCRICAO_ORC=DESCRICAO_ORC"}, kContagemProcessosSQL}) {}
