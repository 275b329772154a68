// The chart reports over real HTTP: the complete analysis and the two
// evaluation reports, against the fixture database plus the rows of
// chart-reports-extra.sql, whose figures are known. The PDF is read back:
// its words with their boxes (pdftotext -bbox) and the filled rectangles of
// its page contents, so that every bar's height and the value printed over it
// are checked against counts made by hand.
//
// The fixture's processes of March to May 2024 (4, 5, 6, 7, 8):
//   month Mar 2 (4, 5), Abr 2 (6, 7), Mai 1 (8);
//   department SESA 3 (5, 6, 8), SEOB 2 (4, 7); request type Saúde 3, Infraestrutura 2;
//   requester Municipe 2 (5, 7), Servidor 2 (4, 8), Empresa 1 (6);
//   channel Internet 2 (6, 7), Presencial 2 (4, 8), Telefone 1 (5);
//     requesters per channel: Internet Empresa 1 + Municipe 1, Presencial Servidor 2, Telefone Municipe 1;
//   subject Agendamento de consulta 3, Iluminação pública 1, Buraco na via 1;
//   neighbourhood Jardim América 2 (6, 8), Vila Nova 1 (4), NÃO INFORMADO 1 (5, no
//     address), Outros Municípios 1 (7, another municipality).
// Evaluated processes (all years): Buraco na via 1 (grade 5), 9611 (3), 9612 (4);
// Agendamento de consulta 8 (4), 9613 (2); Sem departamento 9614 (1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "PdfReadBack.h"
#include "ServiceSuite.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string Squeezed(const std::string& text) { return std::regex_replace(text, std::regex(" {2,}"), " "); }

std::string Unescaped(std::string text) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

// Boxes in points, measured down from the top of the page.
struct Box {
    double left, top, right, bottom;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

struct Word {
    std::string text;
    Box box;
};

// A bar chart as drawn: bars standing on one baseline, of one width, side by
// side, left to right.
struct Chart {
    std::vector<Box> bars;
};

struct PdfPage {
    double width = 0, height = 0;
    std::vector<Word> words;
    std::vector<Box> filled;   // filled rectangles
    std::string text;          // pdftotext -layout, blanks squeezed
    bool Landscape() const { return width > height; }
    bool Has(const std::string& words) const { return text.find(words) != std::string::npos; }
    std::vector<const Word*> Find(const std::string& word) const {
        std::vector<const Word*> found;
        for (const Word& w : words)
            if (w.text == word) found.push_back(&w);
        return found;
    }
    std::vector<Chart> Charts() const;
    // The chart whose bars are as tall as the values say (in proportion), in
    // that order, each with its value printed right above it; empty when none.
    std::string ExpectChart(const std::vector<long>& values) const;
};

std::vector<Chart> PdfPage::Charts() const {
    std::map<std::pair<long, long>, std::vector<Box>> byBaseline;
    for (const Box& b : filled)
        if (b.Height() > 0.05) byBaseline[{std::lround(b.bottom * 10), std::lround(b.Width() * 10)}].push_back(b);
    std::vector<Chart> charts;
    for (auto& [key, boxes] : byBaseline) {
        std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.left < b.left; });
        Chart chart;
        for (const Box& b : boxes) {
            // Bars of one chart fill 85 % of their slots: the gap between two
            // is 15/85 of a bar's width, and any other gap starts another chart.
            const double gap = chart.bars.empty() ? 0 : b.left - chart.bars.back().right;
            if (!chart.bars.empty() && std::fabs(gap - b.Width() * 15 / 85) > 0.5 + b.Width() * 0.01) {
                charts.push_back(chart);
                chart.bars.clear();
            }
            chart.bars.push_back(b);
        }
        charts.push_back(chart);
    }
    return charts;
}

std::string Describe(const std::vector<Chart>& charts) {
    std::ostringstream out;
    for (const Chart& c : charts) {
        out << "[";
        for (const Box& b : c.bars) out << " " << b.Height();
        out << " ]";
    }
    return out.str();
}

