/*
 * Turns the key/value parameters of a request into the inbox SQL statement, runs it and renders
 * the rows as JSON. The setters hand in the queries, the parameters and the handler, which are
 * kept by address and must outlive the search. FindAll calls OpenQuery, which applies the file
 * search, the key conditions, the subject, the generic filters and the paging in that order before
 * it opens the list query and the optional count query. Along the way FFiltro gathers a readable
 * description of the filters, and FArquivos keeps the files found, which FindAll uses again to
 * list each row's attachments.
 */
#include "inbox/Controle.Corvexa.Commons.Inbox.Find.h"

#include <cstdio>

#include "framework/DataSet.Factory.h"
#include "platform/base/JsonText.h"
#include "platform/base/Regional.h"
#include "platform/base/WholeNumber.h"
#include "platform/db/Json.h"
#include "platform/http/RestClient.h"
#include "settings/Base.URL.h"

// The aliases are a contract with the conditions below, which refer to cvx, frl, enr, bai and log
// from outside. The words with "!" are macros filled in later; the where clause starts with a
// condition so that each added one can begin with "and". The recipients come from the newest step
// whose type is not 7, 8 or 18, and an anonymous opener is shown as ANÔNIMO both as sender and
// among the recipients.
const char* const TFindInbox::kInboxSQL = R"SQL(select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort)SQL";

namespace {

// Conditions of the inbox keys, in the order they are applied.
const char* const kOcrSQL = R"SQL(and exists (select 1 from doc_corvexa_tramite t where t.id_cvx_ftr = cvx.id_cvx and t.id_arq_ftr in ()SQL";

// One acknowledged step is enough to make the whole process count as read for the user. This is
// the exact opposite of kReadSQL, so sending both keys as true yields no rows.
const char* const kUnreadSQL = R"SQL(and not exists(select 1
         from doc_corvexa_tramite a
        inner join doc_cientificou_tramite b on b.id_ftr_ctr = a.id_ftr
        where b.id_usr_ctr = :usuario
          and b.qtd_ctr > 0
          and a.id_cvx_ftr = cvx.id_cvx))SQL";

const char* const kReadSQL = R"SQL(and exists(select 1
         from doc_corvexa_tramite a
        inner join doc_cientificou_tramite b on b.id_ftr_ctr = a.id_ftr
        where b.id_usr_ctr = :usuario
          and b.qtd_ctr > 0
          and a.id_cvx_ftr = cvx.id_cvx))SQL";

const char* const kFavoriteSQL = R"SQL(and exists(select 1
             from doc_corvexa_favorito f
            where f.id_cvx_fif = cvx.id_cvx
              and f.id_usr_fif = :usuario))SQL";

// The cast drops the time of day, so a deadline at 17:00 still equals the plain date that is
// bound.
const char* const kDeadlineSQL = R"SQL(and exists(select 1
             from doc_corvexa_roteiro
            where id_cvx_fro = id_cvx
              and cast(dataprazo_fro as date) = :deadline))SQL";

// The name from the linked table wins, and the one typed into the address is used when there is
// none. Without either the comparison is null and the process drops out.
const char* const kBairroSQL = R"SQL(and lower(coalesce(bai.nome_bai, enr.nome_bai_enr)) like lower(:nome_bai))SQL";

const char* const kLogradouroSQL = R"SQL(and lower(coalesce(log.nome_log, enr.nome_log_enr)) like lower(:nome_log))SQL";

// A process without a pending deadline counts as 0 days late, one due three days ago as 3, and one
// still ahead as negative. Hence days_busy 3 finds the second, while 0 also lets the first
// through.
const char* const kDaysBusySQL = R"SQL(and datediff(day from coalesce(frl.dataprazo_fru, current_timestamp) to current_timestamp) >= :days_busy)SQL";

