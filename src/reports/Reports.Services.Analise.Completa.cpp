/*
 * Builds the dashboard's SQL from shared text fragments, ties each query to a report dataset and
 * runs them all just before the report is prepared. The constructor creates queries and datasets
 * and links the detail queries to their masters. BeforePrepareReport then sets the municipality,
 * writes the period lines, applies the request's filters and opens the queries, in that order. The
 * detail texts take no parameter from their master: each selects the key as a column, and the link
 * narrows the rows while printing.
 */
#include "reports/Reports.Services.Analise.Completa.h"

#include <string>

#include "reports/Reports.Layouts.h"
#include "reports/Reports.Services.Analise.Detalhado.h"

namespace {

// Every query counts only processes whose subject has a process type.
const std::string kProcessos =
    "  from doc_corvexa cvx\n"
    " inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
    " inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass\n";

// Yields labels such as 'Mar/2024'. The queries using it also select the month number to sort on,
// because the label would sort alphabetically, with 'Abr' before 'Jan'. The fragment ends in a
// comma, so another column has to follow it.
const std::string kMesAno =
    "       case extract(month from cvx.dta_inc_cvx)\n"
    "         when 1 then 'Jan'\n"
    "         when 2 then 'Fev'\n"
    "         when 3 then 'Mar'\n"
    "         when 4 then 'Abr'\n"
    "         when 5 then 'Mai'\n"
    "         when 6 then 'Jun'\n"
    "         when 7 then 'Jul'\n"
    "         when 8 then 'Ago'\n"
    "         when 9 then 'Set'\n"
    "         when 10 then 'Out'\n"
    "         when 11 then 'Nov'\n"
    "         when 12 then 'Dez'\n"
    "       end || '/' || cast(extract(year from cvx.dta_inc_cvx) as varchar(4)) as mes_ano,\n";

// The neighbourhood of the process's address, or "Outros Municípios" for an
// address in another municipality than the entity's.
const std::string kBairro =
    "       case\n"
    "         when enr.id_mun_enr <> :id_local then 'Outros Municípios'\n"
    "         else case\n"
    "                when coalesce(trim(enr.nome_bai_enr), '') = '' then coalesce(bai.nome_bai, 'NÃO INFORMADO')\n"
    "                else enr.nome_bai_enr\n"
    "              end\n"
    "       end as bairro,\n";

// Supplies the aliases enr and bai that the neighbourhood columns read. The left joins keep
// processes without an address: id_mun_enr is then null, the municipality comparison is not true,
// and kBairro falls through to 'NÃO INFORMADO'.
const std::string kEndereco =
    " left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx\n"
    " left join doc_bairro bai on bai.id_bai = enr.id_bai_enr\n";

// The requester of a process, read from the units that dispatched its first
// step: a unit of the organisation chart counts as staff; each distinct
// candidate counts the process once.
const std::string kTipoColumn =
    "       case\n"
    "         when (a.id_usr = 0) or (a.id_usr is null) then 'Anônimo'\n"
    "         when a.tipo_usr = 0 then 'Servidor'\n"
    "         when a.tipo_usr = 1 then case\n"
    "                                    when a.tipo_pes = 0 then 'Municipe'\n"
    "                                    when a.tipo_pes = 1 then 'Empresa'\n"
    "                                    when a.tipo_pes = 2 then 'Turista'\n"
    "                                  end\n"
    "         else 'Anônimo'\n"
    "       end as tipo,\n";

// The inner join leaves out a process that has no step numbered 1, while the left join keeps one
// whose first step has no dispatching unit, which kTipoColumn labels 'Anônimo'. The distinct
// collapses repeated dispatches: three by one user with the same type give one row, but two
// different users give two, so the process adds 2 to the totals. A unit without a user is also
// 'Anônimo', even if it belongs to the organisation chart, because kTipoColumn tests id_usr first.
const std::string kPrimeiroTramiteJoin =
    " inner join doc_corvexa_tramite ftr on ftr.id_cvx_ftr = cvx.id_cvx and ftr.num_ftr = 1\n"
    " left join(select distinct usr.id_usr, fto.id_ftr_fto,\n"
    "                           case\n"
    "                             when coalesce(utr.id_org_utr, 0) > 0 then 0\n"
    "                             else usr.tipo_usr\n"
    "                           end as tipo_usr,\n"
    "                           pes.tipo_pes\n"
    "             from doc_corvexa_tramitacao fto\n"
    "            inner join doc_unidade_tramitacao utr on fto.id_utrde_fto = utr.id_utr\n"
    "            left join aut_usuario usr on usr.id_usr = utr.id_usr_utr\n"
    "            left join doc_pessoa pes on pes.id_pes = usr.id_pes_usr) a on a.id_ftr_fto = ftr.id_ftr\n";

// Being an inner join, this leaves processes without a channel out of each query that uses it.
const std::string kOrigem = " inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx\n";
// Has no trailing comma, so it must be the last column, directly before the from clause.
const std::string kTotal = "       count(cvx.id_cvx) as total\n";
// The department and channel details read every department (channel) at
// once; the report shows the rows of the one printed (narrowed on
// ID_ORG_ASS and ID_ORC in memory). A subject without a department is no
// department's: its rows are left out here.
const std::string kDoOrganograma = " where ass.id_org_ass is not null\n";

// Strings in one source file are initialised in order of definition. The fragments must therefore
// stay above the queries that concatenate them; a query placed earlier would read a string not yet
// constructed.
const std::string kQuadroGeral = "select extract(month from cvx.dta_inc_cvx) as mes,\n" + kMesAno + kTotal + kProcessos +
                                 " !filters\n group by 1, 2\n order by 1";

// The inner join drops subjects without a department, whereas kOrganogramas keeps them under 'Não
// configurado'. Grouping is on the short name, so departments sharing one would share a bar.
const std::string kSecretarias =
    "select org.nomeabrev_org, count(cvx.id_cvx) as total\n"
    "  from doc_corvexa cvx\n"
    " inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
    " inner join doc_organograma org on org.id_org = ass.id_org_ass\n"
    " inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass\n"
    " !filters\n group by 1\n order by 2 desc";

// Groups by the parent subject. Processes whose subject has no parent do not appear, because the
// parent is inner joined.
const std::string kTipoSolicitacao =
    "select asssup.descricao_ass, count(cvx.id_cvx) as total\n"
    "  from doc_corvexa cvx\n"
    " inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
    " inner join doc_assunto asssup on asssup.id_ass = ass.idsup_ass\n"
    " inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass\n"
    " !filters\n group by 1\n order by 2 desc";

// The totals may add up to more than the number of processes, since a process counts once for each
// distinct requester of its first step.
const std::string kTipoManifestante = std::string("select\n") + kTipoColumn + kTotal + kProcessos +
                                      kPrimeiroTramiteJoin + " !filters\n group by 1\n order by 2 desc";

// ID_ORC is selected as well as the description because the requester types per channel are linked
// on it. It also keeps two channels with the same description apart.
const std::string kCanaisEntrada = "select orc.id_orc, orc.descricao_orc, count(cvx.id_cvx) as total\n" + kProcessos +
                                   kOrigem + " !filters\n group by 1, 2\n order by 3 desc";

// Reads the requester types of all channels in one run; the leading ID_ORC lets the master link
// pick those of the current channel.
const std::string kTipoManifestanteCanais = std::string("select orc.id_orc,\n") + kTipoColumn + kTotal +
                                            kProcessos + kOrigem + kPrimeiroTramiteJoin +
                                            " where orc.id_orc is not null\n !filters\n group by 1, 2\n order by 3 desc";

// The limit applies after grouping and sorting, so these are the ten largest totals. Subjects with
// the same description are merged into one row, and a tie at the tenth place has no defined
// winner.
const std::string kMaisSolicitados = "select first 10 ass.descricao_ass, count(cvx.id_cvx) as total\n" + kProcessos +
                                     " !filters\n group by 1\n order by 2 desc";

// 'Outros Municípios' and 'NÃO INFORMADO' are ordinary groups here and can each take one of the
// ten places.
const std::string kBairros =
    "select first 10\n" + kBairro + kTotal + kProcessos + kEndereco + " !filters\n group by 1\n order by 2 desc";

// Same columns and joins as kBairros without the limit, so it needs the :id_local parameter too. A
// change to the neighbourhood rule belongs in kBairro, where it reaches both.
const std::string kBairrosLista =
    "select\n" + kBairro + kTotal + kProcessos + kEndereco + " !filters\n group by 1\n order by 2 desc";

// Master of the department section. Subjects without a department gather in the row with ID_ORG 0;
// the detail queries leave out null departments, so that row has a total but no matching lines
// from those subjects.
const std::string kOrganogramas =
    "select coalesce(org.id_org, 0) as id_org, coalesce(org.nome_org, 'Não configurado') as nome_org,\n" + kTotal +
    kProcessos + " left join doc_organograma org on org.id_org = ass.id_org_ass\n !filters\n group by 1, 2\n order by 2";

// Sorted by month over all departments together. Narrowing to one department keeps the relative
// order, so its months still come out in sequence.
const std::string kMensalOrg = "select ass.id_org_ass, extract(month from cvx.dta_inc_cvx) as mes,\n" + kMesAno + kTotal +
                               kProcessos + kDoOrganograma + " !filters\n group by 1, 2, 3\n order by 2";

// The descending order runs across departments, yet the rows left for a single department are
// still in descending order.
const std::string kCanaisEntradaOrg = "select ass.id_org_ass, orc.descricao_orc, count(cvx.id_cvx) as total\n" +
                                      kProcessos + kOrigem + kDoOrganograma + " !filters\n group by 1, 2\n order by 3 desc";

// Unlike kTipoManifestante this also joins the channel, so a process without one is missing here
// though it counts in the overall chart.
const std::string kTipoManifestanteOrg = std::string("select ass.id_org_ass,\n") + kTipoColumn + kTotal +
                                         kProcessos + kOrigem + kPrimeiroTramiteJoin + kDoOrganograma +
                                         " !filters\n group by 1, 2\n order by 3 desc";

// The department is that of the process's own subject, while the description is its parent's. One
// parent can therefore appear under several departments.
const std::string kTipoSolicitacaoOrg =
    "select ass.id_org_ass, asssup.descricao_ass, count(cvx.id_cvx) as total\n"
    "  from doc_corvexa cvx\n"
    " inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
    " inner join doc_assunto asssup on asssup.id_ass = ass.idsup_ass\n"
    " inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass\n" +
    kDoOrganograma + " !filters\n group by 1, 2\n order by 3 desc";

// Per department the record's name comes first, and there is no
// municipality check.
const std::string kBairrosOrg =
    "select ass.id_org_ass, coalesce(coalesce(bai.nome_bai, enr.nome_bai_enr), 'NÃO INFORMADO') as bairro,\n" + kTotal +
    kProcessos + kEndereco + kDoOrganograma + " !filters\n group by 1, 2\n order by 3 desc";

// Has no row limit: the run covers all departments at once, so a "first 10" would cut the combined
// list instead of each department's.
const std::string kServicosOrg = "select ass.id_org_ass, ass.descricao_ass, count(cvx.id_cvx) as total\n" + kProcessos +
                                 kDoOrganograma + " !filters\n group by 1, 2\n order by 3 desc";

using TAnaliseSituacoes::SelfAliases;

}  // namespace

