// The six follow-up lists and the pending-signatures report over real HTTP,
// against the fixture database: rows and words computed by hand (FIXTURE.md),
// day counts relative to today.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FollowupTestSupport.h"

using namespace testing_support;
using namespace followup_test;

namespace {

class FollowupReportsTest : public ServiceSuite<FollowupReportsTest> {
protected:
    static void SetUpTestSuite() {
        StartStandIn();
        CreateDatabase();
        StartService();
    }
    static void ExpectAbsent(const std::string& text, const std::vector<std::string>& pieces) {
        for (const std::string& piece : pieces) EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
    }
};

std::string Days(long days) { return "(" + std::to_string(days) + " dias)"; }

}  // namespace

TEST_F(FollowupReportsTest, NeighbourhoodsWithAndWithoutAFilterLine) {
    std::string text = ReportText("/bairros/-1");
    ExpectInOrder(text, {"Prefeitura Municipal de Vila Serena", "Relatório de Bairros", "Código Descrição",
                         "1 Centro", "2 Jardim América", "3 Vila Nova", "Quantidade de registros: 3"});
    // The query has no macro: the filter becomes its where line.
    text = ReportText("/bairros/-1?fields=bai.nome_bai,c,Jardim");
    ExpectInOrder(text, {"2 Jardim América", "Quantidade de registros: 1"});
    ExpectAbsent(text, {"1 Centro", "3 Vila Nova"});
}

TEST_F(FollowupReportsTest, OverdueProcessesCountDaysFromTheDeadline) {
    // Process 3's pending stage was due 01/03/2024 18:00; process 6's is due
    // in 2099 and processes without a route never appear.
    const std::string text = ReportText("/processos/atrasos/-1");
    ExpectInOrder(text, {"Processos em atraso", "3 / 2024 - Reclamação - Iluminação pública",
                         "Prazo: 01/03/2024 18:00 " + Days(DaysSince(2024, 3, 1)), "Poste apagado na praça",
                         "Destinatário atual: João Carlos Lima", "Data de abertura: 20/02/2024 14:45:00"});
    ExpectAbsent(text, {"6 / 2024", "2 / 2024", "8 / 2024"});
}