// Sender and recipient are tested on the same movement row. Joining kFromSQL and kToSQL with "and"
// would also accept a process in which the two never met in one movement. The left joins let a
// unit match either through its user's person or through its organisation unit.
const char* const kToFromSQL = R"SQL(and exists(select 1
             from doc_corvexa_tramite ft
            inner join doc_corvexa_tramitacao fo on fo.id_ftr_fto = ft.id_ftr
            inner join doc_unidade_tramitacao utde on utde.id_utr = fo.id_utrde_fto
            inner join doc_unidade_tramitacao utpara on utpara.id_utr = fo.id_utrpara_fto
            left join aut_usuario usde on usde.id_usr = utde.id_usr_utr
            left join aut_usuario uspara on uspara.id_usr = utpara.id_usr_utr
            left join doc_pessoa pede on pede.id_pes = usde.id_pes_usr
            left join doc_pessoa pepara on pepara.id_pes = uspara.id_pes_usr
            left join doc_organograma orde on orde.id_org = utde.id_org_utr
            left join doc_organograma orpara on orpara.id_org = utpara.id_org_utr
            where ft.id_cvx_ftr = cvx.id_cvx
              and (pede.nome_pes like :from or orde.nome_org like :from)
              and (pepara.nome_pes like :to or orpara.nome_org like :to)
              and ft.tipo_ftr not in (7, 8)
              %s))SQL";

const char* const kFromSQL = R"SQL(and exists(select 1
             from doc_corvexa_remetentes fr
            inner join doc_unidade_tramitacao ut on ut.id_utr = fr.id_utr_fre
            left join aut_usuario us on us.id_usr = ut.id_usr_utr
            left join doc_pessoa pe on pe.id_pes = us.id_pes_usr
            left join doc_organograma o on o.id_org = ut.id_org_utr
            where fr.id_cvx_fre = cvx.id_cvx
              and (pe.nome_pes like :from or o.nome_org like :from)
              %s))SQL";

// There is no "%s" here, so the restriction to the opening unit does not touch a search by
// recipient alone.
const char* const kToSQL = R"SQL(and exists(select 1
             from doc_corvexa_destinatarios fd
            inner join doc_unidade_tramitacao ut on ut.id_utr = fd.id_utr_fde
            left join aut_usuario us on us.id_usr = ut.id_usr_utr
            left join doc_pessoa pe on pe.id_pes = us.id_pes_usr
            left join doc_organograma o on o.id_org = ut.id_org_utr
            where fd.id_cvx_fde = cvx.id_cvx
              and (pe.nome_pes like :to or o.nome_org like :to)))SQL";

const char* const kContentSQL = R"SQL(and exists(select 1
             from doc_corvexa_tramite t
            where t.id_cvx_ftr = cvx.id_cvx
              and t.texto_ftr like :content))SQL";

// A process matches if it carries at least one of the listed bookmarks. !bookmark is replaced in
// the text before the condition is added to a query, so it does not work as a query macro.
const char* const kBookmarkSQL = R"SQL(and exists(select 1
             from doc_corvexa_marcador m
            where m.id_cvx_dfm = cvx.id_cvx
              and m.id_mar_dfm in (!bookmark)))SQL";

// The value is compared with the person behind the user, not with the user's own id.
const char* const kInterestedSQL = R"SQL(and exists(select 1
             from doc_corvexa_interessado fin
            inner join doc_corvexa_tramite ftr on ftr.id_ftr = fin.id_ftr_fin
            inner join aut_usuario a on a.id_usr = fin.id_usr_fin
            where ftr.id_cvx_ftr = cvx.id_cvx
              and a.id_pes_usr = :interested))SQL";

const char* const kFolderSQL = R"SQL(and exists(select 1
             from doc_pastas pas
            inner join doc_caixas cai on cai.id_pas_cai = pas.id_pas
            inner join doc_corvexa_tramite ftr on ftr.id_ftr = cai.id_ftr_cai and ftr.id_cvx_ftr = cvx.id_cvx
            where pas.id_pas = :pasta))SQL";

// Inner joins are enough here, unlike in kToSQL: the document belongs to a person, so a unit
// without a user cannot match anyway.
const char* const kDocumentRecipientSQL = R"SQL(and exists(select 1
             from doc_corvexa_destinatarios fd
            inner join doc_unidade_tramitacao ut on ut.id_utr = fd.id_utr_fde
            inner join aut_usuario us on us.id_usr = ut.id_usr_utr
            inner join doc_pessoa pe on pe.id_pes = us.id_pes_usr
            where fd.id_cvx_fde = cvx.id_cvx
              and pe.documento_pes = :documento_destinatario))SQL";

const char* const kDocumentSenderSQL = R"SQL(and exists(select 1
             from doc_corvexa_remetentes fr
            inner join doc_unidade_tramitacao ut on ut.id_utr = fr.id_utr_fre
            inner join aut_usuario us on us.id_usr = ut.id_usr_utr
            inner join doc_pessoa pe on pe.id_pes = us.id_pes_usr
            where fr.id_cvx_fre = cvx.id_cvx
              and pe.documento_pes = :documento_remetente
              %s))SQL";

