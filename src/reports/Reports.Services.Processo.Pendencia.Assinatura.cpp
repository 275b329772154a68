/*
 * Finds processes with signature requests still open and either prints them or writes a
 * notification for each addressed user. Both paths start from the same two queries, processes and
 * their steps, and both call AplicarChaves to narrow them by the request's id_usr and organograma
 * keys. The report path does so in BeforePrepareReport. The notification path walks processes and
 * steps in PrepararNotificacoes, composes an HTML text cut to the column's size, and runs all rows
 * as one array statement.
 */
#include "reports/Reports.Services.Processo.Pendencia.Assinatura.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/DataSet.Factory.h"
#include "framework/Utils.DataSetUtils.h"
#include "platform/base/Text.h"
#include "platform/base/WholeNumber.h"
#include "platform/base/XmlText.h"
#include "reports/Reports.Layouts.h"

namespace {

// The request filters are added as new last lines (no !filters macro).
const char* const kPrincipal =
    "select cvx.id_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.titulo_cvx, ass.descricao_ass, tfx.nome_tfx, cvx.dta_inc_cvx,\n"
    "       (select list(c.nome_utr, ',')\n"
    "          from doc_corvexa_tramitacao a\n"
    "         inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr\n"
    "         left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1\n"
    "         where a.id_ftr_fto = (select first 1 d.id_ftr\n"
    "                                 from doc_corvexa_tramite d\n"
    "                                where d.id_cvx_ftr = cvx.id_cvx\n"
    "                                order by d.id_ftr desc)) as destinatario\n"
    "  from doc_corvexa cvx\n"
    " inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
    " inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass\n"
    " where exists(select 1\n"
    "                from doc_corvexa_tramite ftr\n"
    "               inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = ftr.id_ftr\n"
    "               inner join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto\n"
    "               where ftr.tipo_ftr = 7\n"
    "                 and ftr.disponivelass_ftr = 1\n"
    "                 and ftr.id_cvx_ftr = cvx.id_cvx\n"
    "                 !filtro_usuario\n"
    "                 !filtro_organograma)";

// The signature-request steps (detail of the above): those of every process
// at once, in one run; each process shows its own (narrowed on ID_CVX_FTR in
// memory).
const char* const kTramites =
    "select ftr.id_ftr, ftr.id_cvx_ftr, ftr.texto_ftr, utr.id_usr_utr, utrde.nome_utr, fta.arquivo_fta, ftr.num_ftr\n"
    "  from doc_corvexa_tramite ftr\n"
    " inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = ftr.id_ftr\n"
    " inner join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto\n"
    " inner join prc_unidade_tramitacao(fto.id_utrde_fto) utrde on 1 = 1\n"
    " inner join doc_corvexa_tramite_arquivo fta on fta.id_arq_fta = ftr.id_arq_ftr\n"
    " where ftr.tipo_ftr = 7\n"
    "   and ftr.disponivelass_ftr = 1\n"
    "   !filtro_usuario\n"
    " order by ftr.id_cvx_ftr, ftr.id_ftr";

// Both fragments begin with "and" because they replace a macro that follows other conditions, and
// both rely on the alias utr being in scope there.
const char* const kFiltroUsuario = "and utr.id_usr_utr = :id_usr_utr";
// Keeps the requests whose addressed user is linked to the given unit.
const char* const kFiltroOrganograma =
    "and exists(select 1             from doc_organograma_usuario ous            where ous.id_usr_ous = utr.id_usr_utr "
    "             and ous.id_org_ous = :id_org_ous)";

// The keys must hold an integer: anything else fails the request.
std::int32_t IntegerOrFail(const std::string& AValue) {
    // The options also admit blanks and a plus sign. A value such as "abc" gives no number and
    // ends in the exception below.
    const std::optional<std::int32_t> value =
        corvexa::ReadWholeNumber<std::int32_t>(AValue, {.blanks = corvexa::Blanks::SpaceAndTab, .plus = true});
    if (!value) throw EConvertError("'" + AValue + "' is not a valid integer value");
    return *value;
}

}  // namespace

// The link needs two column names because the process id is ID_CVX in the master and ID_CVX_FTR in
// the steps.
TServiceProcessoPendenciaAssinatura::TServiceProcessoPendenciaAssinatura(web::WebContext& AContext)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", kPrincipal)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal,
                                   {"ID_CVX=ID_CVX", "NUMERO_CVX=NUMERO_CVX", "ANO_CVX=ANO_CVX", "TITULO_CVX=TITULO_CVX",
                                    "DESCRICAO_ASS=DESCRICAO_ASS", "DTA_INC_CVX=DTA_INC_CVX",
                                    "DESTINATARIO=DESTINATARIO", "NOME_TFX=NOME_TFX"})),
      frxReport(AddReport("frxReport", BuiltInLayout("ProcessoPendenciaAssinatura.fr3"))),
      qryTramites(AddDetailQuery("qryTramites", kTramites)),
      dbTramites(AddReportDataSet("dbTramites", "Tramites", qryTramites,
                                  {"ID_FTR=ID_FTR", "ID_CVX_FTR=ID_CVX_FTR", "TEXTO_FTR=TEXTO_FTR",
                                   "ID_USR_UTR=ID_USR_UTR", "NOME_UTR=NOME_UTR", "ARQUIVO_FTA=ARQUIVO_FTA",
                                   "NUM_FTR=NUM_FTR"})) {
    // dsPrincipal: the steps follow the current process.
    qryTramites.SetMasterSource(&qryPrincipal, "ID_CVX", "ID_CVX_FTR");
}

