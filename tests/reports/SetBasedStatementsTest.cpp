// The reports that read each detail once per request (narrowed to the
// current master row in memory) and the detailed subject report's grouped
// pass give the rows that the statements they replaced gave: those ran once
// per master row with the master's values as parameters, or counted with a
// correlated sub-select per row, and are kept here as the reference. Checked
// on the fixture database and on a generated one skewed by
// set-based-skew.sql (nameless neighbourhoods and departments, subjects with
// and without parents, processes without dispatches), each under filters.
//
// The charter's answer counts are the one exception: the reference counts
// each answer once (count(distinct)), where the old statement counted it
// once per rating of its service.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "DemoDatabase.h"
#include "SetupFileGuard.h"
#include "framework/Request.Params.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "reports/Reports.Services.Analise.Assunto.Bairro.h"
#include "reports/Reports.Services.Analise.Assunto.Detalhado.h"
#include "reports/Reports.Services.Analise.Completa.h"
#include "reports/Reports.Services.Analise.Detalhado.h"
#include "reports/Reports.Services.Analise.Departamento.Assunto.h"
#include "reports/Reports.Services.Analise.Departamento.Grupo.Assunto.h"
#include "reports/Reports.Services.Analise.Departamento.Origem.Contato.h"
#include "reports/Reports.Services.Carta.Servico.Avaliacao.h"
#include "reports/Reports.Services.Processo.Pendencia.Assinatura.h"
#include "settings/Connection.Factory.Corvexa.h"

namespace {

using Fields = std::vector<std::string>;
using Rows = std::vector<std::string>;

// ------------------------------------------------------------ reference statements

const char* const kDetalhadoPrincipal = R"(select distinct
                case
                  when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - '
                  else ''
                end || B.DESCRICAO_ASS AS DESCRICAO_ASS,
       (select count(ID_CVX)
        from DOC_CORVEXA CVX
        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
        where CVX.ARQUIVADO_CVX <> 'S' and
              B.ID_ASS = ASS.ID_ASS and
              not exists(select 1
                         from DOC_CORVEXA_TRAMITACAO A
                         inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
                         where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and
                               B.ID_CVX_FTR = CVX.ID_CVX)
              !filters
       ) as ABERTO,
       (select count(ID_CVX)
        from DOC_CORVEXA CVX
        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
        where CVX.ARQUIVADO_CVX <> 'S' and
              B.ID_ASS = ASS.ID_ASS and
              exists(select 1
                     from DOC_CORVEXA_TRAMITACAO A
                     inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
                     where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and
                           B.ID_CVX_FTR = CVX.ID_CVX)
              !filters
       ) as EM_MOVIMENTACAO,
       (select count(ID_CVX)
        from DOC_CORVEXA CVX
        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
        where CVX.ARQUIVADO_CVX = 'S' and
              B.ID_ASS = ASS.ID_ASS
              !filters
       ) as ENCERRADAS
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO B on CVX.ID_ASS_CVX = B.ID_ASS
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = B.ID_ASS
left join DOC_ASSUNTO SUP on B.IDSUP_ASS = SUP.ID_ASS
where B.GRUPO_ASS = 'N'
!filters)";

// The per-name totals of the neighbourhood (PRC_CORVEXA_BAIRRO) or department
// (PRC_CORVEXA_ORGANOGRAMA) reports, for a procedure and its name column.
std::string PerNameCount(const std::string& procedure, const std::string& name) {
    // The parameter takes the name of the column, so Reference can fill it from the master row:
    // for NOME_BAIRRO the line reads "where CVX.NOME_BAIRRO = :NOME_BAIRRO". A null name equals
    // nothing in SQL, so a master row without a name gets no totals row. The join with DOC_ASSUNTO
    // gives no column here; it lets request filters on ASS find their alias.
    return "select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as "
           "EM_MOVIMENTACAO,\n       sum(CVX.ABERTO) as ABERTO, CVX." + name + "\nfrom " + procedure +
           " CVX\ninner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\nwhere CVX." + name + " = :" + name +
           "\n!filters\ngroup by CVX." + name;
}

// The subjects (composed description) of one neighbourhood or department.
std::string PerNameSubjects(const std::string& procedure, const std::string& name) {
    // The left join keeps a subject without a parent, and the case then adds no prefix, because a
    // comparison with null is not true: "Buraco" under "Obras" reads "Obras - Buraco", and without
    // a parent just "Buraco". Grouping is by the composed text and the name, so two subjects that
    // compose to the same text share one line.
    return "select case\n         when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - '\n         else ''\n"
           "       end || ASS.DESCRICAO_ASS AS DESCRICAO_ASS, CVX." + name +
           ", sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,\n"
           "       sum(CVX.ABERTO) as ABERTO\nfrom " + procedure +
           " CVX\ninner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX\n"
           "left join DOC_ASSUNTO SUP on ASS.IDSUP_ASS = SUP.ID_ASS\nwhere CVX." + name + " = :" + name +
           "\n!filters\ngroup by 1, 2";
}