// Looks at every step of the process, so a status that an earlier step carries matches too, not
// just the latest one.
const char* const kStatusTramiteSQL = R"SQL(and exists(select 1
             from doc_corvexa_tramite a
            where a.id_cvx_ftr = cvx.id_cvx
              and a.id_dst_ftr = :status_tramite))SQL";

// Only the step numbered 1 is examined, and the sector is that of the user who sent it.
const char* const kIdSetorSQL = R"SQL(and exists(select 1
             from doc_corvexa_tramite a
            inner join doc_corvexa_tramitacao b on b.id_ftr_fto = a.id_ftr
            inner join doc_unidade_tramitacao c on c.id_utr = b.id_utrde_fto
            inner join aut_usuario d on d.id_usr = c.id_usr_utr
            where a.id_cvx_ftr = cvx.id_cvx
              and a.num_ftr = 1
              and d.id_orgsetor_usr = :id_setor))SQL";

// A folder counts as the user's own if its unit is the user's or belongs to an organisation unit
// the user is assigned to. The inner pas hides the outer one, so the subselect does not depend on
// the row being tested.
const char* const kMyFoldersSQL = R"SQL(and exists(select 1
             from doc_pastas pas
            inner join doc_caixas cai on cai.id_pas_cai = pas.id_pas
            inner join doc_corvexa_tramite ftr on ftr.id_ftr = cai.id_ftr_cai and ftr.id_cvx_ftr = cvx.id_cvx
            where pas.id_pas in (select pas.id_pas
                                   from doc_pastas pas
                                  inner join doc_unidade_tramitacao utr on pas.id_utr_pas = utr.id_utr
                                  where utr.id_usr_utr = :usuario or (utr.id_org_utr in (select a.id_org
                                                                                           from doc_organograma a
                                                                                          inner join doc_organograma_usuario b on a.id_org = b.id_org_ous
                                                                                          where b.id_usr_ous = :usuario)))))SQL";

// Takes the place of !assunto, among the joins and not in the where clause: a process stays only
// if its subject is among the rows the procedure returns for :id_ass.
const char* const kAssuntoSQL = R"SQL(inner join prc_assuntos_listafilho(:id_ass) asf on asf.id_ass = cvx.id_ass_cvx)SQL";

// Left open after "in (" on purpose; FindAll adds the ids and the closing parenthesis.
const char* const kAttachmentsSQL = R"SQL(select id_arq_ftr from doc_corvexa_tramite where id_cvx_ftr = :id_cvx_ftr and id_arq_ftr in ()SQL";

using RequestParams::Lower;
using RequestParams::Trim;

// A whole number written in decimal, blanks around it allowed.
template <class Int>
bool ParseWhole(std::string_view text, Int& out) {
    const std::optional<Int> read =
        corvexa::ReadWholeNumber<Int>(text, {.blanks = corvexa::Blanks::Controls, .plus = true});
    // out keeps its old value when the text is no number, which lets callers tell failure from a
    // real 0.
    if (read) out = *read;
    return read.has_value();
}

// The strict form of ParseWhole, for keys where a wrong value has to stop the search. The message
// names both value and key.
template <class Int>
Int ToWhole(const std::string& key, const std::string& value) {
    Int result{};
    if (!ParseWhole(value, result)) throw EFindInbox("'" + value + "' is not a valid integer value (" + key + ")");
    return result;
}

// The regional short date: "dd/mm/yyyy" (one-digit day and month allowed).
db::Date ToDate(const std::string& key, const std::string& value) {
    int day = 0, month = 0, year = 0, used = 0;
    const std::string text = Trim(value);
    // %n stores how many characters were read and does not count towards the 3. Comparing it with
    // the length refuses trailing text: "01/02/2024x" reads 10 of 11 characters and fails.
    if (std::sscanf(text.c_str(), "%2d/%2d/%4d%n", &day, &month, &year, &used) != 3 ||
        static_cast<std::size_t>(used) != text.size() || month < 1 || month > 12 || day < 1 || year < 1) {
        throw EFindInbox("'" + value + "' is not a valid date (" + key + ")");
    }
    // Needs the month already checked to be 1 to 12. It turns away dates such as 31/04/2024 or
    // 29/02/2023.
    if (day > corvexa::regional::DaysInMonth(year, month)) throw EFindInbox("'" + value + "' is not a valid date (" + key + ")");
    return db::Date{year, month, day};
}