std::string PdfPage::ExpectChart(const std::vector<long>& values) const {
    const std::vector<Chart> charts = Charts();
    for (const Chart& c : charts) {
        if (c.bars.size() != values.size()) continue;
        bool fits = true;
        for (std::size_t i = 0; i < values.size() && fits; ++i) {
            const Box& bar = c.bars[i];
            const double expected = c.bars[0].Height() * static_cast<double>(values[i]) / static_cast<double>(values[0]);
            if (std::fabs(bar.Height() - expected) > 0.5 + expected * 0.01) fits = false;
            bool printed = false;
            for (const Word* w : Find(std::to_string(values[i]))) {
                const double centre = (w->box.left + w->box.right) / 2;
                const double slack = bar.Width() * 0.2;
                if (centre > bar.left - slack && centre < bar.right + slack && w->box.bottom <= bar.top + 1 &&
                    w->box.bottom > bar.top - 20)
                    printed = true;
            }
            if (!printed) fits = false;
        }
        if (fits) return "";
    }
    std::ostringstream out;
    out << "no chart of [";
    for (long v : values) out << " " << v;
    out << " ]; bar heights on the page: " << Describe(charts);
    return out.str();
}

// Inflates every stream of the document that holds a page's drawing; they
// are written in page order.
std::vector<std::string> PageContents(const std::string& pdf) {
    std::vector<std::string> contents;
    for (std::size_t at = pdf.find("stream"); at != std::string::npos; at = pdf.find("stream", at + 6)) {
        if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
        std::size_t begin = at + 6;
        if (pdf.compare(begin, 2, "\r\n") == 0) begin += 2;
        else if (pdf[begin] == '\n') begin += 1;
        else continue;
        const std::size_t end = pdf.find("endstream", begin);
        if (end == std::string::npos) break;
        std::string out = testing_support::Inflate(std::string_view(pdf).substr(begin, end - begin));
        if (out.rfind("0.75 0 0 -0.75 0 ", 0) == 0) contents.push_back(std::move(out));
        at = end;
    }
    return contents;
}

// The filled rectangles of a page's drawing (pixels at 96 dpi, scaled by the
// page's 0.75 to points).
std::vector<Box> FilledRectangles(const std::string& content) {
    std::vector<Box> filled, pending;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > 3 && line.compare(line.size() - 3, 3, " re") == 0) {
            std::istringstream numbers(line);
            double x, y, w, h;
            if (numbers >> x >> y >> w >> h) {
                if (h < 0) {
                    y += h;
                    h = -h;
                }
                pending.push_back({x * 0.75, y * 0.75, (x + w) * 0.75, (y + h) * 0.75});
            }
        } else if (line == "f" || line == "B" || line == "f*" || line == "B*") {
            filled.insert(filled.end(), pending.begin(), pending.end());
            pending.clear();
        } else if (line == "S" || line == "n" || line == "W n") {
            pending.clear();
        }
    }
    return filled;
}

std::vector<PdfPage> ReadPdf(const fs::path& folder, const std::string& pdf) {
    const fs::path file = folder / "answer.pdf";
    std::ofstream(file, std::ios::binary) << pdf;
    std::vector<PdfPage> pages;
    const std::string bbox = RunCommand("pdftotext -bbox '" + file.string() + "' - 2>&1");
    static const std::regex pageTag(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
    static const std::regex wordTag(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::istringstream lines(bbox);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, pageTag)) {
            pages.emplace_back();
            pages.back().width = std::stod(m[1]);
            pages.back().height = std::stod(m[2]);
        } else if (!pages.empty() && std::regex_search(line, m, wordTag)) {
            pages.back().words.push_back(
                {Unescaped(m[5]), {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}});
        }
    }
    const std::vector<std::string> contents = PageContents(pdf);
    EXPECT_EQ(contents.size(), pages.size()) << "one drawing per page";
    for (std::size_t i = 0; i < pages.size() && i < contents.size(); ++i) {
        pages[i].filled = FilledRectangles(contents[i]);
        const std::string n = std::to_string(i + 1);
        pages[i].text = Squeezed(RunCommand("pdftotext -layout -f " + n + " -l " + n + " '" + file.string() + "' - 2>&1"));
    }
    return pages;
}

// The member names of an SQL-text answer, in order.
std::string QueryNames(const std::string& json) {
    static const std::regex member(R"x("(qry\w+)":)x");
    std::string names;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), member); it != std::sregex_iterator(); ++it)
        names += (*it)[1].str() + " ";
    return names;
}

const char* const kMarchToMay = "fields=cvx.dta_inc_cvx,ge,01/03/2024%3Bcvx.dta_inc_cvx,le,31/05/2024";
const char* const kNothing = "fields=cvx.id_cvx,eq,-1";

