// The analyses broken down by situation over real HTTP: the detailed subject
// and neighbourhood reports, neighbourhoods with their subjects, and the five
// department reports, against the fixture database plus the three processes
// of analyses-extra.sql, whose figures are known.
//
// The eleven processes (open / in motion / closed):
//   Secretaria de Obras 2/1/3 = 6: Buraco na via 1/0/2 (1, 2, 7), Iluminação
//     pública 0/1/1 (3, 4), Poda de árvore 1/0/0 (901, no parent subject);
//   Secretaria de Saúde 2/1/1 = 4: Agendamento de consulta (5, 6, 8, 903);
//   a department without a name 0/0/1 = 1: Ouvidoria (902, no parent subject).
//   All: 4/2/5 = 11. Archiving reasons (last type-5 step): Obras Atendido (1),
//   Improcedente (4), Não informado (7); the nameless department Atendido
//   (902); Saúde's archived 903 has no archiving step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ServiceSuite.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The member names of an SQL-text answer, in order.
std::string QueryNames(const std::string& json) {
    // Compiled once, since it is static. The pattern itself holds a quote right after a closing
    // bracket, which would end a plain raw string, hence the x delimiter.
    static const std::regex member(R"x("(qry\w+)":)x");
    std::string names;
    // The default-constructed iterator marks the end. Group 1 holds the name without its quotes
    // and colon, so a text mentioning qryCount inside a statement is not taken unless it is quoted
    // and followed by a colon.
    for (auto it = std::sregex_iterator(json.begin(), json.end(), member); it != std::sregex_iterator(); ++it)
        names += (*it)[1].str() + " ";
    // Each name leaves a space behind it, the last one too, so the strings compared with this
    // result must end in a space. An answer without such members gives an empty string.
    return names;
}