std::string DateText(const db::Date& date) {
    return corvexa::regional::DayMonthYearText(date.day, date.month, date.year);
}

// "1, 2,3" -> "1,2,3"; anything but whole numbers separated by "," is refused.
std::string BookmarkList(const std::string& value) {
    std::string list;
    for (const std::string& piece : RequestParams::Split(value, ',')) {
        std::int64_t id = 0;
        if (!ParseWhole(piece, id))
            throw EFindInbox("bookmark: '" + value + "' is not a list of whole numbers separated by \",\"");
        if (!list.empty()) list += ",";
        // The list is written from the parsed number and not copied from the piece, because it
        // goes into the statement text, where no parameter protects it.
        list += std::to_string(id);
    }
    return list;
}

// Text without the placeholder comes back unchanged, so ApplyKeys can pass every condition through
// here whether or not it has a "%s".
std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// The percent signs go into the bound value and not into the SQL. An empty value becomes "%%",
// which matches any text but not null.
std::string Like(const std::string& value) { return "%" + value + "%"; }

// How a key's value reaches its condition.
enum class Binding {
    User,      // a flag ("true"): the logged user's id as :usuario
    Text,      // the value as it came
    Contains,  // the value between "%"s, for "like"
    Whole,     // a 32-bit whole number
    Date,      // a "dd/mm/yyyy" date
    IdList,    // whole numbers written into the statement in place of !bookmark
};

// One inbox key: its condition, how its value is bound, and the words it
// adds to the filter description (phrase + value + phraseEnd; a flag's phrase
// stands alone).
struct KeyCondition {
    const char* key;
    const char* sql;
    Binding binding;
    // Written without the colon, and left empty for IdList, which binds nothing.
    const char* param;
    const char* phrase;
    const char* phraseEnd = "";
    const char* openingUnitOnly = "";  // replaces "%s" when only the opening unit counts
};

// The keys applied before the sender and recipient, in order.
const KeyCondition kKeysBeforeSenders[] = {
    {"unread", kUnreadSQL, Binding::User, "usuario", "corvexas não lidos"},
    {"read", kReadSQL, Binding::User, "usuario", "corvexas lidos"},
    {"favorite", kFavoriteSQL, Binding::User, "usuario", "favoritos"},
    {"deadline", kDeadlineSQL, Binding::Date, "deadline", "data fim igual à "},
    {"bairro", kBairroSQL, Binding::Contains, "nome_bai", "nome do bairro igual à "},
    {"logradouro", kLogradouroSQL, Binding::Contains, "nome_log", "nome do logradouro igual à "},
    {"days_busy", kDaysBusySQL, Binding::Whole, "days_busy", "dias em atraso maior ou igual à "},
};

// The keys applied after the sender and recipient, in order.
const KeyCondition kKeysAfterSenders[] = {
    {"content", kContentSQL, Binding::Contains, "content", "conteúdo tenha \"", "\""},
    {"bookmark", kBookmarkSQL, Binding::IdList, "", "marcador igual à "},
    {"interested", kInterestedSQL, Binding::Text, "interested", "interessado igual à "},
    {"folder", kFolderSQL, Binding::Whole, "pasta", "pasta igual à "},
    // Each document its own parameter: both keys together narrow to the
    // processes whose recipient and sender are the two persons given.
    {"document_recipient", kDocumentRecipientSQL, Binding::Text, "documento_destinatario",
     "cpf/cnpj destinatário igual à "},
    {"document_sender", kDocumentSenderSQL, Binding::Text, "documento_remetente", "cpf/cnpj remetente igual à ", "",
     "and fr.id_utr_fre = cvx.id_utrde_cvx"},
    {"status_tramite", kStatusTramiteSQL, Binding::Text, "status_tramite", "status do trâmite igual à "},
    {"id_setor", kIdSetorSQL, Binding::Text, "id_setor", "id do setor igual à "},
};

}  // namespace

// The connection serves the attachment queries of FindAll; the list and count queries come in
// through their setters.
TFindInbox::TFindInbox(db::Connection* AConnection) : FConnection(AConnection) {}

// The map is not just read: ApplySubject removes the subject entry from its "fields" value, and
// the caller sees that change.
TFindInbox& TFindInbox::SetParams(TQueryParams& AParams) {
    FParams = &AParams;
    return *this;
}

