/*
 * Lists processes not archived, with the days since DATATRAMITE_CVX counted by the database and
 * the earliest date first, for the ProcessosParados.fr3 layout. The constructor ties query, data
 * set and report together. BeforePrepareReport then narrows the query per request: it extends the
 * text in the "!filters" macro and binds the parameters that text brings. With neither key of its
 * own present, the query runs with the base class's filters alone.
 */
#include "reports/Reports.Services.Processos.Parados.h"

#include "platform/base/WholeNumber.h"
#include "reports/Reports.Layouts.h"

namespace {

// The recipients come from the latest step that is not a signature request
// (7), nor of the kinds 8 and 18.
const char* const kPrincipal =
    "select CVX.ID_CVX, CVX.NUMERO_CVX, CVX.ANO_CVX, CVX.SIGILOSO_CVX, ASS.DESCRICAO_ASS, TFX.NOME_TFX, CVX.TITULO_CVX,\n"
    "       CVX.DTA_INC_CVX,\n"
    "       (select list(C.NOME_UTR, ',')\n"
    "        from DOC_CORVEXA_TRAMITACAO A\n"
    "        inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR\n"
    "        left join PRC_UNIDADE_TRAMITACAO(A.ID_UTRPARA_FTO) C on 1 = 1\n"
    "        where A.ID_FTR_FTO = (select first 1 D.ID_FTR\n"
    "                              from DOC_CORVEXA_TRAMITE D\n"
    "                              where D.ID_CVX_FTR = CVX.ID_CVX and D.TIPO_FTR not in (7, 8, 18)\n"
    "                              order by D.ID_FTR desc)) as DESTINATARIO,\n"
    "        DATATRAMITE_CVX, datediff(day, DATATRAMITE_CVX, current_date) DIAS_PARADO\n"
    "from DOC_CORVEXA CVX\n"
    "inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
    "inner join DOC_TIPOCORVEXA TFX on TFX.ID_TFX = ASS.ID_TFX_ASS\n"
    "inner join DOC_ORIGEM_CONTATO ORC on ORC.ID_ORC = CVX.ID_ORC_CVX\n"
    "where exists(select 1\n"
    "             from DOC_CORVEXA_TRAMITE FTR\n"
    "             where FTR.ID_CVX_FTR = CVX.ID_CVX and\n"
    "                   FTR.ID_DST_FTR <> 3) and\n"
    "      CVX.ARQUIVADO_CVX = 'N'\n"
    "!filters\n"
    "order by DATATRAMITE_CVX";

// The leading "and" continues the where clause of kPrincipal, whose last fixed condition stands
// just before the macro. The bound is inclusive: a process received 30 days ago passes with dias =
// 30 and drops out with 31. A null DATATRAMITE_CVX makes the comparison unknown, so such a process
// is left out as soon as this text is added, even with 0.
const char* const kDiasCondition = " and datediff(day, DATATRAMITE_CVX, current_date) >= :dias";

// The latest step (of any type) has a recipient unit of that kind and code.
const char* const kUnidadeCondition =
    " and exists(select 1 "
    "            from DOC_CORVEXA_TRAMITACAO A "
    "            left join PRC_UNIDADE_TRAMITACAO(A.ID_UTRPARA_FTO) C on 1 = 1 "
    "            where A.ID_FTR_FTO = (select first 1 D.ID_FTR "
    "                                  from DOC_CORVEXA_TRAMITE D "
    "                                  where D.ID_CVX_FTR = CVX.ID_CVX "
    "                                  order by D.ID_FTR desc) and "
    "                  C.TIPO_UTR = :TIPO_UTR and "
    "                  C.CODIGO_UTR = :CODIGO_UTR)";

}  // namespace

// Members are initialised in the order the class declares them, so qryPrincipal must stay declared
// ahead of dbPrincipal, which is built on it.
TServiceProcessoParados::TServiceProcessoParados(web::WebContext& AContext)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", kPrincipal)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal,
                                   {"ID_CVX=ID_CVX", "NUMERO_CVX=NUMERO_CVX", "ANO_CVX=ANO_CVX",
                                    "SIGILOSO_CVX=SIGILOSO_CVX", "DESCRICAO_ASS=DESCRICAO_ASS", "NOME_TFX=NOME_TFX",
                                    "TITULO_CVX=TITULO_CVX", "DTA_INC_CVX=DTA_INC_CVX", "DESTINATARIO=DESTINATARIO",
                                    "DATATRAMITE_CVX=DATATRAMITE_CVX", "DIAS_PARADO=DIAS_PARADO"})),
      frxReport(AddReport("frxReport", BuiltInLayout("ProcessosParados.fr3"))) {}

std::int32_t TServiceProcessoParados::WholeNumberOrZero(const std::string& AValue) {
    // An unreadable value ends as the same 0 as a typed "0", so callers cannot tell them apart:
    // dias=abc still adds the condition, with 0 days.
    return corvexa::ReadWholeNumber<std::int32_t>(AValue, {.blanks = corvexa::Blanks::Controls, .plus = true})
        .value_or(0);
}

void TServiceProcessoParados::BeforePrepareReport(report::Report& AReport) {
    // Has to run before the branches below, which append to the value the macro holds at that
    // moment.
    TProviderConnection::BeforePrepareReport(AReport);
    // The conditions follow the request filters in the macro; they are not
    // part of the filter description.
    if (RequestParams::HasValue(FQueryParams, "dias")) {
        db::Macro& filters = qryPrincipal.MacroByName("filters");
        filters.SetValue(filters.GetValue() + kDiasCondition);
        // The :dias marker exists only in kDiasCondition, so the parameter is bound after the
        // macro has received that text.
        qryPrincipal.ParamByName("dias").SetAsInteger(WholeNumberOrZero(FQueryParams.at("dias")));
    }
    // Only the pair narrows: one key alone is ignored.
    if (RequestParams::HasValue(FQueryParams, "codigo_utr") && RequestParams::HasValue(FQueryParams, "tipo_utr")) {
        db::Macro& filters = qryPrincipal.MacroByName("filters");
        // Appending to the current value keeps a dias condition added above, so with all keys
        // present a process must pass both. The unit is matched against the latest step of any
        // type, while DESTINATARIO skips types 7, 8 and 18; a row can therefore show a recipient
        // other than the unit asked for.
        filters.SetValue(filters.GetValue() + kUnidadeCondition);
        qryPrincipal.ParamByName("CODIGO_UTR").SetAsInteger(WholeNumberOrZero(FQueryParams.at("codigo_utr")));
        qryPrincipal.ParamByName("TIPO_UTR").SetAsInteger(WholeNumberOrZero(FQueryParams.at("tipo_utr")));
    }
}
