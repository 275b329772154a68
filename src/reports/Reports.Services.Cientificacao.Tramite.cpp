/*
 * Prints who acknowledged a procedural step, with a second query describing the process for the
 * header. The constructor registers both queries and their datasets. BeforePrepareReport lets the
 * base class prepare first, then filters and opens qryProcesso. In the row query the user and
 * person are left joins, so an acknowledgement without a matching person is still listed, with an
 * empty name.
 */
#include "reports/Reports.Services.Cientificacao.Tramite.h"

#include "reports/Reports.Layouts.h"

namespace {

// Neither query has a macro or a where: request filters become new last lines.
const char* const kPrincipal =
    "select coalesce(PES.NOME_SOCIAL_PES, PES.NOME_PES) as NOME_PES, CTR.QTD_CTR, CTR.DTA_INC_CTR\n"
    "from DOC_CIENTIFICOU_TRAMITE CTR\n"
    "inner join DOC_CORVEXA_TRAMITE FTR on CTR.ID_FTR_CTR = FTR.ID_FTR\n"
    "left join AUT_USUARIO USR on USR.ID_USR = CTR.ID_USR_CTR\n"
    "left join DOC_PESSOA PES on PES.ID_PES = USR.ID_PES_USR";

// The join to the step table yields one row per step, so a process with four steps appears four
// times until a filter on FTR picks one.
const char* const kProcesso =
    "select CVX.NUMERO_CVX, CVX.ANO_CVX, ASS.DESCRICAO_ASS, TFX.DESCRICAO_TFX, CVX.TITULO_CVX, FTR.NUM_FTR, DTA_INC_CVX\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "inner join DOC_TIPOCORVEXA TFX on TFX.ID_TFX = ASS.ID_TFX_ASS";

}  // namespace

TServiceCientificacaoTramite::TServiceCientificacaoTramite(web::WebContext& AContext)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", kPrincipal)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal,
                                   {"NOME_PES=NOME_PES", "QTD_CTR=QTD_CTR", "DTA_INC_CTR=DTA_INC_CTR"})),
      frxReport(AddReport("frxReport", BuiltInLayout("CientificacaoTramite.fr3"))),
      qryProcesso(AddQuery("qryProcesso", kProcesso)),
      dbProcesso(AddReportDataSet("dbProcesso", "Processo", qryProcesso,
                                  {"NUMERO_CVX=NUMERO_CVX", "ANO_CVX=ANO_CVX", "DESCRICAO_ASS=DESCRICAO_ASS",
                                   "DESCRICAO_TFX=DESCRICAO_TFX", "TITULO_CVX=TITULO_CVX", "NUM_FTR=NUM_FTR",
                                   "DTA_INC_CVX=DTA_INC_CVX"})) {}

// Only qryProcesso is handled here; this override opens no other query.
void TServiceCientificacaoTramite::BeforePrepareReport(report::Report& AReport) {
    TProviderConnection::BeforePrepareReport(AReport);
    // The header's process under the same filters as the rows.
    ParamsHandler().Query(qryProcesso).QueryParams(FQueryParams).HandlerParams();
    // Opening comes after HandlerParams because the request filters become part of the statement's
    // text.
    OpenQuery(qryProcesso);
}