// Required. OpenQuery closes this query and replaces its SQL, so whatever text it had is lost.
TFindInbox& TFindInbox::SetQueryFind(db::Query& AQuery) {
    FQueryFind = &AQuery;
    return *this;
}

// Optional. OpenQuery does not set its SQL, so it has to arrive with its own text, using the
// aliases the conditions refer to and offering the macros ocr and assunto. A filters macro may be
// absent, see AddCondition.
TFindInbox& TFindInbox::SetQueryRecordCount(db::Query& AQuery) {
    FQueryRecordCount = &AQuery;
    return *this;
}

// 0 stands for nobody logged in, and ApplyKeys then adds a condition that no row meets.
TFindInbox& TFindInbox::SetIdUser(std::int64_t AIdUser) {
    FIdUser = AIdUser;
    return *this;
}

// Type 1 limits the search to the user's own folders even if the request does not ask for it.
TFindInbox& TFindInbox::SetTypeUser(int ATypeUser) {
    FTypeUser = ATypeUser;
    return *this;
}

TFindInbox& TFindInbox::SetParamsHandler(IParamsHandler& AParamsHandler) {
    FParamsHandler = &AParamsHandler;
    return *this;
}

// May be given with or without the leading "Bearer "; SearchFiles evens that out.
TFindInbox& TFindInbox::SetToken(const std::string& AToken) {
    FToken = AToken;
    return *this;
}

TFindInbox& TFindInbox::SetFileSearchTimeout(std::chrono::milliseconds ATimeout) {
    FFileSearchTimeout = ATimeout;
    return *this;
}

// ---------------------------------------------------------------- helpers

void TFindInbox::AddCondition(const std::string& ACondition) {
    // Both queries get the same condition, so that the count agrees with the list. The filters
    // macro collects them one after another; a statement without that macro has the condition
    // added at its end, which therefore must still be part of the where clause.
    for (db::Query* query : {FQueryFind, FQueryRecordCount}) {
        if (!query) continue;
        if (db::Macro* filters = query->FindMacro("filters")) {
            filters->SetValue(filters->GetValue() + " " + ACondition);
        } else {
            query->SQL().Add(ACondition);
        }
    }
}

// Joins the phrases with commas: "favoritos" followed by "pasta igual à 7" becomes "favoritos,
// pasta igual à 7". An empty phrase leaves no stray comma.
void TFindInbox::AddPhrase(const std::string& APhrase) {
    if (APhrase.empty()) return;
    FFiltro = Trim(FFiltro).empty() ? APhrase : FFiltro + ", " + APhrase;
}

template <class Setter>
void TFindInbox::SetParam(const std::string& AName, Setter ASet) {
    // Call this after AddCondition, which brings the parameter into the statement. The list query
    // must have the parameter, while the count query is allowed to lack it.
    ASet(FQueryFind->ParamByName(AName));
    if (FQueryRecordCount) {
        if (db::Param* param = FQueryRecordCount->FindParam(AName)) ASet(*param);
    }
}

// A key with an empty value is present too, so "from=" still adds its condition.
bool TFindInbox::IsPresent(const std::string& AKey) const { return FParams->count(AKey) > 0; }

// Case and surrounding blanks do not matter, but only the word true counts; "1" or "S" leaves the
// flag off.
bool TFindInbox::IsTrue(const std::string& AKey) const {
    auto it = FParams->find(AKey);
    return it != FParams->end() && Lower(Trim(it->second)) == "true";
}

// Check IsPresent first: at() throws std::out_of_range for a missing key.
const std::string& TFindInbox::ValueOf(const std::string& AKey) const { return FParams->at(AKey); }

// ---------------------------------------------------------------- the search

void TFindInbox::OpenQuery() {
    if (!FQueryFind) throw EFindInbox("The inbox search has no query");
    if (!FParams) throw EFindInbox("The inbox search has no query parameters");
    if (!FParamsHandler) throw EFindInbox("The inbox search has no parameter handler");

    // Clears what an earlier search left behind, so that its phrases and files do not leak into
    // this one.
    FFiltro.clear();
    FArquivos.clear();
    FQueryFind->Close();
    FQueryFind->SQL().SetText(kInboxSQL);

    ApplyFileSearch();
    ApplyKeys();
    ApplySubject();
    ApplyGenericFilters();
    ApplyPaging();

    FQueryFind->Open();
    if (FQueryRecordCount) FQueryRecordCount->Open();
}

