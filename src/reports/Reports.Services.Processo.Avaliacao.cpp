/*
 * Supplies the SQL, column lists and names with which TServiceAvaliacao reports on evaluated
 * processes by subject. Definition builds the counts, averages and item list from kDescricao and
 * kAvaliados, and the question and answer statements from Respostas. The latter take the current
 * subject, and for answers also the current question, as parameters, so their rows depend on the
 * master row. The constructor passes the definition to the base class, which links and opens the
 * queries.
 */
#include "reports/Reports.Services.Processo.Avaliacao.h"

namespace {

// The subject, preceded by its parent subject and " - " when it has one.
const std::string kDescricao =
    "       case\n"
    "         when coalesce(ass.idsup_ass, 0) > 0 then a.descricao_ass || ' - ' || ass.descricao_ass\n"
    "         else ass.descricao_ass\n"
    "       end as descricao_ass\n";

// The alias a, the parent subject, is joined here for kDescricao to read, so the two pieces must
// be used together. The join is a left one to keep subjects without a parent.
const std::string kAvaliados =
    "  from doc_corvexa cvx\n"
    " inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
    "  left join doc_assunto a on a.id_ass = ass.idsup_ass\n"
    " where cvx.avaliado_cvx = 2\n"
    " !filters\n";

// Answers of evaluated processes, of one type (0 closed, 1 open), not empty.
std::string Respostas(const char* AType) {
    // The text ends inside the where clause, so callers can append further "and" conditions before
    // their group by.
    return std::string(
               "  from doc_corvexa_resposta_questao frq\n"
               " inner join doc_corvexa cvx on cvx.id_cvx = frq.id_cvx_frq\n"
               " inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx\n"
               " where cvx.avaliado_cvx = 2\n"
               "   and frq.tipo_frq = ") +
           AType + "\n   and coalesce(frq.resposta_frq, '') <> ''\n";
}

TAvaliacaoDefinition Definition() {
    // The parameter names match the master columns, QUESTAO_FRQ and ID_ASS, that the base class
    // links the details on.
    const std::string questao = "   and frq.questao_frq = :questao_frq\n";
    // This piece ends with !filters and so goes last among the conditions, directly before the
    // group by.
    const std::string assunto = "   and ass.id_ass = :id_ass\n !filters\n";
    // Members are filled by position, in the order the struct declares them. The true makes the
    // base class drop PageRespostasAbertas when no subject is found.
    TAvaliacaoDefinition d{"AvaliacaoProcesso.fr3", "DTA_INC_CVX", "qryMediaAssunto", "MediaAssunto", "qryAssuntos",
                           "Assuntos", "ID_ASS", "QUESTAO_FRQ", "PageRespostasAbertas", true, {}, {}, {}, {}, {}, {}, {},
                           {}, {}, {}, {}, {}, {}, {}};
    // Rows are grouped by the composed text: a child "Alvará" under "Obras" counts as "Obras -
    // Alvará", apart from an "Alvará" under another parent.
    d.quadroGeralSQL = "select count(cvx.id_cvx) as quantidade,\n" + kDescricao + kAvaliados + " group by 2\n order by 1 desc";
    d.mediaSQL = "select avg(cvx.avaliacao_cvx) as media,\n" + kDescricao + kAvaliados + " group by 2\n order by 1 desc";
    // Grouping by id as well keeps two subjects with the same text as separate items, each with
    // its own questions.
    d.itemSQL = "select ass.id_ass,\n" + kDescricao + kAvaliados + " group by 1, 2\n order by 2";
    d.questoesSQL = "select frq.questao_frq, ass.id_ass\n" + Respostas("0") + assunto +
                    " group by ass.descricao_ass, frq.questao_frq, ass.id_ass\n"
                    " order by ass.descricao_ass, frq.questao_frq, ass.id_ass";
    // The count is per distinct answer text within one question and subject.
    d.respostasSQL = "select frq.questao_frq, frq.resposta_frq, ass.id_ass, count(frq.id_frq) as quantidade\n" +
                     Respostas("0") + questao + assunto +
                     " group by ass.descricao_ass, frq.questao_frq, frq.resposta_frq, ass.id_ass\n"
                     " order by ass.descricao_ass, frq.questao_frq, frq.resposta_frq, ass.id_ass";
    d.questoesAbertasSQL = "select frq.questao_frq, ass.id_ass\n" + Respostas("1") + assunto +
                           " group by ass.descricao_ass, frq.questao_frq, ass.id_ass\n"
                           " order by ass.descricao_ass, frq.questao_frq, ass.id_ass";
    // Equal answers with different dates remain separate rows, since the date is grouped too.
    d.respostasAbertasSQL = "select frq.questao_frq, frq.resposta_frq, ass.id_ass, frq.dta_inc_frq\n" + Respostas("1") +
                            questao + assunto +
                            " group by ass.descricao_ass, frq.questao_frq, frq.resposta_frq, ass.id_ass, frq.dta_inc_frq\n"
                            " order by ass.descricao_ass, frq.questao_frq, frq.resposta_frq, ass.id_ass, frq.dta_inc_frq";
    d.quadroGeralFields = {"QUANTIDADE", "DESCRICAO_ASS"};
    d.mediaFields = {"MEDIA", "DESCRICAO_ASS"};
    d.itemFields = {"ID_ASS", "DESCRICAO_ASS"};
    d.questoesFields = {"QUESTAO_FRQ", "ID_ASS"};
    d.respostasFields = {"QUESTAO_FRQ", "RESPOSTA_FRQ", "ID_ASS", "QUANTIDADE"};
    d.questoesAbertasFields = {"QUESTAO_FRQ", "ID_ASS"};
    d.respostasAbertasFields = {"QUESTAO_FRQ", "RESPOSTA_FRQ", "ID_ASS", "DTA_INC_FRQ"};
    return d;
}

}  // namespace

// The two references rename queries owned through the base class, whose constructor has finished
// by the time they are bound.
TServiceProcessoAvaliacao::TServiceProcessoAvaliacao(web::WebContext& AContext)
    : TServiceAvaliacao(AContext, Definition()), qryMediaAssunto(qryMediaItem), qryAssuntos(qryItens) {}
