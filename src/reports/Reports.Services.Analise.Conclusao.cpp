/*
 * Counts archived processes by the reason given in their latest step of type 5, with kCount giving
 * the overall total.
 */
#include "reports/Reports.Services.Analise.Conclusao.h"

namespace {

// The sub-select takes the highest ID_FTR of type 5, so each process counts once: with such steps
// 12 and 30, only the reason of 30 matters. An archived process without a type 5 step finds no
// match and is left out.
const char* const kPrincipal =
    "select count(ID_CVX) as TOTAL,\n"
    "       case\n"
    "         when FTR.ID_MOT_FTR is null then 'Não informado'\n"
    "         else MOT.DESCRICAO_MOT\n"
    "       end as MOTIVO\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX\n"
    "left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR\n"
    "where CVX.ARQUIVADO_CVX = 'S' and\n"
    "      FTR.ID_FTR = (select first 1 A.ID_FTR\n"
    "                    from DOC_CORVEXA_TRAMITE A\n"
    "                    where A.TIPO_FTR = 5 and\n"
    "                          A.ID_CVX_FTR = CVX.ID_CVX\n"
    "                    order by A.ID_FTR desc)\n"
    "!filters\n"
    "group by 2";

// Repeats the joins and the step condition of kPrincipal, so that TOTAL equals the sum of its
// rows. Change both together.
const char* const kCount =
    "select count(ID_CVX) as TOTAL\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX\n"
    "left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR\n"
    "where CVX.ARQUIVADO_CVX = 'S' and\n"
    "      FTR.ID_FTR = (select first 1 A.ID_FTR\n"
    "                    from DOC_CORVEXA_TRAMITE A\n"
    "                    where A.TIPO_FTR = 5 and\n"
    "                          A.ID_CVX_FTR = CVX.ID_CVX\n"
    "                    order by A.ID_FTR desc)\n"
    "!filters";

}  // namespace

TServiceAnaliseConclusao::TServiceAnaliseConclusao(web::WebContext& AContext)
    : TServiceAnaliseResumo(AContext, {"AnaliseConclusao.fr3", kPrincipal, {"TOTAL=TOTAL", "percentual=percentual", "MOTIVO=MOTIVO"}, kCount}) {}