// Needs both ocr=true and a filter text. kOcrSQL ends inside two open parentheses, which are
// closed here: files 12 and 15 give "t.id_arq_ftr in (12,15))".
void TFindInbox::ApplyFileSearch() {
    if (!IsTrue("ocr") || !IsPresent("filter")) return;
    SearchFiles(ValueOf("filter"));
    if (FArquivos.empty()) return;
    const std::string condition = std::string(kOcrSQL) + FileIdList() + "))";
    for (db::Query* query : {FQueryFind, FQueryRecordCount})
        if (query) query->MacroByName("ocr").SetValue(condition);
}

// Fills FArquivos from the file service. A status outside 200 to 299, or an answer that is not a
// JSON array, ends the whole search with EFindInbox.
void TFindInbox::SearchFiles(const std::string& AText) {
    http::RestRequest request(TBaseURL::Arquivo(true, false), "arquivos");
    request.Accept("application/json").AddParameter("search", AText).AddParameter("recursive", "S");
    request.Timeout(FFileSearchTimeout);
    std::string token = Trim(FToken);
    // Cuts off the 7 characters of "bearer " in whatever case they came, since the header below
    // adds the word itself and would otherwise carry it twice.
    if (Lower(token).rfind("bearer ", 0) == 0) token = Trim(token.substr(7));
    if (!token.empty()) request.AddHeader("Authorization", "Bearer " + token);

    const http::RestResponse response = request.Execute();
    if (response.StatusCode() < 200 || response.StatusCode() > 299)
        throw EFindInbox("The file search answered with status " + std::to_string(response.StatusCode()));
    corvexa::JsonValue found;
    // The parser's own exception is translated, so callers meet the same EFindInbox as for a wrong
    // status.
    try {
        found = corvexa::ParseJson(response.Content());
    } catch (const corvexa::EJsonError&) {
        throw EFindInbox("The file search did not answer a JSON array");
    }
    if (found.type != corvexa::JsonValue::Type::Array) throw EFindInbox("The file search did not answer a JSON array");
    for (const corvexa::JsonValue& item : found.items) {
        if (!item.IsObject()) continue;
        const corvexa::JsonValue* process = item.Find("cod_pas_arq");
        const corvexa::JsonValue* file = item.Find("cod_arq");
        std::int64_t processFileId = 0;
        // Only whole numbers ever reach the statement text.
        if (!process || !ParseWhole(process->ScalarText(), processFileId)) continue;
        // Writing the number back gives it one spelling, "007" becoming "7", which FindAll relies
        // on when it compares it as text with the database value. The file's own id stays as it
        // came and is checked only there.
        FArquivos.push_back({std::to_string(processFileId), file ? file->ScalarText() : std::string()});
    }
}

// Builds "12,15" from the files found, stopping after kMaxFileIds so that the "in" list stays
// bounded. Several files may share one CodPasArq; the repeated id does not change what "in"
// matches.
std::string TFindInbox::FileIdList() const {
    std::string list;
    for (std::size_t i = 0; i < FArquivos.size() && i < kMaxFileIds; ++i) {
        if (i) list += ",";
        list += FArquivos[i].CodPasArq;
    }
    return list;
}

