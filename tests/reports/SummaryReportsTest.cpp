// The seven summary analyses over real HTTP: the service with a token from the
// suite stand-in, against the small fixture database whose figures are known.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "ServiceSuite.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class SummaryReportsTest : public ServiceSuite<SummaryReportsTest> {
protected:
    static void SetUpTestSuite() {
        StartStandIn();
        CreateDatabase();
        // A customised layout (id 77), a broken one (id 78) and one that is not
        // Base64 (id 79) in the product API.
        std::ifstream builtIn(fs::path(CORVEXA_SOURCE_DIR) / "src/reports/layouts/AnaliseAssunto.fr3");
        // The stream buffer iterators copy the file byte for byte, blanks and line breaks
        // included; the empty braces are the end-of-stream iterator.
        std::string layout((std::istreambuf_iterator<char>(builtIn)), {});
        // Only the title differs from the built-in layout, so the figures must come out the same
        // and the title alone tells which layout printed. If the built-in title is ever reworded,
        // nothing is replaced here and the checks on id 77 fail.
        layout = std::regex_replace(layout, std::regex("Resumo de processos por assuntos"), "Assuntos do mês customizado");
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the service can ask for it.
        std::ofstream(standIn_->Folder() / "layouts" / "77.fr3") << layout;
        std::ofstream(standIn_->Folder() / "layouts" / "78.fr3") << "isto não é um layout";
        // The "*" lies outside the Base64 alphabet. This file holds the JSON with the encoded
        // field itself, whereas the .fr3 files hold the layout as plain text.
        std::ofstream(standIn_->Folder() / "layouts" / "79.json") << R"({"layout_tpr": "PD94bWwg*dmVyc2lvbj0iMS4wIj8+"})";
        // A customised layout (id 80) whose charts name a dataset and a field that do not exist.
        std::ifstream original(fs::path(CORVEXA_SOURCE_DIR) / "src/reports/layouts/AnaliseAssunto.fr3");
        std::string charted((std::istreambuf_iterator<char>(original)), {});
        // Puts two charts just inside Footer1, with $1 keeping the footer's own attributes. The
        // first chart names a dataset that does not exist; the second names the real dataset
        // Principal but a missing field, so each one leads to a different warning. The &quot;
        // entities keep the quotes legal inside an XML attribute. If Footer1 disappears from the
        // built-in layout, the pattern matches nothing and the warnings test fails.
        charted = std::regex_replace(
            charted, std::regex(R"(<TfrxFooter Name="Footer1"([^>]*)>)"),
            R"(<TfrxFooter Name="Footer1"$1><TfrxChartView Name="SemDados" Left="0" Top="0" Width="300" Height="20">)"
            R"(<TfrxSeriesItem DataSetName="Inexistente" XSource="Inexistente.&quot;A&quot;" YSource="Inexistente.&quot;B&quot;"/></TfrxChartView>)"
            R"(<TfrxChartView Name="SemCampo" Left="310" Top="0" Width="300" Height="20">)"
            R"(<TfrxSeriesItem DataSetName="Principal" XSource="Principal.&quot;DESCRICAO_ASS&quot;" YSource="Principal.&quot;NADA&quot;"/></TfrxChartView>)");
        std::ofstream(standIn_->Folder() / "layouts" / "80.fr3") << charted;

        StartService();
    }
    // As the front end calls: the logged-in "_token" cookie, which also carries
    // the token to the product API.
    static HttpAnswer ReportWithCookie(const std::string& target) {
        // The cookie value is percent-encoded JSON: %7B is an opening brace, %22 a quote, %3A a
        // colon, %2C a comma. Decoded it reads as an object with access_key set to the token and
        // refresh_key empty. substr(7) drops the seven characters of the "Bearer " scheme, since
        // the cookie carries the bare token.
        const std::string cookie = "%7B%22access_key%22%3A%22" + authorization_.substr(7) + "%22%2C%22refresh_key%22%3A%22%22%7D";
        return Get(service_->Port(), target, {{"Cookie", "_token=" + cookie}});
    }
    // A folder that does not exist counts as empty; the existence test comes first because
    // fs::is_empty throws on a missing path.
    static bool TempFolderIsEmpty() {
        fs::path temp = installation_->ModuleDir() / "temp";
        return !fs::exists(temp) || fs::is_empty(temp);
    }
};