// One line per parent subject instead of per subject. The case looks at the parent's id, not at
// its description, so the processes of all subjects without a parent add up under 'Não Informado',
// and a parent whose description is null stays null.
const char* const kGrupoAssunto = R"(select
       case
         when ASS.IDSUP_ASS is null then 'Não Informado'
         else ASS_SUP.DESCRICAO_ASS
       end as DESCRICAO_ASS,
       CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
left join DOC_ASSUNTO ASS_SUP on ASS_SUP.ID_ASS = ASS.IDSUP_ASS
where CVX.NOME_ORG = :NOME_ORG
!filters
group by 1, 2)";

// One line per contact origin within the department. DOC_ASSUNTO is joined without being selected:
// the filters in kProcessFilters use the alias ass, and the statement would not prepare without
// it.
const char* const kOrigemContato = R"(select CVX.DESCRICAO_ORC, CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
where CVX.NOME_ORG = :NOME_ORG
!filters
group by 1, 2)";

// The complete analysis: processes of subjects with a type, per department
// (:id_org) or channel (:id_orc).
const std::string kProcessos =
    "  from doc_corvexa cvx\n inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
    " inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass\n";
// Ends in a comma, so another column has to follow it. A process of March 2024 gives 'Mar/2024';
// the year keeps the same month of two years in separate groups.
const std::string kMesAno =
    "       case extract(month from cvx.dta_inc_cvx)\n when 1 then 'Jan' when 2 then 'Fev' when 3 then 'Mar'\n"
    " when 4 then 'Abr' when 5 then 'Mai' when 6 then 'Jun' when 7 then 'Jul' when 8 then 'Ago'\n"
    " when 9 then 'Set' when 10 then 'Out' when 11 then 'Nov' when 12 then 'Dez'\n"
    "       end || '/' || cast(extract(year from cvx.dta_inc_cvx) as varchar(4)) as mes_ano,\n";
// Needs the alias a from kPrimeiroTramite, and closes the select list with the count. The missing
// user is tested first, so a sender without a user is 'Anônimo' even where the join set tipo_usr
// to 0. The inner case has no else: a user of type 1 whose person type is not 0, 1 or 2 gives a
// null type, which forms its own group.
const std::string kTipo =
    "       case\n         when (a.id_usr = 0) or (a.id_usr is null) then 'Anônimo'\n"
    "         when a.tipo_usr = 0 then 'Servidor'\n"
    "         when a.tipo_usr = 1 then case when a.tipo_pes = 0 then 'Municipe' when a.tipo_pes = 1 then 'Empresa'\n"
    "                                       when a.tipo_pes = 2 then 'Turista' end\n"
    "         else 'Anônimo'\n       end as tipo,\n       count(cvx.id_cvx) as total\n";
// The type of requester comes from whoever sent the process's first step. The inner join drops
// processes that have no step numbered 1, while the left join keeps those whose sender is unknown.
// A sending unit that belongs to the chart (id_org_utr above 0) makes its user type 0. The
// distinct matters for the count: a first step sent to three recipients by one sender has three
// routing rows, and without it the process would count three times.
const std::string kPrimeiroTramite =
    " inner join doc_corvexa_tramite ftr on ftr.id_cvx_ftr = cvx.id_cvx and ftr.num_ftr = 1\n"
    " left join(select distinct usr.id_usr, fto.id_ftr_fto,\n"
    "                           case when coalesce(utr.id_org_utr, 0) > 0 then 0 else usr.tipo_usr end as tipo_usr,\n"
    "                           pes.tipo_pes\n"
    "             from doc_corvexa_tramitacao fto\n"
    "            inner join doc_unidade_tramitacao utr on fto.id_utrde_fto = utr.id_utr\n"
    "            left join aut_usuario usr on usr.id_usr = utr.id_usr_utr\n"
    "            left join doc_pessoa pes on pes.id_pes = usr.id_pes_usr) a on a.id_ftr_fto = ftr.id_ftr\n";
// An inner join, so a process without a contact origin is missing from the statements that use
// this piece, also from those that do not show the origin.
const std::string kOrigem = " inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx\n";
// Opens the where clause that "!filters" continues, so it goes after the last join. The parameter
// is filled from the ID_ORG field of the department row.
const std::string kDoOrganograma = " where ass.id_org_ass = :id_org\n";

// Groups by department, month number and month text, but orders by the month number alone:
// 'Jan/2023' and 'Jan/2024' tie and may come either way round. The test therefore checks the order
// on MES and compares the rows themselves sorted.
const std::string kMensalOrg = "select ass.id_org_ass, extract(month from cvx.dta_inc_cvx) as mes,\n" + kMesAno +
                               "       count(cvx.id_cvx) as total\n" + kProcessos + kDoOrganograma +
                               " !filters\n group by 1, 2, 3\n order by 2";
// The order is by the total alone, so channels with equal totals may change places between two
// runs; the same goes for the other statements here that end in "order by 3 desc".
const std::string kCanaisEntradaOrg = "select ass.id_org_ass, orc.descricao_orc, count(cvx.id_cvx) as total\n" +
                                      kProcessos + kOrigem + kDoOrganograma + " !filters\n group by 1, 2\n order by 3 desc";