void TFindInbox::ApplyKeys() {
    // Here the flag is an exact capital "S", unlike the "true" that IsTrue looks for.
    const bool openingUnitOnly = FParams->count("from-abertura") && ValueOf("from-abertura") == "S";
    auto apply = [&](const KeyCondition& entry) {
        std::string sql = ReplaceFirst(entry.sql, "%s", openingUnitOnly ? entry.openingUnitOnly : "");
        if (entry.binding == Binding::User) {
            // A flag that is not true adds nothing: "unread=false" does not mean read.
            if (!IsTrue(entry.key)) return;
            AddCondition(sql);
            SetParam(entry.param, [this](db::Param& p) { p.SetAsLargeInt(FIdUser); });
            AddPhrase(entry.phrase);
            return;
        }
        if (!IsPresent(entry.key)) return;
        const std::string value = ValueOf(entry.key);
        std::string shown = value;
        // Where a value has to be converted, that happens before AddCondition, so a wrong one
        // throws before its condition reaches either query.
        switch (entry.binding) {
            case Binding::Text:
                AddCondition(sql);
                SetParam(entry.param, [&](db::Param& p) { p.SetAsString(value); });
                break;
            case Binding::Contains:
                AddCondition(sql);
                SetParam(entry.param, [&](db::Param& p) { p.SetAsString(Like(value)); });
                break;
            case Binding::Whole: {
                const auto number = ToWhole<std::int32_t>(entry.key, value);
                AddCondition(sql);
                SetParam(entry.param, [&](db::Param& p) { p.SetAsInteger(number); });
                break;
            }
            case Binding::Date: {
                const db::Date date = ToDate(entry.key, value);
                AddCondition(sql);
                SetParam(entry.param, [&](db::Param& p) { p.SetAsDate(date); });
                // The description shows the date as it was understood, not as it was typed.
                shown = DateText(date);
                break;
            }
            case Binding::IdList:
                // Nothing is bound in this case, since the ids are already part of the text.
                AddCondition(ReplaceFirst(sql, "!bookmark", BookmarkList(value)));
                break;
            case Binding::User: break;
        }
        // phraseEnd closes what the phrase opened: content with the value férias reads conteúdo
        // tenha "férias".
        AddPhrase(entry.phrase + shown + entry.phraseEnd);
    };

    for (const KeyCondition& entry : kKeysBeforeSenders) apply(entry);

    // Sender and recipient: one condition when both are given.
    const bool hasFrom = IsPresent("from"), hasTo = IsPresent("to");
    if (hasFrom && hasTo) {
        // The added restriction names the sender's unit as utde here and through fr in kFromSQL,
        // because each statement has its own aliases.
        AddCondition(ReplaceFirst(kToFromSQL, "%s", openingUnitOnly ? "and utde.id_utr = cvx.id_utrde_cvx" : ""));
        SetParam("from", [&](db::Param& p) { p.SetAsString(Like(ValueOf("from"))); });
        SetParam("to", [&](db::Param& p) { p.SetAsString(Like(ValueOf("to"))); });
        AddPhrase("remetente igual à " + ValueOf("from"));
        AddPhrase("destinatário igual à " + ValueOf("to"));
    } else if (hasFrom) {
        AddCondition(ReplaceFirst(kFromSQL, "%s", openingUnitOnly ? "and fr.id_utr_fre = cvx.id_utrde_cvx" : ""));
        SetParam("from", [&](db::Param& p) { p.SetAsString(Like(ValueOf("from"))); });
        AddPhrase("remetente igual à " + ValueOf("from"));
    } else if (hasTo) {
        AddCondition(kToSQL);
        SetParam("to", [&](db::Param& p) { p.SetAsString(Like(ValueOf("to"))); });
        AddPhrase("destinatário igual à " + ValueOf("to"));
    }

    for (const KeyCondition& entry : kKeysAfterSenders) apply(entry);

    if (IsTrue("my-folders") || FTypeUser == 1) {
        AddCondition(kMyFoldersSQL);
        // The unread, read or favorite key may have set :usuario already. Setting it again does no
        // harm, as it is the same user id.
        SetParam("usuario", [this](db::Param& p) { p.SetAsLargeInt(FIdUser); });
        AddPhrase("todas as minhas caixas");
    }
    if (!IsPresent("my-folders") && !IsPresent("folder")) AddPhrase("todas as caixas");

    // Without a logged user the statement would list every process.
    if (FIdUser == 0) AddCondition("and 1 = 0");
}

// Takes the subject out of "fields", where entries are separated by ";" and their parts by ",",
// and turns it into the kAssuntoSQL join. Only the first id_ass_cvx entry is handled.
void TFindInbox::ApplySubject() {
    auto fields = FParams->find("fields");
    if (fields == FParams->end()) return;
    std::string entry;
    std::vector<std::string> parts;
    for (const std::string& candidate : RequestParams::Split(fields->second, ';')) {
        parts = RequestParams::Split(candidate, ',');
        if (parts[0] == "id_ass_cvx") {
            entry = candidate;
            break;
        }
    }
    if (entry.empty()) return;
    // An entry without a value says nothing usable about the subject.
    if (parts.size() < 3)
        throw EFindInbox("fields: the subject entry '" + entry + "' needs a value (id_ass_cvx,eq,<subject id>)");

    // A reference into the caller's map: the entry has to be gone before ApplyGenericFilters hands
    // the same map to the handler, or the subject would be passed on a second time.
    std::string& value = fields->second;
    // Removing the entry together with its ";" keeps the neighbours intact. As the last entry it
    // has none: "ano_cvx,eq,2024;id_ass_cvx,eq,12" first becomes "ano_cvx,eq,2024;" and then loses
    // the trailing ";" below.
    if (auto at = value.find(entry + ";"); at != std::string::npos) {
        value.erase(at, entry.size() + 1);
    } else if (auto alone = value.find(entry); alone != std::string::npos) {
        value.erase(alone, entry.size());
    }
    if (!value.empty() && value.back() == ';') value.pop_back();

    const std::string& subject = parts[2];
    // A blank subject means no restriction, but its entry has already been removed from "fields".
    if (Trim(subject).empty()) return;
    const auto id = ToWhole<std::int32_t>("id_ass_cvx", subject);
    for (db::Query* query : {FQueryFind, FQueryRecordCount})
        if (query) query->MacroByName("assunto").SetValue(kAssuntoSQL);
    SetParam("id_ass", [&](db::Param& p) { p.SetAsInteger(id); });
}