// Members are initialised in the order the header declares them, whatever the order written here.
// Each query must be declared before its dataset, which takes a reference to it. The master links
// are made in the body because qryOrganogramas is created after the detail queries that follow it.
// The alias lists must name the columns of the matching SQL; a new column needs an entry there as
// well. In the link calls the master's field comes first and the detail's second; the channel link
// gives ID_ORC once because both sides use that name.
TServicesAnaliseCompleta::TServicesAnaliseCompleta(web::WebContext& AContext)
    : TProviderConnection(AContext),
      frxReport(AddReport("frxReport", BuiltInLayout("AnaliseCompleta.fr3"))),
      qryQuadroGeral(AddQuery("qryQuadroGeral", kQuadroGeral)),
      dbQuadroGeral(AddReportDataSet("dbQuadroGeral", "dbQuadroGeral", qryQuadroGeral,
                                     SelfAliases({"MES_ANO", "TOTAL", "MES"}))),
      qrySecretarias(AddQuery("qrySecretarias", kSecretarias)),
      dbSecretarias(AddReportDataSet("dbSecretarias", "dbSecretarias", qrySecretarias,
                                     SelfAliases({"NOMEABREV_ORG", "TOTAL"}))),
      qryTipoSolicitacao(AddQuery("qryTipoSolicitacao", kTipoSolicitacao)),
      dbTipoSolicitacao(AddReportDataSet("dbTipoSolicitacao", "dbTipoSolicitacao", qryTipoSolicitacao,
                                         SelfAliases({"DESCRICAO_ASS", "TOTAL"}))),
      qryTipoManifestante(AddQuery("qryTipoManifestante", kTipoManifestante)),
      dbTipoManifestante(AddReportDataSet("dbTipoManifestante", "dbTipoManifestante", qryTipoManifestante,
                                          SelfAliases({"TIPO", "TOTAL"}))),
      qryCanaisEntrada(AddQuery("qryCanaisEntrada", kCanaisEntrada)),
      dbCanaisEntrada(AddReportDataSet("dbCanaisEntrada", "dbCanaisEntrada", qryCanaisEntrada,
                                       SelfAliases({"TOTAL", "DESCRICAO_ORC", "ID_ORC"}))),
      qryMaisSolicitados(AddQuery("qryMaisSolicitados", kMaisSolicitados)),
      dbMaisSolicitados(AddReportDataSet("dbMaisSolicitados", "dbMaisSolicitados", qryMaisSolicitados,
                                         SelfAliases({"DESCRICAO_ASS", "TOTAL"}))),
      qryBairros(AddQuery("qryBairros", kBairros)),
      dbBairros(AddReportDataSet("dbBairros", "dbBairros", qryBairros, SelfAliases({"BAIRRO", "TOTAL"}))),
      qryMensalOrg(AddDetailQuery("qryMensalOrg", kMensalOrg)),
      dbMensalOrg(AddReportDataSet("dbMensalOrg", "dbMensalOrg", qryMensalOrg,
                                   SelfAliases({"ID_ORG_ASS", "MES_ANO", "TOTAL", "MES"}))),
      qryTipoSolicitacaoOrg(AddDetailQuery("qryTipoSolicitacaoOrg", kTipoSolicitacaoOrg)),
      dbTipoSolicitacaoOrg(AddReportDataSet("dbTipoSolicitacaoOrg", "dbTipoSolicitacaoOrg", qryTipoSolicitacaoOrg,
                                            SelfAliases({"DESCRICAO_ASS", "TOTAL", "ID_ORG_ASS"}))),
      qryTipoManifestanteOrg(AddDetailQuery("qryTipoManifestanteOrg", kTipoManifestanteOrg)),
      dbTipoManifestanteOrg(AddReportDataSet("dbTipoManifestanteOrg", "dbTipoManifestanteOrg", qryTipoManifestanteOrg,
                                             SelfAliases({"TIPO", "TOTAL", "ID_ORG_ASS"}))),
      qryCanaisEntradaOrg(AddDetailQuery("qryCanaisEntradaOrg", kCanaisEntradaOrg)),
      dbCanaisEntradaOrg(AddReportDataSet("dbCanaisEntradaOrg", "dbCanaisEntradaOrg", qryCanaisEntradaOrg,
                                          SelfAliases({"TOTAL", "DESCRICAO_ORC", "ID_ORG_ASS"}))),
      qryServicosOrg(AddDetailQuery("qryServicosOrg", kServicosOrg)),
      dbServicosOrg(AddReportDataSet("dbServicosOrg", "dbServicosOrg", qryServicosOrg,
                                     SelfAliases({"DESCRICAO_ASS", "TOTAL", "ID_ORG_ASS"}))),
      qryBairrosOrg(AddDetailQuery("qryBairrosOrg", kBairrosOrg)),
      dbBairrosOrg(AddReportDataSet("dbBairrosOrg", "dbBairrosOrg", qryBairrosOrg,
                                    SelfAliases({"BAIRRO", "TOTAL", "ID_ORG_ASS"}))),
      qryOrganogramas(AddQuery("qryOrganogramas", kOrganogramas)),
      dbOrganogramas(AddReportDataSet("dbOrganogramas", "dbOrganogramas", qryOrganogramas,
                                      SelfAliases({"ID_ORG", "NOME_ORG", "TOTAL"}))),
      qryBairrosLista(AddQuery("qryBairrosLista", kBairrosLista)),
      dbBairrosLista(AddReportDataSet("dbBairrosLista", "dbBairrosLista", qryBairrosLista,
                                      SelfAliases({"BAIRRO", "TOTAL"}))),
      qryTipoManifestanteCanais(AddDetailQuery("qryTipoManifestanteCanais", kTipoManifestanteCanais)),
      dbTipoManifestanteCanais(AddReportDataSet("dbTipoManifestanteCanais", "dbTipoManifestanteCanais",
                                                qryTipoManifestanteCanais, SelfAliases({"TIPO", "TOTAL"}))) {
    // dsOrganogramas: the six department charts follow the department printed.
    for (db::Query* detail : {&qryMensalOrg, &qryTipoSolicitacaoOrg, &qryTipoManifestanteOrg, &qryCanaisEntradaOrg,
                              &qryServicosOrg, &qryBairrosOrg})
        detail->SetMasterSource(&qryOrganogramas, "ID_ORG", "ID_ORG_ASS");
    // dsCanaisEntrada: the requester types of the channel printed.
    qryTipoManifestanteCanais.SetMasterSource(&qryCanaisEntrada, "ID_ORC");
}