// The order of the pieces is fixed by SQL: kTipo ends the select list, kProcessos brings the from
// clause, the two join pieces follow, and the where comes last. Positions 1 and 2 in the group by
// are the department and the type.
const std::string kTipoManifestanteOrg = "select ass.id_org_ass,\n" + kTipo + kProcessos + kOrigem + kPrimeiroTramite +
                                         kDoOrganograma + " !filters\n group by 1, 2\n order by 3 desc";
// Counts by parent subject. The inner join on the parent leaves out processes whose subject has
// none, unlike kGrupoAssunto, which gathers them under a name of their own.
const std::string kTipoSolicitacaoOrg =
    "select ass.id_org_ass, asssup.descricao_ass, count(cvx.id_cvx) as total\n  from doc_corvexa cvx\n"
    " inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
    " inner join doc_assunto asssup on asssup.id_ass = ass.idsup_ass\n"
    " inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass\n" +
    kDoOrganograma + " !filters\n group by 1, 2\n order by 3 desc";
// The name of the registered neighbourhood wins, then the one written in the address itself, then
// the fixed text. Both joins are left joins, so a process without an address still counts, under
// 'NÃO INFORMADO'.
const std::string kBairrosOrg =
    "select ass.id_org_ass, coalesce(coalesce(bai.nome_bai, enr.nome_bai_enr), 'NÃO INFORMADO') as bairro,\n"
    "       count(cvx.id_cvx) as total\n" + kProcessos +
    " left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx\n left join doc_bairro bai on bai.id_bai = enr.id_bai_enr\n" +
    kDoOrganograma + " !filters\n group by 1, 2\n order by 3 desc";
// Grouped by description and not by subject id: two subjects of a department with the same
// description give one line with their counts added.
const std::string kServicosOrg = "select ass.id_org_ass, ass.descricao_ass, count(cvx.id_cvx) as total\n" + kProcessos +
                                 kDoOrganograma + " !filters\n group by 1, 2\n order by 3 desc";
// The same count as kTipoManifestanteOrg, but per channel: the master row supplies :id_orc, and no
// condition on the department is set.
const std::string kTipoManifestanteCanais = "select orc.id_orc,\n" + kTipo + kProcessos + kOrigem + kPrimeiroTramite +
                                            " where orc.id_orc = :id_orc\n !filters\n group by 1, 2\n order by 3 desc";

// The charter's answers of one type, joined with every rating of their service.
std::string CharterAnswers(const std::string& select, const char* type, bool question, const std::string& rest) {
    // The inner join with the ratings drops the answers of services that have none, and repeats an
    // answer once per rating of its service: with three ratings it comes back three times. The
    // caller's `rest` has to undo this with a group by, or `select` with a distinct count. With
    // `question` set the statement also asks for :QUESTAO_CRQ, so its master row must hold both
    // the question and ID_CAR.
    return select +
           "\nfrom DOC_CARTASERVICO_RESPOSTA CRQ\ninner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CRQ.ID_CAR_CRQ\n"
           "inner join DOC_CARTASERVICO_NOTA CAN on CAR.ID_CAR = CAN.ID_CAR_CAN\nwhere CRQ.TIPO_CRQ = " +
           type + " and\n      coalesce(CRQ.RESPOSTA_CRQ, '') <> '' and\n" +
           (question ? "      CRQ.QUESTAO_CRQ = :QUESTAO_CRQ and\n" : "") + "      CRQ.ID_CAR_CRQ = :ID_CAR\n!filters\n" +
           rest;
}

// There is no "!filters" here, so a request filter narrows the processes but not the steps listed
// under them. The procedure takes the sender of the current routing row as its argument, which is
// why its join condition is simply true. A step routed to several users gives a row for each, and
// one without a matching file gives none. "!filtro_usuario" has to be filled through
// DetailCheck::keys.
const char* const kTramites = R"(select ftr.id_ftr, ftr.id_cvx_ftr, ftr.texto_ftr, utr.id_usr_utr, utrde.nome_utr, fta.arquivo_fta, ftr.num_ftr
  from doc_corvexa_tramite ftr
 inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = ftr.id_ftr
 inner join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto
 inner join prc_unidade_tramitacao(fto.id_utrde_fto) utrde on 1 = 1
 inner join doc_corvexa_tramite_arquivo fta on fta.id_arq_fta = ftr.id_arq_ftr
 where ftr.id_cvx_ftr = :id_cvx
   and ftr.tipo_ftr = 7
   and ftr.disponivelass_ftr = 1
   !filtro_usuario)";

// ------------------------------------------------------------ reading rows

std::string RowText(db::DataSet& ADataSet, const Fields& AFields) {
    std::string text;
    for (const std::string& name : AFields) {
        const db::Field& field = ADataSet.FieldByName(name);
        // Null gets a text of its own so that it does not compare equal to an empty string, and
        // the bar after each value keeps neighbours apart: "a", "bc" gives "a|bc|" and "ab", "c"
        // gives "ab|c|".
        text += (field.IsNull() ? std::string("<null>") : field.AsString()) + "|";
    }
    return text;
}