class ChartReportsTest : public ServiceSuite<ChartReportsTest> {
protected:
    static void SetUpTestSuite() {
        StartStandIn();
        CreateDatabase("charts.fdb");
        ASSERT_EQ(RunSqlScript(CORVEXA_SOURCE_DIR "/tests/reports/chart-reports-extra.sql"), "");
        // A customised complete analysis (id 81) that lacks two of its period lines.
        std::ifstream builtIn(fs::path(CORVEXA_SOURCE_DIR) / "src/reports/layouts/AnaliseCompleta.fr3");
        std::string layout((std::istreambuf_iterator<char>(builtIn)), {});
        layout = std::regex_replace(layout, std::regex(R"re(<TfrxMemoView Name="lblPeriodo(3|7)"[^>]*/>)re"), "");
        std::ofstream(standIn_->Folder() / "layouts" / "81.fr3") << layout;

        StartService();
    }
    static std::vector<PdfPage> Pages(const std::string& target) {
        HttpAnswer answer = Report(target);
        EXPECT_EQ(answer.status, 200) << target << ": " << answer.body;
        EXPECT_EQ(answer.body.rfind("%PDF-", 0), 0u) << target;
        return ReadPdf(installation_->Root(), answer.body);
    }
};

struct SectionCase {
    std::size_t page;                  // 1-based page of the PDF
    std::vector<std::string> lines;    // printed in this order
    std::vector<std::vector<long>> charts;
};

void ExpectSections(const std::vector<PdfPage>& pages, const std::vector<SectionCase>& sections) {
    for (const SectionCase& s : sections) {
        SCOPED_TRACE("page " + std::to_string(s.page));
        ASSERT_LE(s.page, pages.size());
        const PdfPage& page = pages[s.page - 1];
        std::size_t at = 0;
        for (const std::string& line : s.lines) {
            const std::size_t found = page.text.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing, or out of order: \"" << line << "\"\n" << page.text;
            if (found != std::string::npos) at = found + line.size();
        }
        for (const auto& values : s.charts) EXPECT_EQ(page.ExpectChart(values), "");
    }
}

TEST_F(ChartReportsTest, CompleteAnalysisChartsCountTheFilteredProcesses) {
    const std::vector<PdfPage> pages = Pages(std::string("/analises/completa/-1?") + kMarchToMay);
    ASSERT_EQ(pages.size(), 13u);
    const std::string period = "De Março de 2024 até Maio de 2024";
    ExpectSections(pages, {
        {1, {"Prefeitura Municipal de Vila Serena", "Resumo de análise completa", "QUADRO GERAL DAS MANIFESTAÇÕES POR MÊS", period,
             "Mar/2024", "Abr/2024", "Mai/2024"}, {{2, 2, 1}}},
        {2, {"SECRETARIAS", period}, {{3, 2}}},
        {3, {"TIPOS DE MANIFESTAÇÕES", period}, {{3, 2}}},
        {4, {"TIPOS DE MANIFESTANTES", period}, {{2, 2, 1}}},
        {5, {"CANAIS DE ENTRADA", period}, {{2, 2, 1}}},
        {6, {"TIPO DE MANIFESTANTES POR CANAIS DE ENTRADA", period}, {{1, 1}, {2}, {1}}},
        {7, {"SERVIÇOS MAIS SOLICITADOS", period}, {{3, 1, 1}}},
        {8, {"BAIRROS", period}, {{2, 1, 1, 1}}},
        {9, {"BAIRROS", period, "Jardim América 2"}, {}},
        // Each department takes two pages: its last two charts go on the second.
        {10, {"Secretaria de Obras", period, "Mensal", "Canais de Entrada", "Tipo de Pessoa", "Tipo de Manifestações"},
         {{1, 1}, {2}}},
        {11, {"Bairros", "Serviço"}, {{1, 1}}},
        {12, {"Secretaria de Saúde", period, "Mensal", "Canais de Entrada", "Tipo de Pessoa", "Tipo de Manifestações"},
         {{1, 1, 1}, {3}}},
        {13, {"Bairros", "Serviço"}, {{2, 1}, {3}}},
    });
    // Only the first page carries the entity; no page has the frame's footer or filter band.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(pages[i].Landscape(), i + 1 != 9);
        EXPECT_EQ(pages[i].Has("Prefeitura Municipal de Vila Serena"), i == 0);
        EXPECT_FALSE(pages[i].Has("Usuário:") || pages[i].Has("Filtros aplicados"));
    }
    for (const char* line : {"NÃO INFORMADO 1", "Outros Municípios 1", "Vila Nova 1"})
        EXPECT_TRUE(pages[8].Has(line)) << line << "\n" << pages[8].text;
}

