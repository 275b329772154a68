/*
 * Turns a TAvaliacaoDefinition into seven queries, each handed to the report layout through its
 * own dataset, and fills them when the report is prepared. The constructor creates the queries and
 * links the details to their masters, but opens none of them. BeforePrepareReport then writes the
 * period text, applies the request's parameters to each query and opens them with masters ahead of
 * details. A derived service supplies its SQL, field lists and names through the definition alone.
 */
#include "reports/Reports.Services.Avaliacao.h"

#include <algorithm>
#include <string>

#include "reports/Reports.Layouts.h"
#include "reports/Reports.Services.Analise.Detalhado.h"

namespace {

// The first operand is made a std::string because two const char* cannot be added. Callers pass a
// query name plus 3, which skips "qry": "qryMediaAssunto" + 3 is "MediaAssunto", giving
// "dbMediaAssunto".
std::string Prefixed(const char* APrefix, const char* AName) { return std::string(APrefix) + AName; }

}  // namespace

// Members are initialised in the order the header declares them, so a query must stay declared
// before the dataset that wraps it. FPeriodField and FAnswersPage keep the definition's pointers,
// not copies of the text, so that text must outlive this object, as string literals do.
TServiceAvaliacao::TServiceAvaliacao(web::WebContext& AContext, const TAvaliacaoDefinition& ADefinition)
    : TProviderConnection(AContext),
      qryMediaItem(AddQuery(ADefinition.mediaQuery, ADefinition.mediaSQL)),
      dbMediaItem(AddReportDataSet(Prefixed("db", ADefinition.mediaQuery + 3), ADefinition.mediaUserName, qryMediaItem,
                                   TAnaliseSituacoes::SelfAliases(ADefinition.mediaFields))),
      frxReport(AddReport("frxReport", BuiltInLayout(ADefinition.layout))),
      qryQuadroGeral(AddQuery("qryQuadroGeral", ADefinition.quadroGeralSQL)),
      dbQuadroGeral(AddReportDataSet("dbQuadroGeral", "QuadroGeral", qryQuadroGeral,
                                     TAnaliseSituacoes::SelfAliases(ADefinition.quadroGeralFields))),
      qryItens(AddQuery(ADefinition.itemQuery, ADefinition.itemSQL)),
      dbItens(AddReportDataSet(Prefixed("db", ADefinition.itemQuery + 3), ADefinition.itemUserName, qryItens,
                               TAnaliseSituacoes::SelfAliases(ADefinition.itemFields))),
      qryQuestoes(AddDetailQuery("qryQuestoes", ADefinition.questoesSQL)),
      dbQuestoes(AddReportDataSet("dbQuestoes", "Questoes", qryQuestoes,
                                  TAnaliseSituacoes::SelfAliases(ADefinition.questoesFields))),
      qryRespostas(AddDetailQuery("qryRespostas", ADefinition.respostasSQL)),
      dbRespostas(AddReportDataSet("dbRespostas", "Respostas", qryRespostas,
                                   TAnaliseSituacoes::SelfAliases(ADefinition.respostasFields))),
      qryQuestoesAbertas(AddDetailQuery("qryQuestoesAbertas", ADefinition.questoesAbertasSQL)),
      dbQuestoesAbertas(AddReportDataSet("dbQuestoesAbertas", "QuestoesAbertas", qryQuestoesAbertas,
                                         TAnaliseSituacoes::SelfAliases(ADefinition.questoesAbertasFields))),
      qryRespostasAbertas(AddDetailQuery("qryRespostasAbertas", ADefinition.respostasAbertasSQL)),
      dbRespostasAbertas(AddReportDataSet("dbRespostasAbertas", "RespostasAbertas", qryRespostasAbertas,
                                          TAnaliseSituacoes::SelfAliases(ADefinition.respostasAbertasFields))),
      FPeriodField(ADefinition.periodField),
      FAnswersPage(ADefinition.answersPage),
      FAnswersPageOnlyWithItems(ADefinition.answersPageOnlyWithItems) {
    // A two-column key such as "QUESTAO_CRQ;ID_CAR". With the question text alone, a question
    // asked under two items would show the answers of both.
    const std::string question = std::string(ADefinition.questionField) + ";" + ADefinition.itemKey;
    // dsAssuntos / dsServicos, dsRespostas, dsQuestoesAbertas.
    qryQuestoes.SetMasterSource(&qryItens, ADefinition.itemKey);
    qryRespostas.SetMasterSource(&qryQuestoes, question);
    qryQuestoesAbertas.SetMasterSource(&qryItens, ADefinition.itemKey);
    qryRespostasAbertas.SetMasterSource(&qryQuestoesAbertas, question);
}

void TServiceAvaliacao::BeforePrepareReport(report::Report& AReport) {
    TProviderConnection::BeforePrepareReport(AReport);
    // A customised layout may lack some of the period lines.
    const std::string period = GetPeriodDescription(FPeriodField);
    // Labels lblPeriodo1 to lblPeriodo4 all receive the same text.
    for (int line = 1; line <= 4; ++line)
        if (report::View* memo = AReport.GetLayout().FindView("lblPeriodo" + std::to_string(line))) memo->text = period;

    // The details time their own runs: opened plainly, so that the execution
    // line counts them once.
    for (db::Query* query :
         {&qryQuadroGeral, &qryMediaItem, &qryItens, &qryQuestoes, &qryRespostas, &qryQuestoesAbertas, &qryRespostasAbertas}) {
        // Parameters go in before the query is opened. The list order matters too: qryItens comes
        // before qryQuestoes, which comes before qryRespostas, so a detail finds its master
        // already open.
        ParamsHandler().Query(*query).QueryParams(FQueryParams).HandlerParams();
        if (query->Master()) query->Open();
        else OpenQuery(*query);
    }

    // This test has to follow the loop, because only then is qryItens open and its emptiness a
    // result of the request's filters.
    if (FAnswersPageOnlyWithItems && qryItens.IsEmpty()) {
        auto& pages = AReport.GetLayout().pages;
        pages.erase(std::remove_if(pages.begin(), pages.end(),
                                   [this](const report::Page& page) { return report::NamesEqual(page.name, FAnswersPage); }),
                    pages.end());
    }
}