void TFindInbox::ApplyGenericFilters() {
    // The list query gets the handler's full run, the count query only the field and command
    // parts. The description is fetched in between, while the handler still points at the list
    // query.
    FParamsHandler->Query(*FQueryFind).QueryParams(*FParams).HandlerParams();
    AddPhrase(FParamsHandler->GetFilterDescription());
    if (FQueryRecordCount)
        FParamsHandler->Query(*FQueryRecordCount).QueryParams(*FParams).HandlerParamsFields().HandlerParamsCommands();
}

// Only the list query is paged, so the count still covers all matches. With limit=20 and offset=40
// the list holds rows 41 to 60 at most. An unreadable limit falls back to 50 and an unreadable
// offset to 0 instead of failing the search.
void TFindInbox::ApplyPaging() {
    if (RequestParams::HasValue(*FParams, "limit")) {
        std::int32_t limit = 0;
        if (!ParseWhole(ValueOf("limit"), limit)) limit = 50;
        FQueryFind->SetMaxRows(limit);
        FQueryFind->SetRowsetSize(limit);
    }
    if (RequestParams::HasValue(*FParams, "offset")) {
        std::int32_t offset = 0;
        if (!ParseWhole(ValueOf("offset"), offset)) offset = 0;
        FQueryFind->SetSkipRows(offset);
    }
}

// Runs the whole search, so OpenQuery need not be called before. No rows give "[]". If the file
// search found something, every row costs one more query for its attachments.
std::string TFindInbox::FindAll() {
    OpenQuery();
    std::string json = "[";
    bool first = true;
    for (FQueryFind->First(); !FQueryFind->Eof(); FQueryFind->Next()) {
        std::string row = db::CurrentRowToJson(*FQueryFind);
        if (!FArquivos.empty()) {
            auto attachments = TDataSetFactory::GetInstance(FConnection)->NewQuery();
            // Uses the same bounded id list as the ocr condition, so both statements look for the
            // same files.
            attachments->SQL().SetText(std::string(kAttachmentsSQL) + FileIdList() + ")");
            attachments->ParamByName("id_cvx_ftr").SetAsLargeInt(FQueryFind->FieldByName("ID_CVX").AsLargeInt());
            attachments->Open();
            std::string files;
            for (; !attachments->Eof(); attachments->Next()) {
                const std::string stepFile = attachments->FieldByName("id_arq_ftr").AsString();
                // One CodPasArq can belong to several found files, and each of them is listed.
                // With files 31 and 32 both under 12, a step holding 12 yields "31,32". A file
                // whose own id is not a whole number is left out.
                for (const TArquivo& arquivo : FArquivos) {
                    std::int64_t fileId = 0;
                    if (arquivo.CodPasArq != stepFile || !ParseWhole(arquivo.CodArq, fileId)) continue;
                    files += (files.empty() ? "" : ",") + std::to_string(fileId);
                }
            }
            // The position before the last character is just inside the closing brace, and a row
            // longer than "{}" needs a comma first: {"ID_CVX":7} becomes
            // {"ID_CVX":7,"arquivos":[31,32]}.
            row.insert(row.size() - 1, std::string(row.size() > 2 ? "," : "") + "\"arquivos\":[" + files + "]");
        }
        if (!first) json += ",";
        first = false;
        json += row;
    }
    // Puts the list query back on its first row, so that the caller can read it again after the
    // loop has run to the end.
    FQueryFind->First();
    return json + "]";
}
