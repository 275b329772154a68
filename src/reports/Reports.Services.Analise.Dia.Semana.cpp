/*
 * Counts processes by the weekday of DTA_INC_CVX; the base class adds each day's share of the
 * overall count.
 */
#include "reports/Reports.Services.Analise.Dia.Semana.h"

namespace {

// DIA is selected for the ordering: sorted by label, Quarta-Feira would come before Segunda-Feira.
// A weekday without processes gives no row.
const char* const kPrincipal =
    "select count(ID_CVX) as TOTAL,\n"
    "       case extract(weekday from CVX.DTA_INC_CVX)\n"
    "         when 0 then 'Domingo'\n"
    "         when 1 then 'Segunda-Feira'\n"
    "         when 2 then 'Terça-Feira'\n"
    "         when 3 then 'Quarta-Feira'\n"
    "         when 4 then 'Quinta-Feira'\n"
    "         when 5 then 'Sexta-Feira'\n"
    "         when 6 then 'Sabádo'\n"
    "       end as DESCRICAO, extract(weekday from CVX.DTA_INC_CVX) as DIA\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "!filters\n"
    "group by 2, 3\n"
    "order by 3";

}  // namespace

// With 120 processes in all, 30 on one weekday give percentual 25.
TServiceAnaliseDiaSemana::TServiceAnaliseDiaSemana(web::WebContext& AContext)
    : TServiceAnaliseResumo(AContext, {"AnaliseDiaSemana.fr3", kPrincipal, {"percentual=percentual", "DESCRICAO=DESCRICAO", "DIA=DIA", "TOTAL=TOTAL"}, kContagemProcessosSQL}) {}
