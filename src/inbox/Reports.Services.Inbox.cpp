/*
 * Sets up the two inbox queries, their fields and the report data sets, then fills the main query
 * through the inbox search. The constructor also links the requirements to the current process and
 * picks the caller's token, which FindAll later passes on with the user and the request's
 * parameters. One table of fields drives both the main query's definitions and its report aliases,
 * so a column added there reaches both. FindAll leaves the main query open and the filter text
 * stored for whoever renders the result.
 */
#include "inbox/Reports.Services.Inbox.h"

#include "inbox/Controle.Corvexa.Commons.Inbox.Find.h"
#include "platform/base/JsonText.h"
#include "platform/base/WholeNumber.h"
#include "platform/http/JsonWebToken.h"
#include "reports/Reports.Layouts.h"

namespace {

// The list's text before the inbox search replaces it; it is what the SQL-text
// answer reports for the query.
const char* const kPrincipalDesignSQL =
    "select cvx.id_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.datatramite_cvx, cvx.temanexo_cvx,\n"
    "       cvx.qtdtramite_cvx, cvx.id_orc_cvx, cvx.id_ass_cvx, cvx.id_arq_cvx, cvx.login_inc_cvx, cvx.dta_inc_cvx,\n"
    "       cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.codigo_acesso_cvx, ass.descricao_ass, tfx.nome_tfx, cvx.titulo_cvx,\n"
    "       cvx.avaliacao_cvx, cvx.arquivado_cvx, cvx.id_mot_cvx, mot.descricao_mot, cvx.id_enr_cvx, ass.tipocontrole_ass,\n"
    "       cvx.codigo_acesso_curto_cvx, cvx.bloqueado_cvx, frl.dataprazo_fru as prazo_tramite, orc.descricao_orc,\n"
    "       mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,\n"
    "       rem.nome_utr as remetente,\n"
    "       (select list(c.nome_utr, ',')\n"
    "          from doc_corvexa_tramitacao a\n"
    "         inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr\n"
    "         left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1\n"
    "         where a.id_ftr_fto = (select first 1 d.id_ftr\n"
    "                                 from doc_corvexa_tramite d\n"
    "                                where d.id_cvx_ftr = cvx.id_cvx\n"
    "                                  and d.tipo_ftr not in (7, 8, 18)\n"
    "                                order by d.id_ftr desc)) as destinatario,\n"
    "       (select first 1 tre.id_tre\n"
    "          from doc_tramite_requisito tre\n"
    "         inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre\n"
    "         where id_cvx_ftr = cvx.id_cvx\n"
    "           and tre.tiporequisito_tre = 1) as id_tre\n"
    "  from doc_corvexa cvx\n"
    " !assunto\n"
    " inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
    " inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass\n"
    " inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx\n"
    " left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx\n"
    " left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx\n"
    " left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1\n"
    " left join(select distinct fro.id_cvx_fro, fru.dataprazo_fru\n"
    "             from doc_corvexa_roteirolog frl\n"
    "            inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl\n"
    "            inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru\n"
    "            where fro.status_fro = 1\n"
    "              and frl.datadespacho_frl is null\n"
    "              and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx\n"
    " where cvx.id_cvx is not null   \n"
    " !filters\n"
    " !sort";

// One row of a field table. The size is given for String fields and is 0 for the other types; the
// name also serves as the key for later lookups such as FieldByName.
struct FieldSpec {
    const char* name;
    db::FieldType type;
    int size;
    const char* label;   // nullptr: hidden in the workbook
    bool required;
};

// The fields of the list in their order; only these are read from the statement.
const FieldSpec kPrincipalFields[] = {
    {"ID_CVX", db::FieldType::LargeInt, 0, "Id", true},
    {"ID_ARQ_CVX", db::FieldType::LargeInt, 0, nullptr, false},
    {"NUMERO_CVX", db::FieldType::Integer, 0, "Número", false},
    {"ANO_CVX", db::FieldType::Integer, 0, "Ano", false},
    {"SIGILOSO_CVX", db::FieldType::String, 1, "Sigiloso", true},
    {"STATUS_CVX", db::FieldType::SmallInt, 0, nullptr, true},
    {"DATATRAMITE_CVX", db::FieldType::DateTime, 0, nullptr, false},
    {"TEMANEXO_CVX", db::FieldType::String, 1, "Tem Anexo", false},
    {"QTDTRAMITE_CVX", db::FieldType::Integer, 0, "Qtde. Trâmites", false},
    {"NOME_TFX", db::FieldType::String, 100, "Tipo do Processo", false},
    {"DESCRICAO_ASS", db::FieldType::String, 100, "Assunto", false},
    {"TITULO_CVX", db::FieldType::String, 512, "Título", false},
    {"CODIGO_ACESSO_CVX", db::FieldType::String, 20, "Código Acesso", false},
    {"ARQUIVADO_CVX", db::FieldType::String, 1, "Arquivado", false},
    {"AVALIACAO_CVX", db::FieldType::SmallInt, 0, "Avaliação", false},
    {"ID_MOT_CVX", db::FieldType::Integer, 0, nullptr, false},
    {"DESCRICAO_MOT", db::FieldType::String, 100, nullptr, false},
    {"ID_ENR_CVX", db::FieldType::LargeInt, 0, nullptr, false},
    {"DTA_INC_CVX", db::FieldType::DateTime, 0, "Data Abertura", false},
    {"ID_ORC_CVX", db::FieldType::Integer, 0, nullptr, false},
    {"DESCRICAO_ORC", db::FieldType::String, 100, nullptr, false},
    {"REMETENTE", db::FieldType::String, 255, "Remetente", false},
    {"DESTINATARIO", db::FieldType::Memo, 0, "Destinatário Atual", false},
    {"PRAZO_TRAMITE", db::FieldType::DateTime, 0, "Prazo", false},
    {"ID_TRE", db::FieldType::LargeInt, 0, nullptr, false},
    {"TIPO_MOT", db::FieldType::SmallInt, 0, nullptr, false},
    {"TIPO_DST", db::FieldType::Integer, 0, nullptr, false},
    {"DESCRICAO_DST", db::FieldType::String, 100, nullptr, false},
    {"CSS_ICONE_DST", db::FieldType::String, 100, nullptr, false},
    {"COR_DST", db::FieldType::String, 10, nullptr, false},
    {"COR_FONTE_DST", db::FieldType::String, 10, nullptr, false},
    {"ID_ASS_CVX", db::FieldType::Integer, 0, nullptr, true},
    {"LOGIN_INC_CVX", db::FieldType::String, 30, nullptr, false},
    {"LOGIN_ALT_CVX", db::FieldType::String, 30, nullptr, false},
    {"DTA_ALT_CVX", db::FieldType::DateTime, 0, nullptr, false},
    {"TIPOCONTROLE_ASS", db::FieldType::SmallInt, 0, nullptr, false},
    {"CODIGO_ACESSO_CURTO_CVX", db::FieldType::String, 6, nullptr, false},
    {"BLOQUEADO_CVX", db::FieldType::String, 1, "Bloqueado", false},
};

// Covers the five columns selected by kRequisitosSQL. ID_CVX_FTR has to stay even if it is not
// printed, because the constructor uses it as the index field that ties a requirement to its
// process.
const FieldSpec kRequisitosFields[] = {
    {"ID_RER", db::FieldType::Integer, 0, nullptr, true},
    {"ID_CVX_FTR", db::FieldType::LargeInt, 0, nullptr, false},
    {"DESCRICAO_TRE", db::FieldType::String, 512, nullptr, false},
    {"JUSTIFICATIVA_RER", db::FieldType::Memo, 0, nullptr, false},
    {"RESPOSTA_RER", db::FieldType::Memo, 0, nullptr, false},
};

// Walks the table up to, but not including, last. With hideUnlabelled set, ID_ARQ_CVX, which has
// no label, becomes invisible, while NUMERO_CVX is shown as "Número". Without it, a missing label
// leaves the field's visibility alone, which is how the requirements table is defined.
void DefineFields(db::Query& query, const FieldSpec* first, const FieldSpec* last, bool hideUnlabelled) {
    for (const FieldSpec* spec = first; spec != last; ++spec) {
        db::Field& field = query.AddField({spec->name, spec->type, spec->size, 0, spec->required});
        if (spec->label) field.SetDisplayLabel(spec->label);
        if (hideUnlabelled && !spec->label) field.SetVisible(false);
    }
}

// Every field of the list under its own name.
std::vector<std::string> PrincipalAliases() {
    std::vector<std::string> aliases;
    // Gives "ID_CVX=ID_CVX" and so on for the whole table. The aliases of the requirements are
    // written out by hand in the constructor, so a change to that table has to be repeated there.
    for (const FieldSpec& spec : kPrincipalFields) aliases.push_back(std::string(spec.name) + "=" + spec.name);
    return aliases;
}

// A missing entry and a text that is no whole number both give 0: "42" becomes 42, "abc" becomes
// 0. For the user id this matters, as the inbox search lists nothing for user 0.
template <class Int>
Int CustomDataWhole(const web::TUser& user, const char* name) {
    auto it = user.CustomData.find(name);
    if (it == user.CustomData.end()) return 0;
    return corvexa::ReadWholeNumber<Int>(it->second).value_or(0);
}

// The access key of the logged-in "_token" cookie; "" for any other form.
std::string CookieAccessKey(const std::string& value) {
    const http::jwt::TokenCookie cookie = http::jwt::ReadTokenCookie(value);
    // The pointer is tested before the type is read, since it may be null. An access_key holding a
    // number or an object counts as missing, because only a string can serve as the key.
    const corvexa::JsonValue* access = cookie.Member("access_key");
    return access && access->type == corvexa::JsonValue::Type::String ? access->text : std::string();
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order written here.
// Both queries are declared ahead of the data sets that take them by reference; moving a data set
// above its query would pass on a reference not yet bound.
TServiceInbox::TServiceInbox(web::WebContext& AContext)
    : TProviderConnection(AContext),
      qryPrincipal(AddQuery("qryPrincipal", kPrincipalDesignSQL)),
      qryRequisitos(AddQuery("qryRequisitos", kRequisitosSQL)),
      dbPrincipal(AddReportDataSet("dbPrincipal", "Principal", qryPrincipal, PrincipalAliases())),
      frxReport(AddReport("frxReport", BuiltInLayout("Inbox.fr3"))),
      dbRequisitos(AddReportDataSet("dbRequisitos", "Requisitos", qryRequisitos,
                                    {"ID_RER=ID_RER", "ID_CVX_FTR=ID_CVX_FTR", "DESCRICAO_TRE=DESCRICAO_TRE",
                                     "RESPOSTA_RER=RESPOSTA_RER", "JUSTIFICATIVA_RER=JUSTIFICATIVA_RER"})) {
    DefineFields(qryPrincipal, std::begin(kPrincipalFields), std::end(kPrincipalFields), true);
    // The field is looked up by name, so this has to follow the DefineFields call that creates it.
    qryPrincipal.FieldByName("DTA_INC_CVX").SetDisplayFormat("dd/mm/yyyy hh:mm");
    DefineFields(qryRequisitos, std::begin(kRequisitosFields), std::end(kRequisitosFields), false);
    // Pairs each process with its own requirements: ID_CVX on the master side, the :id_cvx
    // parameter in kRequisitosSQL and ID_CVX_FTR on the detail side all carry the same process id.
    // Renaming one of them means adjusting the others.
    qryRequisitos.SetMasterSource(&qryPrincipal, "ID_CVX");
    qryRequisitos.SetIndexFieldNames("ID_CVX_FTR");

    // The file-storage search runs with the caller's own token.
    const web::Request& request = AContext.GetRequest();
    // The Authorization header comes first and is kept with its scheme. The cookie is read only
    // when the header is missing or blank.
    FBearerToken = RequestParams::Trim(request.Header("Authorization"));
    if (FBearerToken.empty()) {
        const std::string access = CookieAccessKey(request.Cookie(http::jwt::kTokenCookieName));
        // The cookie holds the bare key, so the scheme is put in front: "abc" becomes "Bearer
        // abc". Trimming only decides whether there is a key at all; the key itself goes in as
        // read. A blank one leaves the token empty instead of a scheme with nothing behind it.
        if (!RequestParams::Trim(access).empty()) FBearerToken = "Bearer " + access;
    }
}

// Read from FLoggedUser at each call and not stored, so the search gets the user set there at the
// time FindAll runs.
std::int64_t TServiceInbox::UserId() const { return CustomDataWhole<std::int64_t>(FLoggedUser, "sub"); }

int TServiceInbox::UserType() const { return CustomDataWhole<int>(FLoggedUser, "type"); }

void TServiceInbox::FindAll() {
    TFindInbox find(&Connection);
    // The parameters and the query are passed by reference and belong to this service, so they
    // outlive the search object. FQueryParams can come back changed, as the search may remove the
    // subject entry from "fields"; code running after this call sees the shortened value.
    find.SetParams(FQueryParams)
        .SetQueryFind(qryPrincipal)
        .SetIdUser(UserId())
        .SetTypeUser(UserType())
        .SetParamsHandler(ParamsHandler())
        .SetToken(FBearerToken);
    // Everything the search needs is set before this call, which builds, binds and opens the
    // statement in one go; a setter called later would not affect the rows.
    find.OpenQuery();
    // Filtro returns a reference into the local search object, so the text is taken over here,
    // before that object goes away at the end of the method. It is read after OpenQuery because
    // the description is built along with the filters.
    FFiltro = find.Filtro();
    // The rows are already narrowed by the request's keys, so the report pipeline is told not to
    // apply them again. The flag changes only after a successful search; if OpenQuery throws, it
    // keeps its former value.
    FHanlderParams = false;
}