// Starts from the first row whatever the cursor's position, so a dataset can be read again, and
// leaves it at the end. Code that needs a current row afterwards has to move the cursor itself.
Rows Read(db::DataSet& ADataSet, const Fields& AFields) {
    Rows rows;
    for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) rows.push_back(RowText(ADataSet, AFields));
    return rows;
}

// Works on a copy, so the caller keeps the order as read. Duplicates stay, so comparing two sorted
// lists still notices a row that appears once too often.
Rows Sorted(Rows ARows) {
    std::sort(ARows.begin(), ARows.end());
    return ARows;
}

// A reference statement run on its own: its parameters take the master
// row's fields of the same names, then the request's filters go in.
std::unique_ptr<db::Query> Reference(db::Connection& AConnection, const std::string& ASQL,
                                     TQueryParams AParams, db::DataSet* AMaster,
                                     const std::function<void(db::Query&)>& AKeys = nullptr,
                                     db::DataSet* ATotals = nullptr) {
    auto query = std::make_unique<db::Query>(&AConnection, "qryReferencia");
    query->SQL().SetText(ASQL);
    // The keys go in before the parameters are filled, because a macro may bring new parameters
    // into the text. The loop below then sees those too, and a master field of the same name would
    // replace the value set here.
    if (AKeys) AKeys(*query);
    // A parameter without a field of its name on the master keeps the value it has. Without a
    // master the loop does not run at all, which suits statements that have no parameters of their
    // own.
    for (std::size_t i = 0; AMaster && i < query->ParamCount(); ++i)
        if (db::Field* field = AMaster->FindField(query->Params(i).Name()))
            query->Params(i).SetValue(field->GetValue());
    TParamsHandler::New()->Query(*query).QueryParams(AParams).HandlerParams();
    if (ATotals) {
        // The row shares against the totals of the same master row.
        TAnaliseSituacoes::AddRowShareFields(*query);
        // The calculation keeps the pointer to the totals, so these must outlive the query
        // answered. Compare declares its totals before the reference, and locals are destroyed in
        // reverse order.
        query->SetOnCalcFields([ATotals](db::DataSet& row) { TAnaliseSituacoes::RowShares(row, ATotals); });
    }
    // The query is handed back open: some callers read a field of its first row straight away,
    // without calling First.
    query->Open();
    return query;
}

// A detail compared with its reference under each row of its master.
struct DetailCheck {
    // Neither dataset is owned: both belong to the service under test, which has to outlive the
    // check. Compare recognises the checks of a level by this address, so it must point to the
    // very dataset being walked.
    db::DataSet* master;
    db::DataSet* detail;
    // Its parameters must be named after fields of the master, since that is how Reference fills
    // them.
    std::string referenceSQL;
    Fields fields;
    // The order the statements set: the ordering field, and true when it
    // falls; rows that tie on it may come in any order.
    const char* orderField = nullptr;
    // Read only when orderField is set; on its own it changes nothing.
    bool descending = false;
    bool ordered = false;   // the whole order is set: compare as read
    // The per-master totals statement the detail's row shares are taken
    // against (the shares are then compared too).
    std::string sharesAgainstSQL;
    // Keys the service applies to its own statements (macros, parameters).
    std::function<void(db::Query&)> keys;

    // The default check: the same rows in any order, with no shares and no keys. The methods below
    // each make it stricter or add to it.
    DetailCheck(db::DataSet* AMaster, db::DataSet* ADetail, std::string ASQL, Fields AFields)
        : master(AMaster), detail(ADetail), referenceSQL(std::move(ASQL)), fields(std::move(AFields)) {}
    // Answers a changed copy, as the three methods after it do, so that calls can be chained on a
    // temporary inside the list given to Compare. The field is read as a number, so it has to be
    // numeric.
    DetailCheck OrderedBy(const char* AField, bool ADescending) const {
        DetailCheck check = *this;
        check.orderField = AField;
        check.descending = ADescending;
        return check;
    }
    // For statements whose order by leaves no ties between differing rows: position counts too, so
    // a tie broken differently would fail the comparison.
    DetailCheck Ordered() const {
        DetailCheck check = *this;
        check.ordered = true;
        return check;
    }
    // The statement runs under the same master row and the same filters as the detail's reference,
    // so the shares on both sides are taken of the same whole.
    DetailCheck SharesAgainst(std::string ASQL) const {
        DetailCheck check = *this;
        check.sharesAgainstSQL = std::move(ASQL);
        return check;
    }
    // Applies to the detail's reference statement; the totals of SharesAgainst run without these
    // keys.
    DetailCheck Keys(std::function<void(db::Query&)> AKeys) const {
        DetailCheck check = *this;
        check.keys = std::move(AKeys);
        return check;
    }
};

// Added to the fields of a check that has a totals statement, and read from both sides. The
// reference statements do not select them: there they come from AddRowShareFields and RowShares.
const Fields kShares = {"percentual_aberto", "percentual_em_movimento", "percentual_encerradas", "total"};

// ------------------------------------------------------------ the fixture