// The fixture state, such as installation_, is reached from static methods and so shared by the
// tests of the suite. They only read reports from the one service, apart from the many-pages test,
// which starts a service of its own.
class DetailedAnalysesTest : public ServiceSuite<DetailedAnalysesTest> {
protected:
    // googletest calls this once, before the first test of the suite. The order counts: the
    // database must exist before the script adds its three processes, and the service starts when
    // the data is complete.
    static void SetUpTestSuite() {
        StartStandIn();
        CreateDatabase("analyses.fdb");
        // The script's result must be empty; anything else is printed as the difference. A failed
        // ASSERT returns from this method at once, so StartService is then not reached.
        ASSERT_EQ(RunSqlScript(CORVEXA_SOURCE_DIR "/tests/reports/analyses-extra.sql"), "");
        StartService();
    }
    // Reads the log files anew at each call and joins them, so a caller sees what was written up
    // to that moment, including lines of earlier tests. Callers must pick out the line they mean.
    static std::string Logs() {
        std::string logs;
        for (auto& entry : fs::recursive_directory_iterator(installation_->ModuleDir() / "logs")) {
            std::ifstream in(entry.path());
            logs += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return logs;
    }
};

// One request and what its report must print. The lines use a decimal comma and drop trailing
// zeros. Example: Buraco na via has 1 of 4 open and 2 of 5 closed, giving "1 25% 0 0% 2 40% 3",
// while the footer divides by all processes: 4 of 11 is 36,36%. A column whose total is 0 prints
// 0%.
struct ReportCase {
    const char* target;
    // May be null where a test does not look at the title, as in the filter cases.
    const char* title;
    std::vector<std::string> lines;   // in the order printed
};

// Row shares are parts of the column total; footer shares the distribution
// of TOTAL. "Não Informado" (subject group) and "Não informado" (reason) as written.
const std::vector<ReportCase> kReports = {
    {"/analises/assuntos/-1?detalhado=S", "Resumo de processos por assunto",
     {"Assunto Abertos Em movimento Encerradas Total",
      "Infraestrutura - Buraco na via 1 25% 0 0% 2 40% 3",
      "Infraestrutura - Iluminação pública 0 0% 1 50% 1 20% 2",
      "Ouvidoria 0 0% 0 0% 1 20% 1",
      "Poda de árvore 1 25% 0 0% 0 0% 1",
      "Saúde - Agendamento de consulta 2 50% 1 50% 1 20% 4",
      "Total 4 36,36% 2 18,18% 5 45,45% 11"}},
    {"/analises/bairro/-1?detalhado=S", "Resumo de processos por bairro",
     {"Bairro Abertos Em movimento Encerradas Total",
      "Bairro Distante 0 0% 0 0% 1 20% 1",
      "Centro 0 0% 1 50% 1 20% 2",
      "Jardim América 2 50% 1 50% 0 0% 3",
      "NÃO INFORMADO 2 50% 0 0% 2 40% 4",
      "Vila Nova 0 0% 0 0% 1 20% 1",
      "Total 4 36,36% 2 18,18% 5 45,45% 11"}},
    {"/analises/assuntos/bairros/-1", "Resumo de processos por bairro e assunto",
     {"Bairro Distante", "Infraestrutura - Buraco na via 0 0% 0 0% 1 100% 1", "Total 0 0% 0 0% 1 100% 1",
      "Centro", "Infraestrutura - Buraco na via 0 0% 0 0% 1 100% 1",
      "Infraestrutura - Iluminação pública 0 0% 1 100% 0 0% 1", "Total 0 0% 1 50% 1 50% 2",
      "Jardim América", "Infraestrutura - Buraco na via 1 50% 0 0% 0 0% 1",
      "Saúde - Agendamento de consulta 1 50% 1 100% 0 0% 2", "Total 2 66,67% 1 33,33% 0 0% 3",
      "NÃO INFORMADO", "Ouvidoria 0 0% 0 0% 1 50% 1", "Poda de árvore 1 50% 0 0% 0 0% 1",
      "Saúde - Agendamento de consulta 1 50% 0 0% 1 50% 2", "Total 2 50% 0 0% 2 50% 4",
      "Vila Nova", "Infraestrutura - Iluminação pública 0 0% 0 0% 1 100% 1", "Total 0 0% 0 0% 1 100% 1",
      "Total Relatório 4 36,36% 2 18,18% 5 45,45% 11"}},
    {"/analises/departamentos/-1", "Resumo de processos por departamento",
     {"Departamento Abertos Em movimento Encerradas Total",
      "0 0% 0 0% 1 20% 1",
      "Secretaria de Obras 2 50% 1 50% 3 60% 6",
      "Secretaria de Saúde 2 50% 1 50% 1 20% 4",
      "Total 4 36,36% 2 18,18% 5 45,45% 11"}},
    {"/analises/departamentos/-1?modelo=1", "Resumo de processos por departamento e assunto",
     {"Secretaria de Obras", "Infraestrutura - Buraco na via 1 50% 0 0% 2 66,67% 3",
      "Infraestrutura - Iluminação pública 0 0% 1 100% 1 33,33% 2", "Poda de árvore 1 50% 0 0% 0 0% 1",
      "Total 2 33,33% 1 16,67% 3 50% 6",
      "Secretaria de Saúde", "Saúde - Agendamento de consulta 2 100% 1 100% 1 100% 4",
      "Total 2 50% 1 25% 1 25% 4",
      "Total Relatório 4 36,36% 2 18,18% 5 45,45% 11"}},
    {"/analises/departamentos/-1?modelo=2", "Resumo de processos por departamento e grupo de assunto",
     {"Secretaria de Obras", "Infraestrutura 1 50% 1 100% 3 100% 5", "Não Informado 1 50% 0 0% 0 0% 1",
      "Total 2 33,33% 1 16,67% 3 50% 6",
      "Secretaria de Saúde", "Saúde 2 100% 1 100% 1 100% 4", "Total 2 50% 1 25% 1 25% 4",
      "Total Relatório 4 36,36% 2 18,18% 5 45,45% 11"}},
    {"/analises/departamentos/-1?modelo=3", "Resumo de processos por departamento e tipo de contato",
     {"Secretaria de Obras", "Internet 0 0% 1 100% 2 66,67% 3", "Presencial 0 0% 0 0% 1 33,33% 1",
      "Telefone 2 100% 0 0% 0 0% 2", "Total 2 33,33% 1 16,67% 3 50% 6",
      "Secretaria de Saúde", "Internet 0 0% 1 100% 0 0% 1", "Presencial 1 50% 0 0% 1 100% 2",
      "Telefone 1 50% 0 0% 0 0% 1", "Total 2 50% 1 25% 1 25% 4",
      "Total Relatório 4 36,36% 2 18,18% 5 45,45% 11"}},
    // Each department shows its own reasons only; the nameless department its
    // own (902); Saúde, whose archived process has no archiving step, none.
    {"/analises/departamentos/-1?modelo=4", "Resumo de processos por departamento e tipo de conclusão",
     {"Departamento", "Qtde. Percentual", "Tipo de conclusão", "Atendido 1 100%", "Total 1",
      "Secretaria de Obras", "Atendido 1 33,33%", "Improcedente 1 33,33%", "Não informado 1 33,33%", "Total 3",
      "Secretaria de Saúde", "Total Relatório 4"}},
};

}  // namespace