TEST_F(FollowupReportsTest, StalledProcessesAndTheirOwnKeys) {
    struct Stalled {
        std::string card, received;
    };
    const Stalled p2{"2 / 2024 - Solicitação - Buraco na via",
                     "Data recebimento: 16/01/2024 09:10:00 " + Days(DaysSince(2024, 1, 16))};
    const Stalled p3{"3 / 2024 - Reclamação - Iluminação pública",
                     "Data recebimento: 22/02/2024 11:00:00 " + Days(DaysSince(2024, 2, 22))};
    const Stalled p5{"5 / 2024 - Solicitação - Agendamento de consulta",
                     "Data recebimento: 10/03/2024 16:20:00 " + Days(DaysSince(2024, 3, 10))};
    const Stalled p6{"6 / 2024 - Solicitação - Agendamento de consulta",
                     "Data recebimento: 03/04/2024 09:00:00 " + Days(DaysSince(2024, 4, 3))};
    const Stalled p8{"8 / 2024 - Solicitação - Agendamento de consulta",
                     "Data recebimento: 17/05/2024 17:59:00 " + Days(DaysSince(2024, 5, 17))};
    const std::vector<Stalled> all{p2, p3, p5, p6, p8};

    struct Case {
        std::string query;
        std::vector<Stalled> listed;
    } cases[] = {
        {"", all},
        {"dias=" + std::to_string(DaysSince(2024, 3, 10)), {p2, p3, p5}},
        {"dias=%20%20", all},                       // blank: ignored
        {"dias=abc", all},                          // not a whole number: 0
        {"tipo_utr=1&codigo_utr=2", {p5, p8}},      // latest step to Secretaria de Saúde
        {"tipo_utr=1&codigo_utr=1", {p2, p6}},
        {"tipo_utr=0&codigo_utr=2", {p3}},          // a signature request to João
        {"codigo_utr=2", all},                      // one of the pair alone: both ignored
        {"tipo_utr=1", all},
        {"tipo_utr=1&codigo_utr=x", {}},            // code 0: no unit
        {"dias=" + std::to_string(DaysSince(2024, 3, 10)) + "&tipo_utr=1&codigo_utr=2", {p5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string text = ReportText("/processos/parados/-1?" + c.query);
        std::vector<std::string> pieces{"Processos parados"};
        for (const Stalled& s : c.listed) {
            pieces.push_back(s.card);
            pieces.push_back(s.received);
        }
        ExpectInOrder(text, pieces);
        for (const Stalled& s : all) {
            const bool listed = std::any_of(c.listed.begin(), c.listed.end(), [&](const Stalled& l) { return l.card == s.card; });
            if (!listed) ExpectAbsent(text, {s.card});
        }
    }
    // The recipients come from the latest step that is not a signature request.
    ExpectInOrder(ReportText("/processos/parados/-1?fields=cvx.id_cvx,eq,3"),
                  {p3.card, "Destinatário atual: Secretaria de Saúde"});
}

TEST_F(FollowupReportsTest, AcknowledgementsOfOneStepUnderItsProcess) {
    const std::string text = ReportText("/cientificacoes/-1?fields=ftr.id_ftr,eq,32");
    ExpectInOrder(text, {"Relatório de cientificações", "3 / 2024 - Reclamação sobre serviço prestado - Iluminação pública",
                         "Data de abertura: 20/02/2024 14:45:00", "Cientificações do trâmite #2",
                         "Nome Data de visualização", "Joana Lima 21/02/2024 10:15",
                         "Carla Mendes Rocha 23/02/2024 08:45"});
    ExpectAbsent(text, {"Filtros aplicados", "Maria Aparecida Souza"});
}

TEST_F(FollowupReportsTest, UsersInTheOrganisationChart) {
    // No order is set: each row on its own.
    const std::string text = ReportText("/usuarios/organograma/-1");
    ExpectInOrder(text, {"Relatório de usuários - Secretaria de", "Código Nome Cargo Situação Data de expiração"});
    for (const char* row : {"2 Joana Lima Analista Ativo 31/12/2030 23:59:59",
                            "4 Carla Mendes Rocha Coordenador Inativo\n",   // null flag
                            "5 Pedro Alves Nunes Analista Inativo 30/06/2025 18:00:00"})
        ExpectInOrder(text, {"Data de expiração", row});
    // A filter on the unit; the title names the unit of the rows.
    const std::string saude = ReportText("/usuarios/organograma/-1?fields=ous.id_org_ous,eq,2");
    ExpectInOrder(saude, {"Relatório de usuários - Secretaria de Saúde", "4 Carla Mendes Rocha Coordenador Inativo"});
    ExpectAbsent(saude, {"Joana Lima", "Pedro Alves Nunes"});
}

TEST_F(FollowupReportsTest, AuditLogNamesEachAction) {
    const std::string text = ReportText("/consulta/logs/-1");
    ExpectInOrder(text, {"Relatório de Logs dos Usuários", "Data Hora Usuário Ação Tabela",
                         "15/01/2024 08:30:00 maria Alteração DOC_CORVEXA",
                         "20/01/2024 10:00:00 joao Exclusão DOC_CORVEXA",
                         "20/01/2024 10:00:05 joao Execução DOC_CORVEXA_TRAMITE",
                         "01/02/2024 14:00:00 admin Comando SQL DOC_ASSUNTO",   // whole
                         "02/02/2024 09:30:00 admin DOC_CARGO",                  // 12: no name
                         "03/02/2024 11:15:00 joao Inserção AUT_USUARIO",        // null reads as 0
                         "04/02/2024 16:45:00 maria Inserção DOC_CORVEXA",
                         "05/02/2024 00:00:00 admin Login AUT_USUARIO"});         // midnight is a time too
    ExpectAbsent(text, {"1899"});
}

TEST_F(FollowupReportsTest, PendingSignaturesListTheirRequestingSteps) {
    // No order is set between processes: each card with its steps under it.
    std::string text = ReportText("/processos/pendencias/assinaturas/-1");
    ExpectInOrder(text, {"Processos com pendência de assinatura"});
    ExpectInOrder(text, {"3 / 2024 - Reclamação - Iluminação pública", "Poste apagado na praça",
                         "Destinatário atual: João Carlos Lima", "Data de abertura: 20/02/2024 14:45:00",
                         "Assinar o contrato de manutenção #3"});
    ExpectInOrder(text, {"6 / 2024 - Solicitação - Agendamento de consulta", "Exame médico admissional",
                         "Destinatário atual: Secretaria de Obras", "Data de abertura: 01/04/2024 08:05:00",
                         "Assinar o laudo médico #3", "Assinar o parecer técnico #4"});
    ExpectAbsent(text, {"termo de ciência", "2 / 2024", "8 / 2024"});

    // One user: only the processes and steps addressed to that user.
    text = ReportText("/processos/pendencias/assinaturas/-1?id_usr=1");
    ExpectInOrder(text, {"Código do usuário igual à 1", "6 / 2024", "Assinar o laudo médico #3"});
    ExpectAbsent(text, {"3 / 2024", "parecer técnico"});

    // One unit of the chart narrows the processes, not their steps.
    text = ReportText("/processos/pendencias/assinaturas/-1?organograma=1&x-generate-filter-description&"
                      "fields=cvx.id_cvx,eq,6");
    ExpectInOrder(text, {"Código do organograma igual à 1", "6 / 2024", "Assinar o laudo médico #3",
                         "Assinar o parecer técnico #4"});
    text = ReportText("/processos/pendencias/assinaturas/-1?organograma=2");
    ExpectAbsent(text, {"3 / 2024", "6 / 2024"});

    HttpAnswer bad = Report("/processos/pendencias/assinaturas/-1?id_usr=abc");
    EXPECT_EQ(bad.status, 500);
    EXPECT_NE(bad.body.find("'abc' is not a valid integer value"), std::string::npos) << bad.body;
}

TEST_F(FollowupReportsTest, SqlTextsShowTheQueriesAsWritten) {
    HttpAnswer sql = Report("/processos/parados/-1?dias=30", {{"Accept", "application/vnd.norvale.sql"}});
    ASSERT_EQ(sql.status, 200);
    EXPECT_NE(sql.body.find("\"qryPrincipal\":\"select CVX.ID_CVX"), std::string::npos) << sql.body;
    EXPECT_EQ(sql.body.find(":dias"), std::string::npos) << "the hook does not run";
    HttpAnswer log = Report("/consulta/logs/-1", {{"Accept", "application/vnd.norvale.sql"}});
    EXPECT_EQ(log.body.find("\"qryEntidade\""), 1u);
    // The dataset list follows the component order: the log's layout comes before its dataset.
    HttpAnswer datasets = Report("/cientificacoes/-1?export=4");
    ASSERT_EQ(datasets.status, 200);
    const std::string& body = datasets.body;
    EXPECT_LT(body.find("\"dbEntidade\""), body.find("\"dbPrincipal\""));
    EXPECT_LT(body.find("\"dbPrincipal\""), body.find("\"dbProcesso\""));
}