// One printed row, held as text exactly as the report formats it, with a decimal comma and no
// trailing zeros: 5 of 8 is "62,5%", 2 of 8 is "25%", 1 of 3 is "33,33%". The tests join the three
// parts with single spaces and search for the result.
struct Row {
    const char* label;
    const char* total;
    const char* share;
};

// One route with everything its PDF must show. The shares in the rows are relative to the total of
// the same case, so a change to the fixture data means working out both again. The conclusion
// report counts 3 processes where the others count 8, hence its thirds.
struct SummaryCase {
    const char* route;
    const char* title;
    // Only the first column's heading; the test appends the two headings that the reports have in
    // common.
    const char* heading;
    std::vector<Row> rows;
    const char* total;
};

// Figures computed by hand from the fixture's eight processes.
const std::vector<SummaryCase> kSummaries = {
    {"/analises/assuntos/-1", "Resumo de processos por assuntos", "Assunto",
     {{"Infraestrutura", "5", "62,5%"}, {"Saúde", "3", "37,5%"}}, "8"},
    {"/analises/situacoes/-1", "Resumo de processos por situação", "Situação",
     {{"Abertos", "3", "37,5%"}, {"Em movimentação", "2", "25%"}, {"Encerrados", "3", "37,5%"}}, "8"},
    {"/analises/horarios/-1", "Resumo de processos por horário", "Hora da criação",
     {{"08:00", "2", "25%"}, {"09:00", "1", "12,5%"}, {"10:00", "1", "12,5%"}, {"11:00", "1", "12,5%"},
      {"14:00", "1", "12,5%"}, {"16:00", "1", "12,5%"}, {"17:00", "1", "12,5%"}}, "8"},
    {"/analises/origem/contato/-1", "Resumo de processos por origem de contato", "Origem do contato",
     {{"Internet", "4", "50%"}, {"Presencial", "2", "25%"}, {"Telefone", "2", "25%"}}, "8"},
    {"/analises/dias/semana/-1", "Resumo de processos por dia da semana", "Dia da semana",
     {{"Domingo", "1", "12,5%"}, {"Segunda-Feira", "2", "25%"}, {"Terça-Feira", "4", "50%"},
      {"Sexta-Feira", "1", "12,5%"}}, "8"},
    {"/analises/conclusao/-1", "Resumo de processos por conclusão", "Motivo arquivamento",
     {{"Atendido", "1", "33,33%"}, {"Improcedente", "1", "33,33%"}, {"Não informado", "1", "33,33%"}}, "3"},
    {"/analises/bairro/-1", "Resumo de processos por bairros", "Bairro",
     {{"Bairro Distante", "1", "12,5%"}, {"Centro", "2", "25%"}, {"Jardim América", "3", "37,5%"},
      {"NÃO INFORMADO", "1", "12,5%"}, {"Vila Nova", "1", "12,5%"}}, "8"},
};

}  // namespace