// Runs the eight entries of kReports through the same checks. The figures there follow from the
// eleven processes listed at the top, so a process added to the fixture changes nearly every
// expected line.
TEST_F(DetailedAnalysesTest, EveryVariantPrintsItsHandComputedFigures) {
    for (const ReportCase& c : kReports) {
        // Names the request in any failure below, since the loop uses the same checks for each
        // variant.
        SCOPED_TRACE(c.target);
        const std::string text = ReportText(c.target);
        // These may stand anywhere in the text. "Página 1 de 1" also pins the small fixture to a
        // single page, so no header or footer is repeated among the lines compared next.
        for (const char* expected : {"Prefeitura Municipal de Vila Serena", c.title, "Filtros aplicados ao relatório:",
                                     "Página 1 de 1"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        // Order is what ties a line to its section: "Total 0 0% 0 0% 1 100% 1" is expected under
        // both Bairro Distante and Vila Nova, and a plain search could not tell the two apart.
        ExpectInOrder(text, c.lines);
    }
}

// In SQL a null equals nothing, not even another null, so details linked by department name find
// no rows for the nameless one. The test cuts out the text between the column header and the next
// department and checks that it holds neither a subject nor a footer.
TEST_F(DetailedAnalysesTest, ANamelessDepartmentHasNoLinesWhereAnEqualityLinkCannotMatchIt) {
    // Listed first with an empty label, then directly the next department.
    const std::string text = ReportText("/analises/departamentos/-1?modelo=1");
    // Only the column header has "Total" directly before a line end; footers carry figures after
    // the word. That makes this the end of the header.
    const std::size_t header = text.find("Total\n");
    // The departments come sorted with the nameless one first, so its place is everything before
    // this name. Were Obras printed above the header, the unsigned difference below would wrap and
    // the slice would run to the end of the text, footers included.
    const std::size_t obras = text.find("Secretaria de Obras");
    ASSERT_NE(header, std::string::npos);
    ASSERT_NE(obras, std::string::npos);
    // Ouvidoria is the subject of process 902, the only one of the nameless department, so it is
    // the line that would appear if the link matched.
    EXPECT_EQ(text.substr(header, obras - header).find("Ouvidoria"), std::string::npos) << text;
    // The trailing space matters: the slice itself begins with the header's "Total" and a line
    // break, which must not count as a footer.
    EXPECT_EQ(text.substr(header, obras - header).find("Total "), std::string::npos) << text;
    // Saúde's archived process without an archiving step: listed, no reason lines.
    const std::string reasons = ReportText("/analises/departamentos/-1?modelo=4");
    // Saúde is the last department, so whatever follows its name is either its own section or the
    // end of the report.
    const std::size_t saude = reasons.find("Secretaria de Saúde");
    ASSERT_NE(saude, std::string::npos);
    // A reason section for 903 alone would end in "Total 1". The report total is 4, not the 5
    // closed processes: one reason of the nameless department plus three of Obras, with 903 left
    // out.
    EXPECT_EQ(reasons.find("Total 1\n", saude), std::string::npos) << reasons;
    EXPECT_NE(reasons.find("Total Relatório 4", saude), std::string::npos) << reasons;
}

// A filter has to reach the master query, the detail query and both levels of totals. If one of
// them missed it, the shares or footers would no longer agree with the lines above them.
TEST_F(DetailedAnalysesTest, FiltersNarrowMastersDetailsAndTotalsAlike) {
    // A condition is written column,operator,value, and the escaped semicolon %3B separates two of
    // them. In the first case process 4 is closed, 8 open and 903 closed, so the report total is 1
    // of 3 open (33,33%) and 2 of 3 closed (66,67%). In the case of archived processes of 2024 the
    // total is 5 although the two sections shown add up to 3 + 1: the fifth is 902, counted but
    // without detail lines.
    const std::vector<ReportCase> cases = {
        // Presencial (4, 8, 903): the nameless department (902, Internet) is gone.
        {"/analises/departamentos/-1?modelo=1&fields=cvx.id_orc_cvx,eq,3&x-generate-filter-description", nullptr,
         {"Secretaria de Obras", "Infraestrutura - Iluminação pública 0 0% 0 0% 1 100% 1", "Total 0 0% 0 0% 1 100% 1",
          "Secretaria de Saúde", "Saúde - Agendamento de consulta 1 100% 0 0% 1 100% 2", "Total 1 50% 0 0% 1 50% 2",
          "Total Relatório 1 33,33% 0 0% 2 66,67% 3"}},
        {"/analises/departamentos/-1?fields=cvx.dta_inc_cvx,ge,01/03/2024&x-generate-filter-description", nullptr,
         {"0 0% 0 0% 1 25% 1", "Secretaria de Obras 1 33,33% 0 0% 2 50% 3",
          "Secretaria de Saúde 2 66,67% 1 100% 1 25% 4", "Total 3 37,5% 1 12,5% 4 50% 8"}},
        {"/analises/departamentos/-1?modelo=4&fields=cvx.dta_inc_cvx,ge,01/04/2024&x-generate-filter-description",
         nullptr,
         {"Atendido 1 100%", "Total 1", "Secretaria de Obras", "Não informado 1 100%", "Total 1",
          "Secretaria de Saúde", "Total Relatório 2"}},
        {"/analises/departamentos/-1?modelo=2&fields=cvx.arquivado_cvx,eq,S%3Bcvx.ano_cvx,eq,2024"
         "&x-generate-filter-description",
         nullptr,
         {"Secretaria de Obras", "Infraestrutura 0 0% 0 0% 3 100% 3", "Total 0 0% 0 0% 3 100% 3",
          "Secretaria de Saúde", "Saúde 0 0% 0 0% 1 100% 1", "Total Relatório 0 0% 0 0% 5 100% 5"}},
        {"/analises/assuntos/bairros/-1?fields=ass.id_ass,eq,5&x-generate-filter-description", nullptr,
         {"Jardim América", "Saúde - Agendamento de consulta 1 100% 1 100% 0 0% 2", "Total 1 50% 1 50% 0 0% 2",
          "NÃO INFORMADO", "Saúde - Agendamento de consulta 1 100% 0 0% 1 100% 2", "Total 1 50% 0 0% 1 50% 2",
          "Total Relatório 2 50% 1 25% 1 25% 4"}},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string text = ReportText(c.target);
        ExpectInOrder(text, c.lines);
        // The search includes the space after the colon, so it finds the label only where a
        // sentence can follow it.
        std::size_t line = text.find("Filtros aplicados ao relatório: ");
        ASSERT_NE(line, std::string::npos);
        // Measures from the label to the end of its line, in bytes on both sides, so accented
        // letters do not disturb the comparison. More than three bytes must follow the label.
        EXPECT_GT(text.find('\n', line) - line, std::string("Filtros aplicados ao relatório: ").size() + 3)
            << "the filter sentence names the filters:\n" << text;
    }
    // The neighbourhoods without a process of subject 5 are not listed.
    const std::string subject = ReportText("/analises/assuntos/bairros/-1?fields=ass.id_ass,eq,5");
    // Were the label missing, find would give npos and substr would throw, which fails the test
    // instead of searching the wrong text.
    const std::string body = subject.substr(subject.find("Filtros aplicados ao relatório:"));   // past the address
    // Subject 5 has its four processes in Jardim América and NÃO INFORMADO, two each. These three
    // neighbourhoods have processes of other subjects only, so they would show up if the filter
    // reached the details but not the master.
    for (const char* gone : {"Centro", "Vila Nova", "Bairro Distante"})
        EXPECT_EQ(body.find(gone), std::string::npos) << gone << "\n" << body;
}

// Pins how the switches are read. A "modelo" that is empty or not a number counts as 0, and a
// number is reduced to one byte: 257 becomes 1 and selects the subject report, -1 becomes 255 and
// is refused. "detalhado" takes only a capital S; "s" and "N" both give the plain summary.
TEST_F(DetailedAnalysesTest, SwitchesAndBadInput) {
    // The titles end in a line break because one can be the beginning of another: without it "por
    // departamento" would also be found in "por departamento e assunto", and the wrong report
    // would pass.
    struct Case {
        const char* target;
        const char* title;   // the report answered
    } reports[] = {
        {"/analises/departamentos/-1?modelo=abc", "Resumo de processos por departamento\n"},
        {"/analises/departamentos/-1?modelo=", "Resumo de processos por departamento\n"},
        {"/analises/departamentos/-1?modelo=257", "Resumo de processos por departamento e assunto\n"},
        {"/analises/assuntos/-1?detalhado=s", "Resumo de processos por assuntos\n"},
        {"/analises/bairro/-1?detalhado=N", "Resumo de processos por bairros\n"},
    };
    for (const Case& c : reports) {
        SCOPED_TRACE(c.target);
        EXPECT_NE(ReportText(c.target).find(c.title), std::string::npos);
    }
    // Two kinds of failure: a department report number outside 0 to 4 answers 400, while a filter
    // that is refused later, by the database or by the parameter handling, answers 500.
    struct Failure {
        const char* target;
        int status;
        const char* body;   // the whole error document, or a part of it
    } failures[] = {
        {"/analises/departamentos/-1?modelo=9", 400,
         R"x({"error":"modelo 9 is not a department report (0 to 4)","type":"EMVCException"})x"},
        {"/analises/departamentos/-1?modelo=-1", 400, "modelo 255 is not a department report"},
        // A process column the procedure does not return: the database's message.
        {"/analises/departamentos/-1?fields=cvx.codigo_acesso_cvx,eq,X", 500, "CODIGO_ACESSO_CVX"},
        {"/analises/departamentos/-1?modelo=4&fields=cvx.codigo_acesso_cvx,eq,X", 500, "CODIGO_ACESSO_CVX"},
        {"/analises/assuntos/bairros/-1?fields=cvx.nome_bairro;drop%20table%20x,eq,1", 500, "[RequestParams]"},
    };
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.target);
        // Takes the raw answer, because status and content type are checked as well as the text.
        // Errors must come as JSON, whatever the format of the report asked for.
        HttpAnswer answer = Report(c.target);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.Header("content-type"), "application/json");
        EXPECT_NE(answer.body.find(c.body), std::string::npos) << answer.body;
    }
    // A failed variant leaves the service working.
    EXPECT_NE(ReportText("/analises/departamentos/-1?modelo=4").find("Total Relatório 4"), std::string::npos);
}