// The year 2022 holds "Serviço 01" .. "Serviço 11" with 1 .. 11 processes, each
// in its own "Bairro nn", and one process whose subject has no department.
TEST_F(ChartReportsTest, TopTenPagesKeepTheTenLargestWhileTheListHasAll) {
    const std::vector<PdfPage> pages =
        Pages("/analises/completa/-1?fields=cvx.dta_inc_cvx,ge,01/01/2022%3Bcvx.dta_inc_cvx,le,31/12/2022");
    ASSERT_EQ(pages.size(), 13u);
    const std::vector<long> elevenToTwo = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_EQ(pages[6].ExpectChart(elevenToTwo), "");
    EXPECT_EQ(pages[7].ExpectChart(elevenToTwo), "");
    for (int n = 1; n <= 11; ++n) {
        // "Serviço nn" and "Bairro nn" print as two words; the number tells them apart.
        char number[8], line[32];
        std::snprintf(number, sizeof number, "%02d", n);
        std::snprintf(line, sizeof line, "Bairro %02d %d", n, n);
        EXPECT_EQ(pages[6].Find(number).empty(), n == 1) << number << "\n" << pages[6].text;
        EXPECT_EQ(pages[7].Find(number).empty(), n == 1) << number << "\n" << pages[7].text;
        EXPECT_TRUE(pages[8].Has(line)) << line << "\n" << pages[8].text;
    }
    EXPECT_TRUE(pages[8].Has("NÃO INFORMADO 1"));
    // The department-less subject is under "Não configurado" (id 0), whose
    // charts count subjects of department 0 only: none here. Departments go
    // by name.
    EXPECT_TRUE(pages[9].Has("Não configurado"));
    EXPECT_TRUE(pages[9].Charts().empty() && pages[10].Charts().empty()) << Describe(pages[9].Charts());
    EXPECT_TRUE(pages[11].Has("Secretaria de Obras"));
    EXPECT_EQ(pages[12].ExpectChart({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), "");
}

TEST_F(ChartReportsTest, MonthsGoByMonthNumberAcrossTheTurnOfTheYear) {
    const std::vector<PdfPage> pages =
        Pages("/analises/completa/-1?fields=cvx.dta_inc_cvx,ge,01/11/2023%3Bcvx.dta_inc_cvx,le,29/02/2024");
    ASSERT_FALSE(pages.empty());
    const PdfPage& first = pages[0];
    EXPECT_TRUE(first.Has("De Novembro de 2023 até Fevereiro de 2024")) << first.text;
    EXPECT_EQ(first.ExpectChart({2, 1, 1, 1}), "");
    std::vector<double> at;
    for (const char* month : {"Jan/2024", "Fev/2024", "Nov/2023", "Dez/2023"}) {
        const auto words = first.Find(month);
        // Under its bar, and in the legend.
        ASSERT_EQ(words.size(), 2u) << month;
        at.push_back(std::min(words[0]->box.left, words[1]->box.left));
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << "Jan/2024, Fev/2024, Nov/2023, Dez/2023 from left to right";
}

// Without a filter: E-mail 67 (2022), Internet 10 (4 + 9601 + the five of 2021),
// Telefone 3 (2, 5, 9602), Presencial 2.
TEST_F(ChartReportsTest, ChannelsFillThreeColumnsAndPeriodLinesStayEmptyWithoutADateFilter) {
    const std::vector<PdfPage> pages = Pages("/analises/completa/-1");
    ASSERT_GE(pages.size(), 6u);
    const PdfPage& channels = pages[5];
    std::vector<const Word*> cells;
    for (const char* name : {"E-mail", "Internet", "Telefone", "Presencial"}) {
        const auto words = channels.Find(name);
        ASSERT_EQ(words.size(), 1u) << name << "\n" << channels.text;
        cells.push_back(words[0]);
    }
    const double column = 92 * 72 / 25.4;
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_NEAR(cells[i]->box.top, cells[0]->box.top, 0.5);
        EXPECT_NEAR((cells[i]->box.left + cells[i]->box.right) - (cells[0]->box.left + cells[0]->box.right), 2 * column * i, 2);
    }
    EXPECT_GT(cells[3]->box.top, cells[0]->box.top + 100) << "the fourth channel opens the second row";
    EXPECT_NEAR(cells[3]->box.left + cells[3]->box.right, cells[0]->box.left + cells[0]->box.right, 2);
    for (const PdfPage& page : pages) EXPECT_FALSE(page.Has("De ") && page.Has(" de 20")) << page.text;
    EXPECT_EQ(pages[4].ExpectChart({67, 10, 3, 2}), "");
}

TEST_F(ChartReportsTest, AFilterThatSelectsNothingPrintsNoSection) {
    for (const char* target : {"/analises/completa/-1?", "/processos/avaliacoes/-1?", "/cartas/servicos/avaliacoes/-1?"}) {
        SCOPED_TRACE(target);
        const std::string filter = std::string(target).find("cartas") != std::string::npos ? "fields=can.id_can,eq,-1" : kNothing;
        const std::vector<PdfPage> pages = Pages(target + filter);
        ASSERT_FALSE(pages.empty());
        for (const PdfPage& page : pages) {
            EXPECT_TRUE(page.Charts().empty()) << Describe(page.Charts());
            for (const char* title : {"Prefeitura", "QUADRO GERAL", "SECRETARIAS", "BAIRROS", "SERVIÇOS AVALIADOS", "MÉDIA"})
                EXPECT_FALSE(page.Has(title)) << page.text;
        }
    }
}

TEST_F(ChartReportsTest, ACustomisedLayoutWithoutSomePeriodLinesStillPrints) {
    const std::string cookie = "%7B%22access_key%22%3A%22" + authorization_.substr(7) + "%22%2C%22refresh_key%22%3A%22%22%7D";
    HttpAnswer answer =
        Get(service_->Port(), std::string("/analises/completa/81?") + kMarchToMay, {{"Cookie", "_token=" + cookie}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    const std::vector<PdfPage> pages = ReadPdf(installation_->Root(), answer.body);
    ASSERT_EQ(pages.size(), 13u);
    for (std::size_t page : {0u, 1u, 3u, 4u, 5u, 6u, 8u, 9u})
        EXPECT_EQ(pages[page].Has("De Março de 2024 até Maio de 2024"), page != 2 && page != 7) << page + 1;
    EXPECT_FALSE(pages[2].Has("De Março") || pages[7].Has("De Março"));
    EXPECT_EQ(pages[2].ExpectChart({3, 2}), "");
}

struct EvaluationCase {
    std::string target;
    std::size_t pages, landscapePages;
    std::vector<SectionCase> sections;
    std::vector<std::string> absent;   // printed on no page
    std::vector<std::string> labels;   // words of the item labels under the bars of pages 1 and 2
};

// Process evaluations by subject (count, average as a whole number), closed
// answers per question, written answers. The service charter counts each
// answer once, however many ratings its service has (Coleta de lixo has two:
// its answers Não 1 and Sim 2 count 1 and 2); a filter on the ratings keeps
// the answers of the services with a rating in it.
TEST_F(ChartReportsTest, EvaluationReportsChartTheEvaluatedItems) {
    const std::string period = "De Março de 2024 até Maio de 2024";
    const std::vector<EvaluationCase> cases = {
        {"/processos/avaliacoes/-1", 8, 5,
         {{1, {"SERVIÇOS AVALIADOS"}, {{3, 2, 1}}},
          {2, {"MÉDIA DA AVALIAÇÃO DOS SERVIÇOS"}, {{4, 3, 1}}},
          {3, {"Infraestrutura - Buraco na via", "Foi bem atendido?", "O atendimento foi rápido?", "O problema foi resolvido?",
               "Voltaria a usar o serviço?"},
           {{1}, {3}, {1, 2}}},
          {4, {"Saúde - Agendamento de consulta", "O atendimento foi rápido?"}, {{1}}},
          {5, {"Sem departamento", "O atendimento foi rápido?"}, {{1}}},
          {6, {"Infraestrutura - Buraco na via", "Comentários", "Muito bom", "Rua ainda esburacada"}, {}},
          {7, {"Saúde - Agendamento de consulta", "Comentários", "Demorou um pouco"}, {}},
          {8, {"Sem departamento"}, {}}},
         {"Indicaria a um vizinho?", "De "},
         {"Buraco", "Agendamento", "departamento"}},
        {std::string("/processos/avaliacoes/-1?") + kMarchToMay, 4, 3,
         {{1, {"SERVIÇOS AVALIADOS", period}, {{1}}},
          {2, {"MÉDIA DA AVALIAÇÃO DOS SERVIÇOS", period}, {{4}}},
          {3, {"Saúde - Agendamento de consulta", period, "O atendimento foi rápido?"}, {{1}}},
          {4, {period, "Saúde - Agendamento de consulta", "Comentários", "Demorou um pouco"}, {}}},
         {"Buraco na via", "Muito bom"},
         {"Agendamento"}},
        {"/cartas/servicos/avaliacoes/-1", 4, 3,
         {{1, {"SERVIÇOS AVALIADOS"}, {{2, 1}}},
          {2, {"MÉDIA DA AVALIAÇÃO DOS SERVIÇOS"}, {{4, 3}}},
          {3, {"Coleta de lixo", "Recomendaria o serviço?"}, {{1, 2}}},
          {4, {"Coleta de lixo", "Sugestões", "Passar mais cedo"}, {}}},
         {"De "},
         {"Coleta", "alvará"}},
        {"/cartas/servicos/avaliacoes/-1?fields=can.dta_inc_can,ge,01/03/2024%3Bcan.dta_inc_can,le,31/05/2024", 4, 3,
         {{1, {"SERVIÇOS AVALIADOS", period}, {{1, 1}}},
          {2, {"MÉDIA DA AVALIAÇÃO DOS SERVIÇOS", period}, {{5, 3}}},
          {3, {"Coleta de lixo", period, "Recomendaria o serviço?"}, {{1, 2}}},
          {4, {period, "Coleta de lixo", "Sugestões", "Passar mais cedo"}, {}}},
         {},
         {"Coleta", "alvará"}},
    };
    for (const EvaluationCase& c : cases) {
        SCOPED_TRACE(c.target);
        const std::vector<PdfPage> pages = Pages(c.target);
        ASSERT_EQ(pages.size(), c.pages);
        ExpectSections(pages, c.sections);
        for (const std::string& label : c.labels)
            EXPECT_TRUE(pages[0].Find(label).size() == 1 && pages[1].Find(label).size() == 1) << label;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].Landscape(), i < c.landscapePages) << "page " << i + 1;
            EXPECT_FALSE(pages[i].Has("Prefeitura") || pages[i].Has("Usuário:") || pages[i].Has("Filtros aplicados"));
            for (const std::string& text : c.absent) EXPECT_FALSE(pages[i].Has(text)) << text << "\n" << pages[i].text;
        }
    }
}

