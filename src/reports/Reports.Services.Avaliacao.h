#pragma once
// The shape shared by the two evaluation reports (processes by subject, and
// the services of the service charter): seven queries, each with the
// request's filters.
//
//   count per item (main query) ─ average grade per item ─ list of items
//   list of items ─┬─ closed questions of the item ─ answer counts of a question
//                  └─ open questions of the item ─ written answers of a question
//
// The details follow their master on the item id and the question text and
// run again for each master row while the report prints. Four pages: counts,
// averages, one page of closed-question charts per item, and the written
// answers per item.
#include <string>
#include <vector>

#include "framework/Providers.Connection.h"

struct TAvaliacaoDefinition {
    const char* layout;                 // built-in layout file
    const char* periodField;            // the date column of the period lines
    const char* mediaQuery;             // "qryMediaAssunto" / "qryMedia"
    const char* mediaUserName;          // "MediaAssunto" / "Media"
    const char* itemQuery;              // "qryAssuntos" / "qryServicos"
    const char* itemUserName;           // "Assuntos" / "Servicos"
    const char* itemKey;                // "ID_ASS" / "ID_CAR"
    const char* questionField;          // "QUESTAO_FRQ" / "QUESTAO_CRQ"
    const char* answersPage;            // the written-answers page, left out when there is no item
    bool answersPageOnlyWithItems;
    std::string quadroGeralSQL, mediaSQL, itemSQL, questoesSQL, respostasSQL, questoesAbertasSQL,
        respostasAbertasSQL;
    std::vector<std::string> quadroGeralFields, mediaFields, itemFields, questoesFields, respostasFields,
        questoesAbertasFields, respostasAbertasFields;
};

class TServiceAvaliacao : public TProviderConnection {
public:
    TServiceAvaliacao(web::WebContext& AContext, const TAvaliacaoDefinition& ADefinition);

    db::Query& qryMediaItem;            // named by the definition
    TReportDataSet& dbMediaItem;
    report::Report& frxReport;
    db::Query& qryQuadroGeral;
    TReportDataSet& dbQuadroGeral;
    db::Query& qryItens;                // named by the definition
    TReportDataSet& dbItens;
    db::Query& qryQuestoes;
    TReportDataSet& dbQuestoes;
    db::Query& qryRespostas;
    TReportDataSet& dbRespostas;
    db::Query& qryQuestoesAbertas;
    TReportDataSet& dbQuestoesAbertas;
    db::Query& qryRespostasAbertas;
    TReportDataSet& dbRespostasAbertas;

protected:
    void BeforePrepareReport(report::Report& AReport) override;

private:
    const char* FPeriodField;
    const char* FAnswersPage;
    bool FAnswersPageOnlyWithItems;
};