class SetBasedStatementsTest : public ::testing::TestWithParam<bool> {
protected:
    // The fixture database, or a generated one of 3 000 processes skewed by
    // set-based-skew.sql (made once per test process).
    static const std::vector<std::string>& Database(bool AGenerated) {
        if (!AGenerated) return dbtest::FixtureParams();
        // The lambda runs on the first call that asks for the generated database, and later calls
        // get the same parameters back. The tests share that database, so one that wrote to it
        // would change the rows the following ones see.
        static const std::vector<std::string> params = [] {
            auto generated = demo::EmbeddedParams((dbtest::TempFolder() / "skewed.fdb").string());
            demo::CreateGeneratedDatabase(generated, 3000, 11);
            db::Connection connection;
            // Connects straight from the parameters: SetUp registers the pooled definition only
            // after this function has returned.
            connection.SetParams(generated);
            std::ifstream in(CORVEXA_SOURCE_DIR "/tests/reports/set-based-skew.sql");
            const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The statements run one by one in the order of the script, so a later one can build
            // on what an earlier one changed.
            for (const std::string& statement : db::SplitScript(script)) connection.ExecSQL(statement);
            return generated;
        }();
        return params;
    }

    void SetUp() override {
        const auto& params = Database(GetParam());
        // The path is taken from the "Database=" entry, whose prefix is nine characters long, so
        // that the setup file names the same database as the connection parameters.
        std::string file;
        for (const std::string& p : params)
            if (p.rfind("Database=", 0) == 0) file = p.substr(9);
        // The path goes into the JSON text unescaped, so it must not contain a quote or a
        // backslash.
        setup_.Write(R"({"servidorCorvexa": "", "portaCorvexa": 3050, "bancoCorvexa": ")" + file +
                     R"(", "usuarioCorvexa": "SYSDBA", "senhaCorvexa": "masterkey"})");
        // Both the connection of the reference statements and the service's own use this
        // definition by name, so it is registered before either gets it.
        definition_ = dbtest::RegisterPooled(params, "set_based");
        connection_.SetConnectionDefName(definition_);
        request_.method = "GET";
        context_ = std::make_unique<web::WebContext>(request_, response_, nullptr);
    }

    // The service as the pipeline leaves it just before the report is
    // prepared: the main query filtered, the preparation hook run.
    template <class Service>
    struct Probe : Service {
        // The definition and the request's parameters are set before a query is prepared, so the
        // service reads the same database as the reference. The `this->` is required: the base is
        // a template parameter, and its members are not looked up without it.
        Probe(web::WebContext& AContext, const std::string& ADefinition, const TQueryParams& AParams)
            : Service(AContext) {
            this->Connection.SetConnectionDefName(ADefinition);
            this->SetQueryParams(AParams);
        }
        // Does not open the main query itself. A test has to call this before it opens a query, so
        // that the filters and whatever the hook changes are already in the statements.
        void Prepare(db::Query& AMain, report::Report& AReport) {
            this->ParamsHandler().Query(AMain).QueryParams(this->FQueryParams).HandlerParams();
            this->BeforePrepareReport(AReport);
        }
    };

    // Walks every master row (nested masters too) and compares each detail
    // with its reference run for that row. Answers the detail rows seen.
    std::size_t Compare(db::DataSet& ATop, const std::vector<DetailCheck>& AChecks, const TQueryParams& AParams) {
        // The count lets a test insist that there was something to compare: two empty lists are
        // equal, so a comparison without rows would pass unnoticed.
        std::size_t seen = 0;
        // Held in a std::function captured by reference so that it can call itself for nested
        // masters. `where` carries the path of the rows above for the failure message, such as
        // "12| / 3|" for a row 3 under a row 12.
        std::function<void(db::DataSet&, const std::string&)> walk = [&](db::DataSet& master, const std::string& where) {
            for (master.First(); !master.Eof(); master.Next()) {
                const std::string row = where + RowText(master, {master.FieldNames()[0]});
                for (const DetailCheck& check : AChecks) {
                    // The list holds the checks of all levels; those of another master wait until
                    // the walk reaches that master.
                    if (check.master != &master) continue;
                    SCOPED_TRACE(check.detail->Name() + " under " + row);
                    // Declared outside the if, and before the reference, because the reference's
                    // share calculation reads from it for as long as its rows are read.
                    std::unique_ptr<db::Query> totals;
                    Fields fields = check.fields;
                    if (!check.sharesAgainstSQL.empty()) {
                        totals = Reference(connection_, check.sharesAgainstSQL, AParams, &master);
                        fields.insert(fields.end(), kShares.begin(), kShares.end());
                    }
                    auto reference =
                        Reference(connection_, check.referenceSQL, AParams, &master, check.keys, totals.get());
                    const Rows expected = Read(*reference, fields);
                    // The detail is not reopened: it has to follow the master's current row by
                    // itself, and that is what the comparison puts to the test.
                    const Rows actual = Read(*check.detail, fields);
                    seen += actual.size();
                    if (check.ordered) EXPECT_EQ(actual, expected);
                    else EXPECT_EQ(Sorted(actual), Sorted(expected));
                    // The rows were compared without regard to ties, so the order is checked
                    // apart, on the ordering field alone.
                    if (check.orderField) {
                        std::vector<double> keys;
                        for (check.detail->First(); !check.detail->Eof(); check.detail->Next())
                            keys.push_back(check.detail->FieldByName(check.orderField).AsFloat());
                        // A falling order is turned round so that one test serves both ways: 5, 3,
                        // 3 becomes 3, 3, 5, which is sorted, ties included.
                        if (check.descending) std::reverse(keys.begin(), keys.end());
                        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
                    }
                    // The walk starts the detail again from its first row, since reading it has
                    // left it at the end. The outer master does not move meanwhile, so the detail
                    // keeps the rows just compared.
                    if (!check.detail->Details().empty()) walk(*check.detail, row + " / ");
                }
            }
        };
        walk(ATop, "");
        return seen;
    }

    // A department variant: its totals and its lines against the statements
    // run once per department.
    template <class Service>
    std::size_t CompareDepartments(const TQueryParams& AParams, const std::string& ADetailSQL, const Fields& AFields) {
        // The three department services are used through the same member names (qryPrincipal,
        // qryCount, qryDetalhe, frxReport), so a further variant fits here only if it has them
        // too.
        Probe<Service> service(*context_, definition_, AParams);
        service.Prepare(service.qryPrincipal, service.frxReport);
        service.qryPrincipal.Open();
        service.qryCount.Open();
        service.qryDetalhe.Open();
        // Used twice: as the reference for qryCount, and as the whole against which the shares of
        // the lines are taken.
        const std::string count = PerNameCount("PRC_CORVEXA_ORGANOGRAMA", "NOME_ORG");
        return Compare(service.qryPrincipal,
                       {DetailCheck(&service.qryPrincipal, &service.qryCount, count, kCounts),
                        DetailCheck(&service.qryPrincipal, &service.qryDetalhe, ADetailSQL, AFields).SharesAgainst(count)},
                       AParams);
    }

    // Read by name, so the order need not be that of the select list; it only has to be the same
    // on both sides, as it is with one list.
    static inline const Fields kCounts = {"TOTAL", "ABERTO", "EM_MOVIMENTACAO", "ENCERRADAS"};

    testing_support::SetupFileGuard setup_;
    std::string definition_;
    db::Connection connection_;
    web::Request request_;
    web::Response response_;
    // Built from the request and the response above it. Members are destroyed in reverse order, so
    // it goes before them.
    std::unique_ptr<web::WebContext> context_;
};