TEST_F(ChartReportsTest, SqlTextsListTheQueriesInComponentOrder) {
    const std::vector<std::pair<std::string, std::string>> sql = {{"Accept", "application/vnd.norvale.sql"}};
    struct Case {
        const char* target;
        const char* names;
    } cases[] = {
        {"/analises/completa/-1",
         "qryEntidade qryQuadroGeral qrySecretarias qryTipoSolicitacao qryTipoManifestante qryCanaisEntrada "
         "qryMaisSolicitados qryBairros qryMensalOrg qryTipoSolicitacaoOrg qryTipoManifestanteOrg qryCanaisEntradaOrg "
         "qryServicosOrg qryBairrosOrg qryOrganogramas qryBairrosLista qryTipoManifestanteCanais "},
        {"/processos/avaliacoes/-1",
         "qryEntidade qryMediaAssunto qryQuadroGeral qryAssuntos qryQuestoes qryRespostas qryQuestoesAbertas "
         "qryRespostasAbertas "},
        {"/cartas/servicos/avaliacoes/-1",
         "qryEntidade qryMedia qryQuadroGeral qryServicos qryQuestoes qryRespostas qryQuestoesAbertas "
         "qryRespostasAbertas "},
    };
    for (const Case& c : cases) {
        HttpAnswer answer = Report(c.target, sql);
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(QueryNames(answer.body), c.names) << c.target;
    }
}

}  // namespace