// Runs every case against the built-in layout with no filter. The assertions on status and PDF
// signature stop the test at once, because the text checks after them mean nothing without a PDF.
TEST_F(SummaryReportsTest, EveryRoutePrintsItsHandComputedFigures) {
    for (const SummaryCase& c : kSummaries) {
        SCOPED_TRACE(c.route);
        HttpAnswer answer = Report(c.route);
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.Header("content-type"), "application/octet-stream;charset=utf-8");
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // same idiom is used for the JSON answers further down.
        ASSERT_EQ(answer.body.rfind("%PDF-", 0), 0u);
        const std::string text = PdfText(installation_->Root(), answer.body);
        for (const char* expected : {"Prefeitura Municipal de Vila Serena", "CNPJ: 12.345.678/0001-90", c.title,
                                     "Filtros aplicados ao relatório:", "Página 1 de 1"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        EXPECT_NE(text.find(std::string(c.heading) + " Quantidade Percentual"), std::string::npos) << text;
        // Rows in the order the report prints them.
        std::size_t at = 0;
        for (const Row& row : c.rows) {
            const std::string line = std::string(row.label) + " " + row.total + " " + row.share;
            // Searching from the previous row's position makes this an order check too: if "Saúde
            // 3 37,5%" were printed above "Infraestrutura 5 62,5%", it would not be found from
            // there on. After a miss the position stays where it was, so the remaining rows are
            // still checked.
            std::size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << text;
            if (found != std::string::npos) at = found;
        }
        // The line break closes the number, so that "Total 8" cannot be satisfied by "Total 80".
        EXPECT_NE(text.find(std::string("Total ") + c.total + "\n"), std::string::npos) << text;
        // The issue time changes with each run, so only its shape is checked, while the user name
        // must match exactly.
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(Usuário: Ana Souza - Emissão: \d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")));
    }
}

// A filter is written as field, operator, value. The shares must be worked out over the filtered
// rows and not over the whole table: from 01/03/2024 on there are 2 and 3 processes, so the total
// is 5 and the shares are 40% and 60%.
TEST_F(SummaryReportsTest, FiltersNarrowRowsAndTotalAlike) {
    struct Case {
        const char* query;
        std::vector<Row> rows;
        // Null means that the total line is not checked.
        const char* total;
        // Null means that the filter description is not checked.
        const char* description;
    } cases[] = {
        {"fields=ass.id_ass,eq,3", {{"Infraestrutura", "2", "100%"}}, "2", nullptr},
        {"fields=cvx.dta_inc_cvx,ge,01/03/2024", {{"Infraestrutura", "2", "40%"}, {"Saúde", "3", "60%"}}, "5", nullptr},
        {"fields=cvx.dta_inc_cvx,ge,01/03/2024&x-generate-filter-description",
         {{"Infraestrutura", "2", "40%"}, {"Saúde", "3", "60%"}}, "5", "01/03/2024"},
        {"fields=cvx.id_cvx,eq,999", {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        HttpAnswer answer = Report(std::string("/analises/assuntos/-1?") + c.query);
        ASSERT_EQ(answer.status, 200) << answer.body;
        const std::string text = PdfText(installation_->Root(), answer.body);
        for (const Row& row : c.rows)
            EXPECT_NE(text.find(std::string(row.label) + " " + row.total + " " + row.share), std::string::npos) << text;
        if (c.total) {
            EXPECT_NE(text.find(std::string("Total ") + c.total + "\n"), std::string::npos) << text;
        }
        // A filter that matches nothing still answers 200 with a readable PDF; the check is that
        // no unfiltered row has slipped in.
        if (c.rows.empty()) {
            EXPECT_EQ(text.find("Infraestrutura"), std::string::npos);
        }
        if (c.description) {
            // The description is printed once, on the first page's filter band.
            std::size_t line = text.find("Filtros aplicados ao relatório: ");
            ASSERT_NE(line, std::string::npos);
            // The window of 200 bytes after the label ties the date to the filter band, so the
            // same text elsewhere in the report does not count.
            EXPECT_NE(text.substr(line, 200).find(c.description), std::string::npos) << text;
        }
    }
}

// The rows in the order "sort" asks, by a figure or a label, whatever the
// statement's shape: the situations are a union of three selects, which the
// database orders only by column positions.
TEST_F(SummaryReportsTest, SortOrdersTheRows) {
    // Each label carries its count, so it matches a table row and not some other mention of the
    // word. In the first case Encerrados and Abertos tie at 3, and the second sort key, descending
    // by description, puts Encerrados first. The cases also cover lower-case column names and a
    // direction given after either a blank or a comma.
    struct Case {
        const char* target;
        std::vector<const char*> labels;  // in the order printed
    } cases[] = {
        {"/analises/situacoes/-1?sort=TOTAL,%20DESCRICAO%20desc", {"Em movimentação 2", "Encerrados 3", "Abertos 3"}},
        {"/analises/situacoes/-1?sort=descricao%20desc", {"Encerrados 3", "Em movimentação 2", "Abertos 3"}},
        {"/analises/assuntos/-1?sort=TOTAL", {"Saúde 3", "Infraestrutura 5"}},
        {"/analises/assuntos/-1?sort=DESCRICAO_ASS,desc", {"Saúde 3", "Infraestrutura 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string text = ReportText(c.target);
        std::vector<std::string> labels(c.labels.begin(), c.labels.end());
        ExpectInOrder(text, labels);
    }
}

// The export number picks the format: 5 is CSV, 2 the XML spreadsheet, 1 XLS and 0 PDF. Modes 3
// and 4, the layout text and the dataset list, are covered by other tests.
TEST_F(SummaryReportsTest, ExportModesAnswerTheSameFigures) {
    // CSV: ";" separated, Windows-1252.
    HttpAnswer csv = Report("/analises/assuntos/-1?export=5");
    ASSERT_EQ(csv.status, 200);
    EXPECT_NE(csv.body.find("Infraestrutura;"), std::string::npos) << csv.body;
    // The literal is split because a hex escape takes in all the hex digits that follow, and "d"
    // and "e" are hex digits. 0xFA is the single byte for "ú" in Windows-1252, so a UTF-8 answer
    // would fail here.
    EXPECT_NE(csv.body.find("Sa\xFA" "de;"), std::string::npos) << "Saúde in Windows-1252";
    EXPECT_NE(csv.body.find("62,5%"), std::string::npos);

    // XML spreadsheet parsed back.
    HttpAnswer xml = Report("/analises/situacoes/-1?export=2");
    ASSERT_EQ(xml.status, 200);
    const std::string xmlFile = WriteTemp(installation_->Root(), "answer.xml", xml.body);
    // A real XML parser reads the answer, so a malformed document yields no cell texts and the
    // checks below fail. The cells are joined with "|" into one string to search.
    std::string cells = RunCommand(
        "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;ns={'ss':'urn:schemas-microsoft-com:office:spreadsheet'};"
        "print('|'.join(d.text or '' for d in E.parse(sys.argv[1]).iter('{urn:schemas-microsoft-com:office:spreadsheet}Data')))\" '" +
        xmlFile + "'");
    for (const char* expected : {"Em movimentação", "Encerrados", "Quantidade", "Percentual"})
        EXPECT_NE(cells.find(expected), std::string::npos) << expected << ": " << cells;

    // XLS read back with xlrd: data bands only, numbers stay numbers.
    HttpAnswer xls = Report("/analises/origem/contato/-1?export=1");
    ASSERT_EQ(xls.status, 200);
    const std::string xlsFile = WriteTemp(installation_->Root(), "answer.xls", xls.body);
    // repr shows a text cell in quotes and a numeric cell as a float, which is how 4.0 proves a
    // number and not the text '4'. The error output is merged in so that a Python failure shows up
    // in the test message.
    std::string sheet = RunCommand(
        "/usr/bin/python3 -c \"import sys,xlrd;s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0);"
        "print('\\n'.join('|'.join(repr(c.value) for c in s.row(r)) for r in range(s.nrows)))\" '" + xlsFile + "' 2>&1");
    EXPECT_NE(sheet.find("'Internet'"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("4.0"), std::string::npos) << "the count stays a number: " << sheet;
    EXPECT_TRUE(TempFolderIsEmpty()) << "the XLS temporary file is deleted";

    // 256 is 0 (PDF), abc is PDF, 6 is refused after the report ran.
    EXPECT_EQ(Report("/analises/assuntos/-1?export=256").body.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(Report("/analises/assuntos/-1?export=abc").body.rfind("%PDF-", 0), 0u);
    HttpAnswer six = Report("/analises/assuntos/-1?export=6");
    EXPECT_EQ(six.status, 500);
    EXPECT_EQ(six.body, R"({"error":"Not implemented","type":"Exception"})");
}

TEST_F(SummaryReportsTest, DatasetListAndSqlTextsNeedNoQuery) {
    // default=S selects the built-in layout even though the route names layout 5.
    HttpAnswer datasets = Report("/analises/dias/semana/5?export=4&default=S");
    ASSERT_EQ(datasets.status, 200);
    EXPECT_EQ(datasets.body.rfind(R"([{"name":"dbEntidade","user_name":"Entidade","field_aliases":["ID_EMP=ID_EMP",)", 0), 0u)
        << datasets.body;
    EXPECT_NE(datasets.body.find(
                  R"({"name":"dbPrincipal","user_name":"Principal","field_aliases":["percentual=percentual","DESCRICAO=DESCRICAO","DIA=DIA","TOTAL=TOTAL"]},{"name":"dbCount","user_name":"Count","field_aliases":["TOTAL=TOTAL"]}])"),
              std::string::npos)
        << datasets.body;

    // The SQL texts are sent only when the Accept header is exactly this media type, apart from
    // blanks around it. The loop after this one shows that a list containing the type, or a
    // capital letter in it, gets the normal PDF.
    for (const char* accept : {"application/vnd.norvale.sql", "  application/vnd.norvale.sql  "}) {
        HttpAnswer sql = Report("/analises/assuntos/5?detalhado=S", {{"Accept", accept}});
        ASSERT_EQ(sql.status, 200);
        EXPECT_EQ(sql.Header("content-type"), "application/json");
        EXPECT_EQ(sql.body.rfind(R"({"qryEntidade":"select emp.id_emp, pes.nome_pes,)", 0), 0u) << sql.body;
        EXPECT_NE(sql.body.find(R"("qryPrincipal":"select count(ID_CVX) as TOTAL,       case)"), std::string::npos);
        // Line breaks are removed with nothing put in their place, which is why the macro runs
        // straight into "group by". The indentation of the next line survives, as the run of
        // blanks before "case" shows.
        EXPECT_NE(sql.body.find(R"(!filtersgroup by 2","qryCount":)"), std::string::npos) << "lines joined, macros kept";
    }
    for (const char* accept : {"application/json, application/vnd.norvale.sql", "Application/vnd.norvale.sql"}) {
        HttpAnswer normal = Report("/analises/assuntos/-1", {{"Accept", accept}});
        EXPECT_EQ(normal.body.rfind("%PDF-", 0), 0u) << accept;
    }
}

// These requests use the cookie because it also carries the token to the product API, where the
// customised layouts come from.
TEST_F(SummaryReportsTest, CustomisedLayoutsFromTheProductApi) {
    // The "default" switch is trimmed but case-sensitive: "s" leaves the customised layout in use,
    // while " S " brings back the built-in one. Id 404, for which the suite writes no layout,
    // falls back to the built-in layout, as -1 does.
    struct Case {
        const char* target;
        const char* expectedTitle;
    } cases[] = {
        {"/analises/assuntos/77", "Assuntos do mês customizado"},
        {"/analises/assuntos/77?default=s", "Assuntos do mês customizado"},
        {"/analises/assuntos/77?default=%20S%20", "Resumo de processos por assuntos"},
        {"/analises/assuntos/404", "Resumo de processos por assuntos"},
        {"/analises/assuntos/-1", "Resumo de processos por assuntos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer answer = ReportWithCookie(c.target);
        ASSERT_EQ(answer.status, 200) << answer.body;
        const std::string text = PdfText(installation_->Root(), answer.body);
        EXPECT_NE(text.find(c.expectedTitle), std::string::npos) << text;
        // The figures must not depend on which layout printed them.
        EXPECT_NE(text.find("Infraestrutura 5 62,5%"), std::string::npos);
    }
    // Mode 3 answers with the layout that would have been used, customised or built-in, and not
    // with a printed report.
    HttpAnswer layout = ReportWithCookie("/analises/assuntos/77?export=3");
    EXPECT_EQ(layout.status, 200);
    EXPECT_NE(layout.body.find("<TfrxReport"), std::string::npos);
    EXPECT_NE(layout.body.find("Assuntos do mês customizado"), std::string::npos);
    HttpAnswer builtIn = Report("/analises/conclusao/-1?export=3");
    // The title is cut before its accented letters, so the check does not depend on how the layout
    // text encodes them.
    EXPECT_NE(builtIn.body.find("Resumo de processos por conclus"), std::string::npos);

    // The product API failing mid-way fails the request; the service goes on.
    HttpAnswer down = ReportWithCookie("/analises/assuntos/503");
    EXPECT_EQ(down.status, 500);
    EXPECT_NE(down.body.find("\"type\":\"ERESTClientError\""), std::string::npos) << down.body;
    EXPECT_EQ(ReportWithCookie("/analises/assuntos/-1").status, 200);

    // The content of layout 78 arrives intact but is no layout, so the failure comes from loading
    // it. The client must get a JSON error document and not a damaged PDF.
    HttpAnswer broken = ReportWithCookie("/analises/assuntos/78");
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.Header("content-type"), "application/json");
    EXPECT_NE(broken.body.find("\"error\":"), std::string::npos) << broken.body;

    // A layout that is not Base64 is refused, not loaded cut short.
    HttpAnswer notBase64 = ReportWithCookie("/analises/assuntos/79");
    EXPECT_EQ(notBase64.status, 500);
    EXPECT_NE(notBase64.body.find("\"type\":\"ERESTClientError\""), std::string::npos) << notBase64.body;
    EXPECT_NE(notBase64.body.find("LAYOUT_TPR is not Base64"), std::string::npos) << notBase64.body;
    // Failed requests must leave no temporary files behind either.
    EXPECT_TRUE(TempFolderIsEmpty());
}

// Whatever is wrong with the request, the answer is status 500 with a JSON body.
TEST_F(SummaryReportsTest, BadInputGetsTheErrorDocument) {
    struct Case {
        const char* target;
        int status;
        // A piece of the message that tells which check refused the request; "[RequestParams]",
        // for instance, marks a field or sort expression that was rejected as malformed.
        const char* fragment;
    } cases[] = {
        {"/analises/assuntos/abc", 500, "is not a valid integer value"},
        {"/analises/assuntos/-1?fields=cvx.no_such_column,eq,1", 500, "\"error\""},
        {"/analises/assuntos/-1?fields=cvx.id_cvx;drop%20table%20x,eq,1", 500, "[RequestParams]"},
        {"/analises/assuntos/-1?sort=1;delete%20from%20doc_corvexa", 500, "[RequestParams]"},
        // DIA is the report's own small integer: a word is refused before the
        // database or its catalogue is asked about it.
        {"/analises/dias/semana/-1?fields=x.dia,eq,abc", 500, "'abc' is not a valid integer value"},
        {"/analises/dias/semana/-1?fields=x.dia,eq,abc&x-find-data-type", 500, "'abc' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer answer = Report(c.target);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.Header("content-type"), "application/json");
        EXPECT_NE(answer.body.find(c.fragment), std::string::npos) << answer.body;
    }
    // The lower-case switch value is no switch.
    EXPECT_EQ(Report("/analises/assuntos/-1?detalhado=s").status, 200);
    // Only success is checked here, not whether a trailing blank still turns the switch on.
    EXPECT_EQ(Report("/analises/bairro/-1?detalhado=S%20").status, 200);
    EXPECT_TRUE(TempFolderIsEmpty());
    // The database is intact after the injection attempts.
    EXPECT_NE(PdfText(installation_->Root(), Report("/analises/assuntos/-1").body).find("Total 8"), std::string::npos);
}

TEST_F(SummaryReportsTest, EachReportWritesOneExecutionLine) {
    Report("/analises/horarios/-1?fields=cvx.id_cvx,eq,1");
    std::string logs;
    // All files under the log folder are read into one string, so the test does not depend on how
    // the log files are named or split.
    for (auto& entry : fs::recursive_directory_iterator(installation_->ModuleDir() / "logs")) {
        std::ifstream in(entry.path());
        logs += std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::smatch match;
    // Timings, row count and size vary, so they are matched by shape only. The parameters appear
    // by name alone, as params=[fields].
    ASSERT_TRUE(std::regex_search(logs, match,
                                  std::regex(R"(report /analises/horarios/-1 layout=-1\(built-in\) export=0 user="Ana Souza" )"
                                             R"(auth=[\d.]+ms layout=[\d.]+ms sql=[\d.]+ms prepare=[\d.]+ms export=[\d.]+ms )"
                                             R"(total=[\d.]+ms rows=\d+ pages=1 bytes=\d+ params=\[fields\])")))
        << logs;
    EXPECT_EQ(logs.find("cvx.id_cvx,eq,1"), std::string::npos) << "filter values stay out of the log";
    // Thirty characters from the start of the token are enough to catch a shortened token as well
    // as a whole one.
    EXPECT_EQ(logs.find(authorization_.substr(7, 30)), std::string::npos) << "no token in the log";
}

// A chart whose data cannot be found prints as a box; the report succeeds and
// the execution line says what printed otherwise than the layout says.
TEST_F(SummaryReportsTest, WarningsOfTheReportGoIntoItsExecutionLine) {
    HttpAnswer answer = ReportWithCookie("/analises/assuntos/80");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_NE(PdfText(installation_->Root(), answer.body).find("Total"), std::string::npos);
    std::string logs;
    for (auto& entry : fs::recursive_directory_iterator(installation_->ModuleDir() / "logs")) {
        std::ifstream in(entry.path());
        logs += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The warnings come in the order of the charts in the layout, and the quotes inside each
    // message are escaped with a backslash.
    const std::string expected =
        R"(warnings=["Chart \"SemDados\": unknown dataset \"Inexistente\": printed as an empty box",)"
        R"("Chart \"SemCampo\": dataset \"Principal\" has no field \"NADA\": printed as an empty box"])";
    // The log holds the lines of other tests too, so the line is found by its route and its custom
    // layout id.
    const std::size_t line = logs.find("report /analises/assuntos/80 layout=80(custom)");
    ASSERT_NE(line, std::string::npos) << logs;
    // Cuts out just this line, so a warning logged by another request cannot satisfy the check. If
    // no line break follows, substr simply stops at the end of the text.
    const std::string executionLine = logs.substr(line, logs.find('\n', line) - line);
    EXPECT_NE(executionLine.find(expected), std::string::npos) << executionLine;
}

TEST_F(SummaryReportsTest, AFirebirdClientNextToTheServiceIsTheOneLoaded) {
    // A database of its own: an embedded database is open in one process at a time.
    const fs::path database = standIn_->Folder() / "fixture-client.fdb";
    CreateFixtureDatabase(database);
    Installation installation(SetupJson(standIn_->BaseUrl(), database));
    const fs::path local = installation.ModuleDir() / "libfbclient.so";
    // The copy must be in place before the service starts. canonical follows the versioned link to
    // the real library file, and throws if the client is not installed.
    fs::copy_file(fs::canonical("/usr/lib/x86_64-linux-gnu/libfbclient.so.2"), local);
    ServiceProcess service(installation);
    HttpAnswer answer = Get(service.Port(), "/analises/situacoes/-1", {{"Authorization", authorization_}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    // On Linux this file lists every library mapped into the process, with its path, so it shows
    // which copy was really loaded.
    std::ifstream maps("/proc/" + std::to_string(service.Pid()) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), {});
    EXPECT_NE(mapped.find(local.string()), std::string::npos);
    // The path has no version suffix, so it also matches names such as libfbclient.so.2.
    EXPECT_EQ(mapped.find("/usr/lib/x86_64-linux-gnu/libfbclient.so"), std::string::npos) << "the system's client stays unloaded";
}

TEST_F(SummaryReportsTest, AManyRowSummaryRepeatsItsColumnHeaderOnEveryPage) {
    const fs::path database = standIn_->Folder() / "demo.fdb";
    // The small fixture fits on one page, so this test generates a large database; the fixed seed
    // is there to give the same data on each run.
    RunCommand((StageModuleDir() / "corvexa-demo-db").string() + " create '" + database.string() +
               "' --processes 10000 --seed 1 2>&1");
    Installation installation(SetupJson(standIn_->BaseUrl(), database));
    ServiceProcess service(installation);
    HttpAnswer answer = Get(service.Port(), "/analises/bairro/-1", {{"Authorization", authorization_}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    const std::string file = WriteTemp(installation.Root(), "bairros.pdf", answer.body);
    const std::string info = RunCommand("pdfinfo '" + file + "'");
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))")));
    const int pageCount = std::stoi(pages[1]);
    ASSERT_GE(pageCount, 2) << "the demo database has more neighbourhoods than one page holds";
    for (int page = 1; page <= pageCount; ++page) {
        SCOPED_TRACE(page);
        // The same number for the first and last page extracts exactly one page, so a header found
        // here was really printed on this page.
        std::string text = RunCommand("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                      " '" + file + "' -");
        // The -layout option pads the columns with blanks; runs of them are reduced to one so that
        // the headings can be matched as plain text.
        text = std::regex_replace(text, std::regex(" {2,}"), " ");
        EXPECT_NE(text.find("Resumo de processos por bairros"), std::string::npos);
        EXPECT_NE(text.find("Bairro Quantidade Percentual"), std::string::npos) << text;
        // Comparing the two conditions checks both directions: the filter band must be on page 1
        // and must be absent from every later page.
        EXPECT_EQ(text.find("Filtros aplicados ao relatório:") != std::string::npos, page == 1);
        EXPECT_NE(text.find("Página " + std::to_string(page) + " de " + std::to_string(pageCount)), std::string::npos);
    }
    const std::string last = RunCommand("pdftotext -layout -f " + std::to_string(pageCount) + " -l " +
                                        std::to_string(pageCount) + " '" + file + "' -");
    // This text keeps its column padding, hence the \s+. The total equals the number of processes
    // generated, so none is lost or counted twice across the page breaks.
    EXPECT_TRUE(std::regex_search(last, std::regex(R"(Total\s+10000\n)"))) << last;
}