// Filters on the processes and their subjects, as the analyses take them.
const std::vector<TQueryParams> kProcessFilters = {
    {},
    {{"fields", "cvx.dta_inc_cvx,ge,01/03/2024"}},
    {{"fields", "ass.id_ass,ne,3;cvx.id_orc_cvx,le,3"}},
};

// ------------------------------------------------------------ the reports

TEST_P(SetBasedStatementsTest, DetailedSubjectsCountEachSubjectInOnePass) {
    for (const TQueryParams& params : kProcessFilters) {
        SCOPED_TRACE(params.empty() ? "no filter" : params.begin()->second);
        // A new service for each set of filters, so that the conditions of one round do not stay
        // in the statements of the next.
        Probe<TServiceAnaliseAssuntoDetalhado> service(*context_, definition_, params);
        service.Prepare(service.qryPrincipal, service.frxReport);
        service.qryPrincipal.Open();
        const Fields fields = {"DESCRICAO_ASS", "ABERTO", "EM_MOVIMENTACAO", "ENCERRADAS"};
        // No master here: the statement covers the whole report at once and takes nothing but the
        // filters.
        auto reference = Reference(connection_, kDetalhadoPrincipal, params, nullptr);
        const Rows expected = Read(*reference, fields);
        // Sorted on both sides, because the reference sets no order of its own.
        EXPECT_EQ(Sorted(Read(service.qryPrincipal, fields)), Sorted(expected));
        EXPECT_FALSE(expected.empty());
    }
}

TEST_P(SetBasedStatementsTest, NeighbourhoodSubjectsAndDepartmentsFollowTheirMasterInMemory) {
    const Fields lines = {"DESCRICAO_ASS", "ABERTO", "EM_MOVIMENTACAO", "ENCERRADAS"};
    for (const TQueryParams& params : kProcessFilters) {
        SCOPED_TRACE(params.empty() ? "no filter" : params.begin()->second);
        std::size_t seen = 0;
        {
            // In a block of its own, so that this service is gone before the department services
            // are built.
            Probe<TServiceAssuntoBairro> service(*context_, definition_, params);
            service.Prepare(service.qryPrincipal, service.frxReport);
            service.qryPrincipal.Open();
            service.qryCount.Open();
            service.qryAssuntos.Open();
            const std::string count = PerNameCount("PRC_CORVEXA_BAIRRO", "NOME_BAIRRO");
            seen += Compare(service.qryPrincipal,
                            {DetailCheck(&service.qryPrincipal, &service.qryCount, count, kCounts),
                             DetailCheck(&service.qryPrincipal, &service.qryAssuntos,
                                         PerNameSubjects("PRC_CORVEXA_BAIRRO", "NOME_BAIRRO"), lines)
                                 .SharesAgainst(count)},
                            params);
        }
        seen += CompareDepartments<TServiceAnaliseDepartamentoAssunto>(
            params, PerNameSubjects("PRC_CORVEXA_ORGANOGRAMA", "NOME_ORG"), lines);
        // The lines of this variant are parent subjects, yet the field is still DESCRICAO_ASS, so
        // the same list of names serves.
        seen += CompareDepartments<TServiceAnaliseDepartamentoGrupoAssunto>(params, kGrupoAssunto, lines);
        seen += CompareDepartments<TServiceAnaliseDepartamentoOrigemContato>(
            params, kOrigemContato, {"DESCRICAO_ORC", "ABERTO", "EM_MOVIMENTACAO", "ENCERRADAS"});
        // Adds up the rows of the four reports: it fails when none of them had a row, not when a
        // single one was empty.
        EXPECT_GT(seen, 0u);
    }
}

