/*
 * Supplies the SQL, column lists and names with which TServiceAvaliacao reports on the ratings of
 * services. Definition assembles the seven statements from two shared pieces: kNotas for those
 * that aggregate ratings, and Respostas for those that read answers. The constructor passes the
 * result to the base class, which creates, links and opens the queries. The detail statements
 * carry no key parameters, so each returns the rows of all services together.
 */
#include "reports/Reports.Services.Carta.Servico.Avaliacao.h"

namespace {

// The !filters macro ends this piece, so callers append their group by and order by after it. It
// is a std::string so that a literal can be joined to it with +.
const std::string kNotas =
    "from DOC_CARTASERVICO_NOTA CAN\n"
    "inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CAN.ID_CAR_CAN\n"
    "!filters\n";

// Answers of one type (0 closed, 1 open), not empty, of every service at
// once (each service shows its own: the details are narrowed on ID_CAR and
// QUESTAO_CRQ in memory). An answer counts once, when its service has a
// rating that the filters keep (they may name the ratings' columns, CAN).
std::string Respostas(const char* AType) {
    // The rating is tested with exists because a join would repeat each answer per rating: 5
    // answers to a service with 3 ratings would count as 15. The filters sit inside the subquery,
    // the only place where CAN is visible.
    return std::string(
               "from DOC_CARTASERVICO_RESPOSTA CRQ\n"
               "inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CRQ.ID_CAR_CRQ\n"
               "where CRQ.TIPO_CRQ = ") +
           AType +
           " and\n"
           "      coalesce(CRQ.RESPOSTA_CRQ, '') <> '' and\n"
           "      exists(select 1\n"
           "             from DOC_CARTASERVICO_NOTA CAN\n"
           "             where CAN.ID_CAR_CAN = CAR.ID_CAR\n"
           "             !filters)\n";
}

TAvaliacaoDefinition Definition() {
    // The values are matched to the struct's members by position, so reordering the struct breaks
    // this list. The false keeps the written-answers page even when no service is found; the empty
    // braces stand for the SQL texts and field lists assigned below.
    TAvaliacaoDefinition d{"AvaliacaoCartaServico.fr3", "DTA_INC_CAN", "qryMedia", "Media", "qryServicos", "Servicos",
                           "ID_CAR", "QUESTAO_CRQ", "PageRespostasAbertas", false, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                           {}, {}, {}, {}};
    // Grouping is by the name in column 2, so services that share a name fall into one row.
    d.quadroGeralSQL = "select count(CAN.ID_CAN) as QUANTIDADE, CAR.NOME_CAR\n" + kNotas + "group by 2\norder by 1 desc";
    d.mediaSQL = "select avg(CAN.NOTA_CAN) as MEDIA, CAR.NOME_CAR\n" + kNotas + "group by 2\norder by 1 desc";
    // A service is listed when it has both a rating and an answer of either type. The join yields
    // a row per rating, and the group by folds them back into one.
    d.itemSQL =
        "select CAR.ID_CAR, CAR.NOME_CAR\n"
        "from DOC_CARTASERVICO CAR\n"
        "inner join DOC_CARTASERVICO_NOTA CAN on CAR.ID_CAR = CAN.ID_CAR_CAN\n"
        "where exists(select 1\n"
        "             from DOC_CARTASERVICO_RESPOSTA A\n"
        "             where A.ID_CAR_CRQ = CAR.ID_CAR)\n"
        "!filters\n"
        "group by 1, 2\n"
        "order by 2";
    // Without an aggregate, the group by acts as a distinct: one row per question and service.
    d.questoesSQL = "select CRQ.QUESTAO_CRQ, CAR.ID_CAR\n" + Respostas("0") +
                    "group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR\n"
                    "order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR";
    // Three answers "Sim" and one "Não" to a question give two rows, with QUANTIDADE 3 and 1.
    d.respostasSQL = "select CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, count(CRQ.ID_CRQ) as QUANTIDADE\n" +
                     Respostas("0") +
                     "group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR\n"
                     "order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR";
    d.questoesAbertasSQL = "select CRQ.QUESTAO_CRQ, CAR.ID_CAR\n" + Respostas("1") +
                           "group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR\n"
                           "order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR";
    // The date is part of the grouping, so the same text written at two different times stays as
    // two rows.
    d.respostasAbertasSQL = "select CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ\n" + Respostas("1") +
                            "group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ\n"
                            "order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ";
    d.quadroGeralFields = {"QUANTIDADE", "NOME_CAR"};
    d.mediaFields = {"MEDIA", "NOME_CAR"};
    d.itemFields = {"ID_CAR", "NOME_CAR"};
    d.questoesFields = {"QUESTAO_CRQ", "ID_CAR"};
    d.respostasFields = {"QUESTAO_CRQ", "RESPOSTA_CRQ", "ID_CAR", "QUANTIDADE"};
    d.questoesAbertasFields = {"QUESTAO_CRQ", "ID_CAR"};
    d.respostasAbertasFields = {"QUESTAO_CRQ", "RESPOSTA_CRQ", "ID_CAR", "DTA_INC_CRQ"};
    return d;
}

}  // namespace

// qryMedia and qryServicos are second names for queries the base class has already created, not
// queries of their own.
TServiceAvaliacaoCartaServico::TServiceAvaliacaoCartaServico(web::WebContext& AContext)
    : TServiceAvaliacao(AContext, Definition()), qryMedia(qryMediaItem), qryServicos(qryItens) {}