// Each key that has a value sets a macro and its parameter and adds a phrase to FFiltro, the
// filter description. Since the phrases are appended, a second call on the same object would
// repeat them.
void TServiceProcessoPendenciaAssinatura::AplicarChaves() {
    if (RequestParams::HasValue(FQueryParams, "id_usr")) {
        const std::string& value = FQueryParams.at("id_usr");
        // The number is read before anything is changed, so a bad id_usr leaves the queries and
        // FFiltro as they were.
        const std::int32_t user = IntegerOrFail(value);
        for (db::Query* query : {&qryPrincipal, &qryTramites}) {
            // The macro must be set before the parameter is looked up, because :id_usr_utr appears
            // in the statement only through the macro's text.
            query->MacroByName("filtro_usuario").SetValue(kFiltroUsuario);
            query->ParamByName("id_usr_utr").SetAsInteger(user);
        }
        // The separator is added only after earlier text: users 7 and unit 3 give "Código do
        // usuário igual à 7, Código do organograma igual à 3".
        if (!RequestParams::Trim(FFiltro).empty()) FFiltro += ", ";
        FFiltro += "Código do usuário igual à " + value;
    }
    if (RequestParams::HasValue(FQueryParams, "organograma")) {
        const std::string& value = FQueryParams.at("organograma");
        const std::int32_t unit = IntegerOrFail(value);
        // Only the process query has this macro, so the unit selects processes and leaves the
        // steps beneath them as they are.
        qryPrincipal.MacroByName("filtro_organograma").SetValue(kFiltroOrganograma);
        qryPrincipal.ParamByName("id_org_ous").SetAsInteger(unit);
        if (!RequestParams::Trim(FFiltro).empty()) FFiltro += ", ";
        FFiltro += "Código do organograma igual à " + value;
    }
}

void TServiceProcessoPendenciaAssinatura::BeforePrepareReport(report::Report& AReport) {
    TProviderConnection::BeforePrepareReport(AReport);
    AplicarChaves();
}

std::string TServiceProcessoPendenciaAssinatura::EscapeHtml(std::string_view AText) {
    return corvexa::XmlEscaped(AText, corvexa::kHtmlText);
}

namespace {

// Counts code points rather than bytes, so "ção" is 3 although it takes 5 bytes in UTF-8.
// NextCodePoint moves the position forward.
std::size_t CountCharacters(std::string_view AText) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < AText.size(); ++count) corvexa::NextCodePoint(AText, at);
    return count;
}

// The escaped text cut to at most `AMaxCharacters` characters, the last of
// them an ellipsis; never inside an entity (every "&" of an escaped text
// begins one) nor inside a character's bytes.
std::string CutEscaped(const std::string& AEscaped, std::size_t AMaxCharacters) {
    // With no room at all, not even the ellipsis is written.
    if (AMaxCharacters == 0) return {};
    std::size_t end = 0;
    // Stops one character short of the limit to leave room for the ellipsis: with a limit of 5,
    // "Relatorio" becomes "Rela…".
    for (std::size_t kept = 0; kept + 1 < AMaxCharacters && end < AEscaped.size(); ++kept)
        corvexa::NextCodePoint(AEscaped, end);
    // Looks back for the last "&" in the kept part. If its ";" lies beyond the cut, the whole
    // entity goes: "A&lt;B" with a limit of 5 is first kept as "A&lt", then reduced to "A…".
    const std::size_t entity = AEscaped.rfind('&', end == 0 ? 0 : end - 1);
    if (entity != std::string::npos && entity < end && AEscaped.find(';', entity) >= end) end = entity;
    return AEscaped.substr(0, end) + "\u2026";
}

