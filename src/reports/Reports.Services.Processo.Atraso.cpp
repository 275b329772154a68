/*
 * Lists processes that have a pending route stage with a deadline before today, through a single
 * query and its dataset. The deadline comes from a derived table of distinct process and deadline
 * pairs, so a process with two different overdue deadlines gives two rows. Although that table is
 * left joined, the comparison with current_date drops processes that have no pending stage, since
 * a null never compares as less. DESTINATARIO joins with commas the receiving units of the
 * process's latest step, the one with the highest ID_FTR.
 */
#include "reports/Reports.Services.Processo.Atraso.h"

#include "reports/Reports.Layouts.h"

namespace {

// The contact-origin join leaves out processes without an origin; the
// archiving-reason join only serves filters that name it.
const char* const kPrincipal =
    "select CVX.ID_CVX, CVX.NUMERO_CVX, CVX.ANO_CVX, CVX.SIGILOSO_CVX, ASS.DESCRICAO_ASS, TFX.NOME_TFX, CVX.TITULO_CVX,\n"
    "       FRL.DATAPRAZO_FRU as PRAZO_TRAMITE, CVX.DTA_INC_CVX,\n"
    "       (select list(C.NOME_UTR, ',')\n"
    "        from DOC_CORVEXA_TRAMITACAO A\n"
    "        inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR\n"
    "        left join PRC_UNIDADE_TRAMITACAO(A.ID_UTRPARA_FTO) C on 1 = 1\n"
    "        where A.ID_FTR_FTO = (select first 1 D.ID_FTR\n"
    "                              from DOC_CORVEXA_TRAMITE D\n"
    "                              where D.ID_CVX_FTR = CVX.ID_CVX\n"
    "                              order by D.ID_FTR desc)) as DESTINATARIO,\n"
    "       datediff(day, FRL.DATAPRAZO_FRU, current_date) as DIAS_ATRASO\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "inner join DOC_TIPOCORVEXA TFX on TFX.ID_TFX = ASS.ID_TFX_ASS\n"
    "inner join DOC_ORIGEM_CONTATO ORC on ORC.ID_ORC = CVX.ID_ORC_CVX\n"
    "left join DOC_MOTIVO MOT on MOT.ID_MOT = CVX.ID_MOT_CVX\n"
    "left join(select distinct FRO.ID_CVX_FRO, FRU.DATAPRAZO_FRU\n"
    "          from DOC_CORVEXA_ROTEIROLOG FRL\n"
    "          inner join DOC_CORVEXA_ROTEIROUNIDADE FRU on FRU.ID_FRU = FRL.ID_FRU_FRL\n"
    "          inner join DOC_CORVEXA_ROTEIRO FRO on FRO.ID_FRO = FRU.ID_FRO_FRU\n"
    "          where FRO.STATUS_FRO = 1 and\n"
    "                FRL.DATADESPACHO_FRL is null) FRL on ID_CVX_FRO = CVX.ID_CVX\n"
    "where exists(select 1\n"
    "             from DOC_CORVEXA_TRAMITE FTR\n"
    "             where FTR.ID_CVX_FTR = CVX.ID_CVX and\n"
    "                   FTR.ID_DST_FTR <> 3) and\n"
    "      FRL.DATAPRAZO_FRU < current_date and\n"
    "      CVX.ARQUIVADO_CVX = 'N'\n"
    "!filters\n"
    "order by FRL.DATAPRAZO_FRU";

}  // namespace

// DIAS_ATRASO is at least 1, because a deadline of today is not yet selected; a deadline on the
// 10th read on the 13th gives 3. In the statement FRL names the stage log inside the derived table
// but the derived table itself outside, so a request filter on FRL can reach only ID_CVX_FRO and
// DATAPRAZO_FRU.
TServiceProcessoAtraso::TServiceProcessoAtraso(web::WebContext& AContext)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", kPrincipal)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal,
                                   {"ID_CVX=ID_CVX", "NUMERO_CVX=NUMERO_CVX", "ANO_CVX=ANO_CVX",
                                    "SIGILOSO_CVX=SIGILOSO_CVX", "DESCRICAO_ASS=DESCRICAO_ASS", "NOME_TFX=NOME_TFX",
                                    "TITULO_CVX=TITULO_CVX", "PRAZO_TRAMITE=PRAZO_TRAMITE",
                                    "DESTINATARIO=DESTINATARIO", "DTA_INC_CVX=DTA_INC_CVX",
                                    "DIAS_ATRASO=DIAS_ATRASO"})),
      frxReport(AddReport("frxReport", BuiltInLayout("ProcessoAtraso.fr3"))) {}