TEST_P(SetBasedStatementsTest, CompleteAnalysisDetailsFollowTheirChannelAndDepartment) {
    for (const TQueryParams& params : kProcessFilters) {
        SCOPED_TRACE(params.empty() ? "no filter" : params.begin()->second);
        Probe<TServicesAnaliseCompleta> service(*context_, definition_, params);
        // Unlike the tests above, nothing is opened after this call: the walks below start
        // directly on the datasets as the preparation leaves them.
        service.Prepare(service.qryQuadroGeral, service.frxReport);
        db::DataSet* org = &service.qryOrganogramas;
        // Two separate walks, because the channels and the departments are masters side by side
        // and not one under the other.
        const std::size_t seen =
            Compare(service.qryCanaisEntrada,
                    {DetailCheck(&service.qryCanaisEntrada, &service.qryTipoManifestanteCanais, kTipoManifestanteCanais,
                                 {"TIPO", "TOTAL"})
                         .OrderedBy("TOTAL", true)},
                    params) +
            Compare(service.qryOrganogramas,
                    {DetailCheck(org, &service.qryMensalOrg, kMensalOrg, {"ID_ORG_ASS", "MES_ANO", "TOTAL", "MES"})
                         .OrderedBy("MES", false),
                     DetailCheck(org, &service.qryCanaisEntradaOrg, kCanaisEntradaOrg,
                                 {"TOTAL", "DESCRICAO_ORC", "ID_ORG_ASS"})
                         .OrderedBy("TOTAL", true),
                     DetailCheck(org, &service.qryTipoManifestanteOrg, kTipoManifestanteOrg,
                                 {"TIPO", "TOTAL", "ID_ORG_ASS"})
                         .OrderedBy("TOTAL", true),
                     DetailCheck(org, &service.qryTipoSolicitacaoOrg, kTipoSolicitacaoOrg,
                                 {"DESCRICAO_ASS", "TOTAL", "ID_ORG_ASS"})
                         .OrderedBy("TOTAL", true),
                     DetailCheck(org, &service.qryBairrosOrg, kBairrosOrg, {"BAIRRO", "TOTAL", "ID_ORG_ASS"})
                         .OrderedBy("TOTAL", true),
                     DetailCheck(org, &service.qryServicosOrg, kServicosOrg, {"DESCRICAO_ASS", "TOTAL", "ID_ORG_ASS"})
                         .OrderedBy("TOTAL", true)},
                    params);
        EXPECT_GT(seen, 0u);
    }
}