// Shortens the longest values first, each to the same number of characters,
// until all of them together take at most `ABudget`: short values (a number,
// a year) stay whole while a long file name gives way.
void FitValues(std::vector<std::string>& AValues, std::size_t ABudget) {
    std::vector<std::size_t> lengths;
    std::size_t total = 0;
    for (const std::string& value : AValues) total += lengths.emplace_back(CountCharacters(value));
    // Values that already fit are left untouched, which also guarantees below that some value is
    // longer than the cap.
    if (total <= ABudget) return;
    // The total length if no value exceeded the cap. It never falls as the cap grows, which the
    // search below depends on.
    auto takenWithCap = [&lengths](std::size_t cap) {
        std::size_t taken = 0;
        for (std::size_t length : lengths) taken += std::min(length, cap);
        return taken;
    };
    // Builds the cap from halving powers of two, keeping each step that still fits. Lengths 10, 4
    // and 60 with a budget of 40 give a cap of 26: the first two stay whole and the third is cut.
    std::size_t cap = 0;  // the largest cap that fits
    for (std::size_t step = std::size_t{1} << 20; step > 0; step /= 2)
        if (takenWithCap(cap + step) <= ABudget) cap += step;
    // CutEscaped adds an ellipsis even to a text that needs no cut, so it is called only for
    // values above the cap.
    for (std::size_t i = 0; i < AValues.size(); ++i)
        if (lengths[i] > cap) AValues[i] = CutEscaped(AValues[i], cap);
}

}  // namespace

// Only the six values are escaped and shortened; the surrounding sentence and its bold tags are
// written as they are.
std::string TServiceProcessoPendenciaAssinatura::TextoNotificacao(std::string_view ANomeUnidade,
                                                                 std::string_view AArquivo, std::string_view ANumero,
                                                                 std::string_view AAno, std::string_view AAssunto,
                                                                 std::string_view ATipo) {
    std::vector<std::string> values;
    // The order here fixes the indexes that compose uses: unit, file, number, year, subject, type.
    for (std::string_view value : {ANomeUnidade, AArquivo, ANumero, AAno, AAssunto, ATipo})
        values.push_back(EscapeHtml(value));
    auto compose = [](const std::vector<std::string>& v) {
        return "<b>" + v[0] + "</b> solicitou sua assinatura no arquivo <b>" + v[1] + "</b> do processo <b>" + v[2] +
               "/" + v[3] + " - " + v[4] + " - " + v[5] + "</b>";
    };
    // Escaping may make a value several times longer (a "<" takes four
    // characters): the values are shortened after escaping so that the text
    // fits its column, since one text too long would fail the whole run.
    const std::size_t fixed = CountCharacters(compose(std::vector<std::string>(values.size())));
    // The comparison prevents the unsigned subtraction from wrapping to a huge budget; a budget of
    // 0 would empty every value.
    FitValues(values, kDescricaoNotificacaoSize > fixed ? kDescricaoNotificacaoSize - fixed : 0);
    return compose(values);
}

// Adds one array row to AStatement per step with an addressed user and returns how many were
// added. It does not execute the statement. A user with two open requests gets two rows.
std::size_t TServiceProcessoPendenciaAssinatura::PrepararNotificacoes(db::Query& AStatement) {
    AplicarChaves();
    // The process query takes the request's filters, with BeforeSortParams called back during the
    // handling, before it is opened.
    ParamsHandler().Query(qryPrincipal).QueryParams(FQueryParams).HandlerParams(
        [this](TQueryParams& params, db::Query& query) { BeforeSortParams(params, query); });
    qryPrincipal.Open();
    qryTramites.Open();

    std::size_t added = 0;
    for (qryPrincipal.First(); !qryPrincipal.Eof(); qryPrincipal.Next()) {
        // The steps are rewound for each process, since the master link shows only those of the
        // current one.
        for (qryTramites.First(); !qryTramites.Eof(); qryTramites.Next()) {
            const db::Field& recipient = qryTramites.FieldByName("ID_USR_UTR");
            // A request addressed to a unit without a user has nobody to notify.
            if (recipient.IsNull()) continue;
            // The row is created only after the null test, so no row is left without its values.
            // The returned index is where both parameters are written.
            const std::size_t row = TDataSetUtils::IncArraySize(AStatement, 1);
            AStatement.ParamByName("id_usr_ntu").SetValue(row, db::Value{recipient.AsInteger()});
            AStatement.ParamByName("descricao_ntu")
                .SetValue(row, db::Value{TextoNotificacao(
                                   qryTramites.FieldByName("NOME_UTR").AsString(),
                                   qryTramites.FieldByName("ARQUIVO_FTA").AsString(),
                                   qryPrincipal.FieldByName("NUMERO_CVX").AsString(),
                                   qryPrincipal.FieldByName("ANO_CVX").AsString(),
                                   qryPrincipal.FieldByName("DESCRICAO_ASS").AsString(),
                                   qryPrincipal.FieldByName("NOME_TFX").AsString())});
            ++added;
        }
    }
    return added;
}

// Rows are collected first and written afterwards, so a key that is not an integer fails before
// anything is stored.
void TServiceProcessoPendenciaAssinatura::NotificarPendenciasAssinaturas() {
    std::unique_ptr<db::Query> statement = TDataSetFactory::GetInstance(&Connection)->NewDMLQuery(kNotificacaoSQL);
    PrepararNotificacoes(*statement);
    // One execution over every row, in one transaction.
    TDataSetUtils::ExecutarArrayDML(*statement, "Não foi possível gravar as notificações de pendências de assinatura.");
}