// The execution line counts each statement run once: a detail opened inside
// its master's open, or totals opened by a detail's calculated fields, are
// not counted again in the outer run, so SQL, preparation and export fit in
// the total; every detail query is listed with its runs (once per request).
TEST_F(DetailedAnalysesTest, ExecutionLineCountsEachStatementRunOnce) {
    // The path stands apart from the target because the log line is matched without the query
    // string. So "modelo=3" cannot identify the line; the name qryOrigemContato among the details
    // does. The details are pieces of a regular expression, not plain text.
    struct Case {
        const char* target;
        const char* path;
        const char* details;
    } cases[] = {
        {"/analises/assuntos/bairros/-1", "/analises/assuntos/bairros/-1", R"(qryCount:1/[\d.]+ms,qryAssuntos:1/[\d.]+ms)"},
        {"/analises/departamentos/-1?modelo=3", "/analises/departamentos/-1",
         R"(qryCount:1/[\d.]+ms,qryOrigemContato:1/[\d.]+ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The text is not needed here; the request is made for the line it leaves in the log, so
        // it must come before Logs().
        ReportText(c.target);
        const std::string logs = Logs();
        std::smatch m;
        // Groups 1 to 5 are layout, sql, prepare, export and total. A dot does not match a line
        // break, so a match cannot join the figures of two requests. Two detail runs are expected:
        // one of qryCount and one of the other detail query.
        const std::regex line(std::string("report ") + c.path +
                              R"( .* layout=([\d.]+)ms sql=([\d.]+)ms prepare=([\d.]+)ms export=([\d.]+)ms total=([\d.]+)ms.* )"
                              R"(detail-runs=2 detail-sql=[\d.]+ms details=\[)" + c.details + R"(\])");
        // Earlier tests may have asked for the same path, so the loop keeps the last match. The
        // copy has a second use: m holds iterators into the searched string, so last must stay
        // unchanged as long as m is read.
        std::string last;
        for (auto it = std::sregex_iterator(logs.begin(), logs.end(), line); it != std::sregex_iterator(); ++it)
            last = (*it)[0].str();
        // Stops here when no line has the expected form, since the conversions below need the
        // groups filled.
        ASSERT_FALSE(last.empty()) << logs;
        ASSERT_TRUE(std::regex_search(last, m, line));
        // Were a nested run counted twice, a master open of 10 ms with 6 ms spent in its detail
        // would show as 16 ms of SQL, and the parts could exceed the total.
        const double parts = std::stod(m[1]) + std::stod(m[2]) + std::stod(m[3]) + std::stod(m[4]);
        // Half a millisecond of tolerance for comparing figures that were printed separately.
        EXPECT_LE(parts, std::stod(m[5]) + 0.5) << last;
    }
}

// Two descriptions of a report are checked without printing it: the SQL texts, chosen by the
// Accept header, and the dataset list, chosen by export=4. In both the order of the entries is
// part of the expectation.
TEST_F(DetailedAnalysesTest, SqlTextsAndDatasetListsShowTheComponentsInOrder) {
    // This Accept value makes the same address answer with the statements as JSON instead of a
    // report.
    const std::vector<std::pair<std::string, std::string>> sql = {{"Accept", "application/vnd.norvale.sql"}};
    // Always the department summary's queries, whatever "modelo" says.
    for (const char* modelo : {"0", "1", "4", "9"}) {
        // Number 9 is in the list on purpose: it is refused with 400 as a report, yet answers 200
        // here.
        HttpAnswer answer = Report(std::string("/analises/departamentos/-1?modelo=") + modelo, sql);
        ASSERT_EQ(answer.status, 200) << answer.body;
        // Compares the whole list, so a query too many, missing or out of place fails. The
        // trailing space comes from QueryNames.
        EXPECT_EQ(QueryNames(answer.body), "qryEntidade qryPrincipal qryCount ") << modelo;
        EXPECT_NE(answer.body.find(R"("qryPrincipal":"select CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS,)"),
                  std::string::npos);
    }
    // Unlike the department address, this one lists its detail queries too. In the statement text
    // the literal !filters is expected as it stands, directly followed by "group by".
    HttpAnswer subjects = Report("/analises/assuntos/bairros/-1", sql);
    EXPECT_EQ(QueryNames(subjects.body), "qryEntidade qryPrincipal qryCount qryAssuntos qryCountRelatorio ");
    // The statements that run: every neighbourhood's subjects at once.
    EXPECT_NE(subjects.body.find(R"(where CVX.NOME_BAIRRO is not null!filtersgroup by 1, 2")"), std::string::npos)
        << subjects.body;

    // The expected text is a run of the JSON answer, compared byte by byte, so the order of the
    // fields and the case of their names count. The department and neighbourhood totals differ
    // even in spelling: percentual_encerrados in dbCount, percentual_encerradas in dbPrincipal.
    // Where the text ends in the list's closing bracket, no further dataset may follow.
    struct Case {
        const char* target;
        const char* datasets;   // after dbEntidade
    } cases[] = {
        {"/analises/departamentos/-1?modelo=4&export=4",
         R"({"name":"dbPrincipal","user_name":"Principal","field_aliases":["NOME_ORG=NOME_ORG"]},)"
         R"({"name":"dbCount","user_name":"Count","field_aliases":["TOTAL=TOTAL","NOME_ORG=NOME_ORG"]},)"
         R"({"name":"dbConclusao","user_name":"Conclusao","field_aliases":["ENCERRADAS=ENCERRADAS",)"
         R"("percentual_encerradas=percentual_encerradas","NOME_ORG=NOME_ORG","MOTIVO=MOTIVO"]},)"
         R"({"name":"dbCountRelatorio","user_name":"CountRelatorio","field_aliases":["TOTAL=TOTAL"]}])"},
        {"/analises/departamentos/-1?modelo=3&export=4",
         R"({"name":"dbOrigemContato","user_name":"OrigemContato","field_aliases":["ENCERRADAS=ENCERRADAS",)"
         R"("EM_MOVIMENTACAO=EM_MOVIMENTACAO","ABERTO=ABERTO","percentual_aberto=percentual_aberto",)"
         R"("percentual_em_movimento=percentual_em_movimento","percentual_encerradas=percentual_encerradas",)"
         R"("total=total","NOME_ORG=NOME_ORG","DESCRICAO_ORC=DESCRICAO_ORC"]})"},
        {"/analises/bairro/-1?detalhado=S&export=4",
         R"({"name":"dbPrincipal","user_name":"Principal","field_aliases":["ABERTO=ABERTO",)"
         R"("EM_MOVIMENTACAO=EM_MOVIMENTACAO","ENCERRADAS=ENCERRADAS","percentual_aberto=percentual_aberto",)"
         R"("percentual_em_movimento=percentual_em_movimento","percentual_encerradas=percentual_encerradas",)"
         R"("total=total","NOME_BAIRRO=NOME_BAIRRO"]},{"name":"dbCount","user_name":"Count","field_aliases":)"
         R"(["TOTAL=TOTAL","ABERTO=ABERTO","EM_MOVIMENTACAO=EM_MOVIMENTACAO","ENCERRADAS=ENCERRADAS",)"
         R"("percentual_aberto=percentual_aberto","percentual_em_movimento=percentual_em_movimento",)"
         R"("percentual_encerrados=percentual_encerrados"]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer answer = Report(c.target);
        ASSERT_EQ(answer.status, 200) << answer.body;
        // rfind with position 0 can only match at the very beginning, which makes this a test for
        // the prefix: dbEntidade has to be the first dataset.
        EXPECT_EQ(answer.body.rfind(R"([{"name":"dbEntidade","user_name":"Entidade",)", 0), 0u) << answer.body;
        EXPECT_NE(answer.body.find(c.datasets), std::string::npos) << answer.body;
    }
}

// Asks for one master-detail report in each format and reads it back with a reader that fits it:
// bytes for CSV, an XML parser for export=2, a spreadsheet reader for export=1 and a text search
// for the layout of export=3. Each format must carry detail lines as well as masters.
TEST_F(DetailedAnalysesTest, EveryExportModeOfAMasterDetailReport) {
    const fs::path root = installation_->Root();
    HttpAnswer csv = Report("/analises/assuntos/bairros/-1?export=5");
    ASSERT_EQ(csv.status, 200);
    // The CSV is in a single-byte encoding, where é is E9, ú is FA and ó is F3, unlike the UTF-8
    // of the other answers. "Sa\xFA" is kept apart from "de" because d and e are hexadecimal
    // digits and would be read as part of the escape.
    for (const char* expected : {"Jardim Am\xE9rica", "Sa\xFA" "de - Agendamento de consulta;", "Total Relat\xF3rio;",
                                 "66,67%"})
        EXPECT_NE(csv.body.find(expected), std::string::npos) << expected << "\n" << csv.body;

    HttpAnswer xml = Report("/analises/departamentos/-1?modelo=2&export=2");
    ASSERT_EQ(xml.status, 200);
    // Parsing the file also proves the XML well formed: on a parse error nothing is printed to
    // standard output and the searches below fail. Cells without text are printed as empty ones.
    std::string cells = RunCommand(
        "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;"
        "print('|'.join(d.text or '' for d in E.parse(sys.argv[1]).iter('{urn:schemas-microsoft-com:office:spreadsheet}Data')))\" '" +
        WriteTemp(root, "answer.xml", xml.body) + "'");
    for (const char* expected : {"Secretaria de Obras", "Não Informado", "Total Relatório", "Em movimento"})
        EXPECT_NE(cells.find(expected), std::string::npos) << expected << ": " << cells;

    HttpAnswer xls = Report("/analises/departamentos/-1?modelo=4&export=1");
    ASSERT_EQ(xls.status, 200);
    // repr shows the type of a cell: texts come in quotes and numbers as floats. Error output is
    // joined to the result, so a traceback of the reader appears in the failure message.
    std::string sheet = RunCommand(
        "/usr/bin/python3 -c \"import sys,xlrd;s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0);"
        "print('\\n'.join('|'.join(repr(c.value) for c in s.row(r)) for r in range(s.nrows)))\" '" +
        WriteTemp(root, "answer.xls", xls.body) + "' 2>&1");
    // The quotes ask for a cell with exactly that text, while 1.0 without quotes shows that the
    // quantities are stored as numbers.
    for (const char* expected : {"'Improcedente'", "'Não informado'", "'Secretaria de Saúde'", "1.0"})
        EXPECT_NE(sheet.find(expected), std::string::npos) << expected << ": " << sheet;

    HttpAnswer layout = Report("/analises/assuntos/bairros/-1?export=3");
    ASSERT_EQ(layout.status, 200);
    // The detail and column footer elements show that the layout has the master-detail form, with
    // the title of this report in place.
    for (const char* expected : {"<TfrxReport", "<TfrxDetailData", "<TfrxColumnFooter", "Total Relatório",
                                 "Resumo de processos por bairro e assunto"})
        EXPECT_NE(layout.body.find(expected), std::string::npos) << expected;
}

// Uses a generated database large enough for page breaks inside a section. The expected figures
// are not known beforehand, so the test checks them against each other: lines against section
// footers, and the report total against its copies on other pages.
TEST_F(DetailedAnalysesTest, ManyPagesKeepHeadersAndEachSectionsOwnLines) {
    const fs::path database = standIn_->Folder() / "demo.fdb";
    // The fixed seed and count make the data the same in each run; the 10000 is used again below
    // as the expected report total.
    RunCommand((StageModuleDir() / "corvexa-demo-db").string() + " create '" + database.string() +
               "' --processes 10000 --seed 1 2>&1");
    // A second installation on the new database, beside the one of the suite. It is declared
    // before the service, so it is destroyed after it and outlives the running process.
    Installation installation(SetupJson(standIn_->BaseUrl(), database));
    ServiceProcess service(installation);
    // Eight groups: the label, three pairs of count and share, and the row total. The counts are
    // therefore groups 2, 4, 6 and 8. The label is matched lazily but may contain spaces, as in
    // "Total Relatório".
    const std::regex lineOfFigures(R"(^ ?(.+?) (\d+) ([\d,]+)% (\d+) ([\d,]+)% (\d+) ([\d,]+)% (\d+)$)");
    // Each detail statement reads the whole procedure again, as it does in isql:
    // the seven "Vila ..." neighbourhoods keep this quick; all 66 are the bench's.
    struct Case {
        const char* target;
        // At least three pages are required where the page break is the point; the department
        // report may fit on one.
        int minimumPages;
    } cases[] = {{"/analises/assuntos/bairros/-1?fields=cvx.nome_bairro,begin,Vila", 3},
                 {"/analises/departamentos/-1?modelo=1", 1}};
    for (const auto& [target, minimumPages] : cases) {
        SCOPED_TRACE(target);
        // Sent by hand because the request has to go to the port of this second service. The time
        // limit of 120 seconds allows for the repeated reading of the procedure.
        HttpAnswer answer = SendRaw(service.Port(),
                                    std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                    "Authorization: " + authorization_ + "\r\n\r\n",
                                    std::chrono::seconds(120));
        ASSERT_EQ(answer.status, 200) << answer.body;
        const int pages = PdfPages(installation.Root(), answer.body);
        ASSERT_GE(pages, minimumPages);
        std::string reportTotal;
        // Declared outside the page loop, because a section may begin on one page and have its
        // footer on a later one; sums reset at each page would not match.
        std::int64_t sums[4] = {}, sections = 0, lines = 0;
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE(page);
            // First and last page are the same, so the text is that of one page and its header and
            // footer can be checked separately.
            const std::string text = PdfText(installation.Root(), answer.body, page, page);
            for (const char* expected : {"Abertos", "Em movimento", "Encerradas", "Total Relatório"})
                EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
            EXPECT_NE(text.find("Página " + std::to_string(page) + " de " + std::to_string(pages)), std::string::npos);
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) {
                std::smatch m;
                // Headings, section names and the address do not have the form of a line of
                // figures and are passed over.
                if (!std::regex_match(line, m, lineOfFigures)) continue;
                const std::int64_t figures[4] = {std::stoll(m[2]), std::stoll(m[4]), std::stoll(m[6]), std::stoll(m[8])};
                // Has to be kept out of the last branch, where it would be added to the sums of
                // the next section.
                if (m[1] == "Total Relatório") {
                    // The same report totals at the foot of every page.
                    if (reportTotal.empty()) reportTotal = line;
                    // The first copy is compared with itself; from the second page on, the
                    // comparison covers shares as well as counts.
                    EXPECT_EQ(line, reportTotal);
                } else if (m[1] == "Total") {
                    // A section's footer equals the sum of its own lines, and only of them.
                    for (int i = 0; i < 4; ++i) EXPECT_EQ(sums[i], figures[i]) << line;
                    // Starts the next section at zero. Without this the second footer would be
                    // compared with the sum of two sections.
                    std::fill(std::begin(sums), std::end(sums), 0);
                    ++sections;
                } else {
                    for (int i = 0; i < 4; ++i) sums[i] += figures[i];
                    ++lines;
                }
            }
        }
        // Makes sure the comparisons above took place: if no line matched the pattern, the loops
        // would finish without a single failure.
        EXPECT_GT(sections, 3);
        // More detail lines than footers means at least one section has several lines to add up.
        EXPECT_GT(lines, sections);
        // Only this report is unfiltered, so its total must be all the generated processes; the
        // other covers just the neighbourhoods beginning with "Vila".
        if (std::string(target).find("departamentos") != std::string::npos) {
            EXPECT_TRUE(std::regex_search(reportTotal, std::regex(R"( 10000$)"))) << reportTotal;
        }
    }
    // The detail statements ran once per master row, prepared once.
    std::string logs;
    // Logs() reads the suite's installation, so the files of this one are gathered here in the
    // same way.
    for (auto& entry : fs::recursive_directory_iterator(installation.ModuleDir() / "logs")) {
        std::ifstream in(entry.path());
        logs += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The pattern requires the detail figures to be present for the department report and leaves
    // the number of runs open.
    EXPECT_TRUE(std::regex_search(logs, std::regex(R"(report /analises/departamentos/-1 .* detail-runs=\d+ detail-sql=[\d.]+ms)")))
        << logs;
}