// Completes the queries and the layout before printing. Parameters and filters have to be in place
// before a query opens, since its rows are read with the values it holds at that moment.
void TServicesAnaliseCompleta::BeforePrepareReport(report::Report& AReport) {
    TProviderConnection::BeforePrepareReport(AReport);
    // Fetched once so that both neighbourhood queries compare addresses with the same
    // municipality.
    const std::int64_t municipality = GetEntityMunicipality();
    // Only kBairros and kBairrosLista include kBairro and with it :id_local. Another query that
    // takes up that fragment must be given the parameter here too.
    qryBairros.ParamByName("ID_LOCAL").SetAsLargeInt(municipality);
    qryBairrosLista.ParamByName("ID_LOCAL").SetAsLargeInt(municipality);

    // A customised layout may lack some of the period lines: those it has
    // still show the period.
    const std::string period = GetPeriodDescription("DTA_INC_CVX");
    // The layout names its period lines lblPeriodo1 to lblPeriodo10. An eleventh would stay
    // unfilled until this bound is raised.
    for (int line = 1; line <= 10; ++line)
        if (report::View* memo = AReport.GetLayout().FindView("lblPeriodo" + std::to_string(line))) memo->text = period;

    // The details time their own runs: opened plainly, so that the execution
    // line counts them once. Each runs once; the report narrows it in memory.
    for (db::Query* query : {&qryQuadroGeral, &qrySecretarias, &qryTipoSolicitacao, &qryTipoManifestante,
                             &qryCanaisEntrada, &qryMaisSolicitados, &qryBairros, &qryBairrosLista,
                             &qryTipoManifestanteCanais, &qryMensalOrg, &qryCanaisEntradaOrg, &qryTipoManifestanteOrg,
                             &qryTipoSolicitacaoOrg, &qryBairrosOrg, &qryServicosOrg, &qryOrganogramas}) {
        // Runs for masters and details alike, so that a department's charts count under the same
        // filters as its total. A query added to the class must join this list, or it is neither
        // filtered nor opened here.
        ParamsHandler().Query(*query).QueryParams(FQueryParams).HandlerParams();
        // Master() tells details apart by the links made in the constructor; a detail left
        // unlinked there would take the other branch.
        if (query->Master()) query->Open();
        else OpenQuery(*query);
    }
}