// The charter's answers count once each, when their service has a rating the
// filters keep; filters on the ratings' columns still decide which services'
// answers count.
TEST_P(SetBasedStatementsTest, CharterAnswersCountOnceEach) {
    // The grouping folds the repeats that the join with the ratings makes, leaving one row per
    // question and service. ID_CAR stands in both lists so that two services of the same name stay
    // apart and the order has no ties, which Ordered() relies on.
    const std::string byQuestion = "group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR\norder by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR";
    const std::string questoes = CharterAnswers("select CRQ.QUESTAO_CRQ, CAR.ID_CAR", "0", false, byQuestion);
    // If two people give the same answer and the service has three ratings, the join makes six
    // rows; counting distinct ID_CRQ gives 2, where a plain count would give 6.
    const std::string respostas = CharterAnswers(
        "select CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, count(distinct CRQ.ID_CRQ) as QUANTIDADE", "0", true,
        "group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR\n"
        "order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR");
    const std::string abertas = CharterAnswers("select CRQ.QUESTAO_CRQ, CAR.ID_CAR", "1", false, byQuestion);
    // Open answers are listed and not counted. With the time of entry in the grouping, the same
    // text given at two moments stays two rows, while the repeats made by the ratings still fold
    // into one.
    const std::string respostasAbertas = CharterAnswers(
        "select CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ", "1", true,
        "group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ\n"
        "order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ");
    const std::vector<TQueryParams> filters = {
        {}, {{"fields", "can.nota_can,ge,4"}}, {{"fields", "can.dta_inc_can,ge,01/03/2024;car.id_car,ne,2"}}};
    for (const TQueryParams& params : filters) {
        SCOPED_TRACE(params.empty() ? "no filter" : params.begin()->second);
        Probe<TServiceAvaliacaoCartaServico> service(*context_, definition_, params);
        service.Prepare(service.qryQuadroGeral, service.frxReport);
        // Two levels: the questions are details of the services and masters of their answers.
        // Compare goes down into a question dataset after checking it, and there picks up the
        // check that names it as master.
        const std::size_t seen = Compare(
            service.qryServicos,
            {DetailCheck(&service.qryServicos, &service.qryQuestoes, questoes, {"QUESTAO_CRQ", "ID_CAR"}).Ordered(),
             DetailCheck(&service.qryQuestoes, &service.qryRespostas, respostas,
                         {"QUESTAO_CRQ", "RESPOSTA_CRQ", "ID_CAR", "QUANTIDADE"})
                 .Ordered(),
             DetailCheck(&service.qryServicos, &service.qryQuestoesAbertas, abertas, {"QUESTAO_CRQ", "ID_CAR"}).Ordered(),
             DetailCheck(&service.qryQuestoesAbertas, &service.qryRespostasAbertas, respostasAbertas,
                         {"QUESTAO_CRQ", "RESPOSTA_CRQ", "ID_CAR", "DTA_INC_CRQ"})
                 .Ordered()},
            params);
        EXPECT_GT(seen, 0u);
        // Every closed answer the report counts is one answer row.
        std::int64_t counted = 0;
        // Moving an outer dataset narrows the inner ones, so each loop starts again with First and
        // the sum runs over the answers of all questions of all services.
        for (service.qryServicos.First(); !service.qryServicos.Eof(); service.qryServicos.Next())
            for (service.qryQuestoes.First(); !service.qryQuestoes.Eof(); service.qryQuestoes.Next())
                for (service.qryRespostas.First(); !service.qryRespostas.Eof(); service.qryRespostas.Next())
                    counted += service.qryRespostas.FieldByName("QUANTIDADE").AsLargeInt();
        // Counts without joining the ratings: the exists asks for one rating that passes the
        // filters, however many there are, so an answer cannot be counted twice. The filters stand
        // inside it, where both can and car can be named.
        auto answers = Reference(connection_,
                                 "select count(*) as ANSWERS from DOC_CARTASERVICO_RESPOSTA CRQ\n"
                                 "inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CRQ.ID_CAR_CRQ\n"
                                 "where CRQ.TIPO_CRQ = 0 and coalesce(CRQ.RESPOSTA_CRQ, '') <> '' and\n"
                                 "      exists(select 1 from DOC_CARTASERVICO_NOTA CAN where CAN.ID_CAR_CAN = CAR.ID_CAR\n"
                                 "             !filters)",
                                 params, nullptr);
        EXPECT_EQ(counted, answers->FieldByName("ANSWERS").AsLargeInt());
    }
}

TEST_P(SetBasedStatementsTest, PendingSignatureStepsFollowTheirProcess) {
    // A recipient who has pending requests, for the user key.
    auto recipient = Reference(connection_,
                               "select first 1 utr.id_usr_utr from doc_corvexa_tramite ftr\n"
                               "inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = ftr.id_ftr\n"
                               "inner join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto\n"
                               "where ftr.tipo_ftr = 7 and ftr.disponivelass_ftr = 1 and utr.id_usr_utr is not null",
                               {}, nullptr);
    // An assertion that ends the test, because the next line reads a field of the first row.
    ASSERT_FALSE(recipient->Eof());
    const std::string user = recipient->Fields(0).AsString();
    // No key, one user, and a filter on the processes: the last must shorten the list of processes
    // and leave the steps under the remaining ones as they are.
    const std::vector<TQueryParams> keys = {{}, {{"id_usr", user}}, {{"fields", "cvx.dta_inc_cvx,ge,01/03/2024"}}};
    for (const TQueryParams& params : keys) {
        SCOPED_TRACE(params.empty() ? "no key" : params.begin()->second);
        Probe<TServiceProcessoPendenciaAssinatura> service(*context_, definition_, params);
        service.Prepare(service.qryPrincipal, service.frxReport);
        service.qryPrincipal.Open();
        service.qryTramites.Open();
        // The macro is set in both cases, to an empty text when there is no user, so that its name
        // does not stay in the SQL. The parameter exists only once the macro has brought it in,
        // hence the order of the two lines.
        auto userKey = [&](db::Query& query) {
            query.MacroByName("filtro_usuario").SetValue(params.count("id_usr") ? "and utr.id_usr_utr = :id_usr_utr" : "");
            if (params.count("id_usr")) query.ParamByName("id_usr_utr").SetAsString(user);
        };
        // The steps take no request filter: only the user key.
        const std::size_t seen = Compare(
            service.qryPrincipal,
            {DetailCheck(&service.qryPrincipal, &service.qryTramites, kTramites,
                         {"ID_FTR", "ID_CVX_FTR", "TEXTO_FTR", "ID_USR_UTR", "NOME_UTR", "ARQUIVO_FTA", "NUM_FTR"})
                 .Keys(userKey)},
            {});
        EXPECT_GT(seen, 0u);
    }
}

// Each test runs once per database, and the name generator makes the two runs readable in the
// results, ending in "/Fixture" or "/Generated" instead of a number.
INSTANTIATE_TEST_SUITE_P(Databases, SetBasedStatementsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Generated" : "Fixture"; });

}  // namespace
