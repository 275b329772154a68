// Pages in columns and pages as tall as their content, with small layouts,
// read back from the PDF (and the PNG) they export to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "PdfReadBack.h"
#include "ScratchFolder.h"
#include "platform/report/MemoryDataSet.h"
#include "platform/report/PageGeometry.h"
#include "platform/report/Report.h"

namespace report {
namespace {

using testing_support::PdfWord;
using testing_support::PdfWords;

constexpr double kMm = 96 / 25.4;
constexpr double kPointsPerMm = 72 / 25.4;

struct Labels {
    MemoryDataSet rows{{{"N", FieldType::Text}}};
    explicit Labels(int count) {
        for (int i = 1; i <= count; ++i) rows.AddRow({Value::Text("E" + std::to_string(i))});
    }
};

// Every page's MediaBox (width, height) in points.
std::vector<std::pair<double, double>> PageSizes(const std::string& pdf) {
    std::vector<std::pair<double, double>> sizes;
    static const std::regex box(R"(/MediaBox\s*\[\s*0 0 ([0-9.]+) ([0-9.]+)\s*\])");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), box); it != std::sregex_iterator(); ++it)
        sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return sizes;
}

std::vector<PdfWord> WordsNamed(const std::vector<PdfWord>& words, const std::string& text) {
    std::vector<PdfWord> out;
    for (const PdfWord& w : words)
        if (w.text == text) out.push_back(w);
    return out;
}

std::string ReadAll(corvexa::ScratchFile file) {
    auto stream = corvexa::ScratchFile::IntoStream(std::move(file));
    return std::string((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
}

TEST(PageColumns, LeftEdgesFromStoredPositionsOrWidths) {
    const struct {
        const char* name;
        int columns;
        double width;
        const char* positions;
        std::vector<double> lefts;  // mm
    } cases[] = {
        {"stored positions", 2, 95, "0\r\n95", {0, 95}},
        {"decimal comma, fewer positions than columns", 3, 60, "0\r\n62,5", {0, 62.5, 120}},
        {"widths only", 3, 60, "", {0, 60, 120}},
        {"no width: the printable width shared out", 2, 0, "", {0, 95}},
        {"one column", 1, 95, "0", {}},
        {"positions off any paper", 2, 1e308, "-5", {0, kMaximumPageSideMm}},
    };
    for (const auto& c : cases) {
        Page page;  // A4 with 10 mm margins
        page.columns = c.columns;
        page.columnWidth = c.width;
        page.columnPositions = c.positions;
        const std::vector<double> lefts = PageColumnLefts(page);
        ASSERT_EQ(lefts.size(), c.lefts.size()) << c.name;
        for (std::size_t i = 0; i < lefts.size(); ++i) EXPECT_NEAR(lefts[i], c.lefts[i] * kMm, 1e-9) << c.name << " " << i;
    }
}

// A 130 mm page with 10 mm margins in two columns 95 mm apart: a 60-pixel
// title and a page header span the page; each column has its header and
// footer; the labels (50 px) fill column 1 down to the page's bottom, then
// column 2, then the next page; the summary spans the page under the
// lowest column.
TEST(PageColumns, LabelsFillEachColumnDownThenTheNextThenANewPage) {
    const std::string layout = R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="130" Columns="2" ColumnWidth="95" ColumnPositions.Text="0&#13;&#10;95">
      <TfrxReportTitle Name="T" Height="60" Width="718"><TfrxMemoView Name="t" Width="300" Height="18" Text="Etiquetas"/></TfrxReportTitle>
      <TfrxPageHeader Name="H" Height="20" Width="718"><TfrxMemoView Name="h" Left="400" Width="200" Height="18" Text="Folha [Page#]"/></TfrxPageHeader>
      <TfrxColumnHeader Name="CH" Height="20" Width="359"><TfrxMemoView Name="ch" Width="200" Height="18" Text="Produto"/></TfrxColumnHeader>
      <TfrxMasterData Name="M" Height="50" Width="359" DataSetName="L"><TfrxMemoView Name="n" Left="10" Width="200" Height="18" Text="[L.&#34;N&#34;]"/></TfrxMasterData>
      <TfrxColumnFooter Name="CF" Height="10" Width="359"><TfrxMemoView Name="cf" Width="200" Height="10" Font.Height="-8" Text="Fim"/></TfrxColumnFooter>
      <TfrxReportSummary Name="S" Height="20" Width="718"><TfrxMemoView Name="s" Width="300" Height="18" Text="Resumo"/></TfrxReportSummary>
      <TfrxPageFooter Name="F" Height="20" Width="718"><TfrxMemoView Name="f" Width="300" Height="18" Text="Rodapé"/></TfrxPageFooter>
    </TfrxReportPage></TfrxReport>)";
    Labels labels(18);
    Report r;
    r.LoadFromXml(layout);
    r.AddDataSet("L", labels.rows);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const std::vector<PdfWord> words = PdfWords(Export(prepared, ExportFormat::Pdf), 96.0 / 72);

    // Texts of one font sit at a fixed offset from their memo's corner: the
    // title's memo is at the margins.
    const auto title = WordsNamed(words, "Etiquetas");
    ASSERT_EQ(title.size(), 1u);
    const double margin = 10 * kMm, dx = title[0].left - margin, dy = title[0].top - margin;
    const double column2 = margin + 95 * kMm;
    auto expectAt = [&](const std::string& text, int page, double left, double top, std::size_t nth = 0) {
        const auto found = WordsNamed(words, text);
        ASSERT_GT(found.size(), nth) << text;
        EXPECT_EQ(found[nth].page, page) << text;
        EXPECT_NEAR(found[nth].left - dx, left, 1) << text;
        EXPECT_NEAR(found[nth].top - dy, top, 1) << text;
    };
    // Page 1: title (37.8), header (97.8), column headers (117.8); five rows
    // from 137.8 reach 387.8 of the 423.5 px above the footers.
    for (int i = 1; i <= 10; ++i) {
        const double left = (i <= 5 ? margin : column2) + 10;
        expectAt("E" + std::to_string(i), 1, left, margin + 100 + 50 * ((i - 1) % 5));
    }
    // Page 2 has no title: six rows from 77.8 in column 1, the last two in column 2.
    for (int i = 11; i <= 18; ++i) {
        const double left = (i <= 16 ? margin : column2) + 10;
        expectAt("E" + std::to_string(i), 2, left, margin + 40 + 50 * ((i - 11) % 6));
    }
    const auto headers = WordsNamed(words, "Produto");
    ASSERT_EQ(headers.size(), 4u);
    expectAt("Produto", 1, margin, margin + 80, 0);
    expectAt("Produto", 1, column2, margin + 80, 1);
    expectAt("Produto", 2, margin, margin + 20, 2);
    expectAt("Produto", 2, column2, margin + 20, 3);
    // Column footers close each column under its last row; the page footer
    // and the summary span the page at the margin.
    ASSERT_EQ(WordsNamed(words, "Fim").size(), 4u);
    const double footerTop = 130 * kMm - margin - 20;
    expectAt("Rodapé", 1, margin, footerTop, 0);
    expectAt("Rodapé", 2, margin, footerTop, 1);
    expectAt("Folha", 1, margin + 400, margin + 60, 0);
    expectAt("Resumo", 2, margin, margin + 40 + 300 + 10);
    EXPECT_EQ(prepared.pages.size(), 2u);
}

// A script may end a column early; on a page of one column that is a new page.
TEST(PageColumns, TheScriptEndsAColumnEarly) {
    const char* script =
        "procedure RowPrinted(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;"
        "  if &lt;L.&#34;N&#34;&gt; = 'E2' then Engine.NewColumn;&#13;&#10;end;&#13;&#10;begin&#13;&#10;end.";
    for (const char* columns : {"2", "1"}) {
        SCOPED_TRACE(std::string(columns) + " column(s)");
        Labels labels(4);
        Report r;
        r.LoadFromXml(std::string(R"(<TfrxReport ScriptText.Text=")") + script + R"("><TfrxReportPage Name="P" Columns=")" + columns +
                      R"(" ColumnWidth="95"><TfrxMasterData Name="M" Height="20" Width="359" DataSetName="L" OnAfterPrint="RowPrinted">)"
                      R"(<TfrxMemoView Name="n" Width="200" Height="18" Text="[L.&#34;N&#34;]"/></TfrxMasterData></TfrxReportPage></TfrxReport>)");
        r.AddDataSet("L", labels.rows);
        const std::vector<PdfWord> words = PdfWords(Export(r.Prepare(), ExportFormat::Pdf), 96.0 / 72);
        ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
        const auto second = WordsNamed(words, "E2"), third = WordsNamed(words, "E3");
        ASSERT_EQ(second.size(), 1u);
        ASSERT_EQ(third.size(), 1u);
        if (std::string(columns) == "2") {
            EXPECT_EQ(third[0].page, 1);
            EXPECT_NEAR(third[0].left - second[0].left, 95 * kMm, 0.5);
            EXPECT_NEAR(third[0].top, WordsNamed(words, "E1")[0].top, 0.5);
        } else {
            EXPECT_EQ(third[0].page, 2);
        }
    }
}

// A receipt: 80 mm wide, stored 400 mm high, as tall as what it prints.
std::string Receipt(const std::string& footerText, const std::string& rowHeight = "20") {
    return R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="80" PaperHeight="400" PaperSize="256" LeftMargin="4" RightMargin="4" TopMargin="4" BottomMargin="4" EndlessHeight="True" Frame.Typ="15">
      <TfrxReportTitle Name="T" Height="30" Width="272"><TfrxMemoView Name="t" Width="200" Height="18" Text="Cupom"/></TfrxReportTitle>
      <TfrxMasterData Name="M" Height=")" + rowHeight + R"(" Width="272" DataSetName="L"><TfrxMemoView Name="n" Width="200" Height="18" Text="Item [L.&#34;N&#34;]"/></TfrxMasterData>
      <TfrxPageFooter Name="F" Height="25" Width="272"><TfrxMemoView Name="f" Width="250" Height="18" Text=")" + footerText + R"("/></TfrxPageFooter>
    </TfrxReportPage></TfrxReport>)";
}

TEST(EndlessPage, IsAsTallAsItsContentWhicheverWayItIsExported) {
    const struct {
        const char* name;
        std::string footer;
        bool streamed;
    } cases[] = {
        {"pages kept in memory", "Obrigado", false},
        {"pages streamed to the file", "Obrigado", true},
        {"pages spooled until the page total is known", "Obrigado [Page#]/[TotalPages#]", true},
    };
    Labels items(7);
    // Title 30 + seven rows of 20 + footer 25 between 4 mm margins.
    const double heightMm = 8 + (30 + 7 * 20 + 25) / kMm;
    testing_support::ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        r.LoadFromXml(Receipt(c.footer));
        r.AddDataSet("L", items.rows);
        std::string pdf;
        if (c.streamed) {
            PreparedSummary summary;
            pdf = ReadAll(PrepareAndExport(r, ExportFormat::Pdf, folder.Path(), summary));
        } else {
            pdf = Export(r.Prepare(), ExportFormat::Pdf);
        }
        ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
        const auto sizes = PageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].first, 80 * kPointsPerMm, 0.01);
        EXPECT_NEAR(sizes[0].second, heightMm * kPointsPerMm, 0.01);
        // The footer follows the last row, not the stored paper's bottom.
        const std::vector<PdfWord> words = PdfWords(pdf, 96.0 / 72);
        const auto last = WordsNamed(words, "E7"), footer = WordsNamed(words, "Obrigado");
        ASSERT_EQ(last.size(), 1u);
        ASSERT_EQ(footer.size(), 1u);
        EXPECT_NEAR(footer[0].top - last[0].top, 20, 0.5);
    }
    // The PNG is as tall, and the page's frame closes at its bottom margin.
    Report r;
    r.LoadFromXml(Receipt("Obrigado"));
    r.AddDataSet("L", items.rows);
    const PreparedReport prepared = r.Prepare();
    ASSERT_EQ(prepared.pages.size(), 1u);
    const testing_support::Pixels png(Export(prepared, ExportFormat::Png, 0));
    EXPECT_EQ(png.Height(), static_cast<int>(std::ceil(heightMm * kMm)));
    double frameBottom = 0;
    for (const PageObject& o : prepared.pages[0].bands.front().objects)
        frameBottom = std::max(frameBottom, std::get<LineObject>(o).y2);
    EXPECT_NEAR(frameBottom, (heightMm - 4) * kMm, 0.01);
}

// 25 rows of 1 000 px (6.6 m) would pass the longest page readers take:
// the page stops there and the rest goes on a second endless page.
TEST(EndlessPage, PastTheLongestPageReadersTakeGoesOnOnANewPage) {
    Labels items(25);
    Report r;
    r.LoadFromXml(Receipt("Obrigado", "1000"));
    r.AddDataSet("L", items.rows);
    const std::string pdf = Export(r.Prepare(), ExportFormat::Pdf);
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const auto sizes = PageSizes(pdf);
    ASSERT_EQ(sizes.size(), 2u);
    // From 4 mm + the 30 px title, 19 rows fit above the footer's 25 px.
    EXPECT_NEAR(sizes[0].second, (8 + (30 + 19 * 1000 + 25) / kMm) * kPointsPerMm, 0.01);
    EXPECT_LE(sizes[0].second, 14400);
    EXPECT_NEAR(sizes[1].second, (8 + (6 * 1000 + 25) / kMm) * kPointsPerMm, 0.01);
    const std::vector<PdfWord> words = PdfWords(pdf);
    for (int i = 1; i <= 25; ++i) EXPECT_EQ(WordsNamed(words, "E" + std::to_string(i)).size(), 1u) << i;
    EXPECT_EQ(WordsNamed(words, "Obrigado").size(), 2u);
}

// A layout of two pages: the second page neither ends the first one's last
// sheet again (its footer there) nor changes that sheet's size.
TEST(EndlessPage, FollowsAnotherPageOfTheLayoutWithoutTouchingItsLastSheet) {
    Labels items(3);
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="A4">
      <TfrxMasterData Name="M" Height="20" Width="718" DataSetName="L"><TfrxMemoView Name="n" Width="200" Height="18" Text="Linha [L.&#34;N&#34;]"/></TfrxMasterData>
      <TfrxPageFooter Name="FA" Height="20" Width="718"><TfrxMemoView Name="fa" Width="200" Height="18" Text="Folha"/></TfrxPageFooter>
    </TfrxReportPage>)" + Receipt("Obrigado").substr(std::string("<TfrxReport>").size()));
    r.AddDataSet("L", items.rows);
    const std::string pdf = Export(r.Prepare(), ExportFormat::Pdf);
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const auto sizes = PageSizes(pdf);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NEAR(sizes[0].first, 210 * kPointsPerMm, 0.01);
    EXPECT_NEAR(sizes[0].second, 297 * kPointsPerMm, 0.01);
    EXPECT_NEAR(sizes[1].second, (8 + (30 + 3 * 20 + 25) / kMm) * kPointsPerMm, 0.01);
    const std::vector<PdfWord> words = PdfWords(pdf);
    const auto sheetFooter = WordsNamed(words, "Folha"), receiptFooter = WordsNamed(words, "Obrigado");
    ASSERT_EQ(sheetFooter.size(), 1u);
    ASSERT_EQ(receiptFooter.size(), 1u);
    EXPECT_EQ(sheetFooter[0].page, 1);
    EXPECT_EQ(receiptFooter[0].page, 2);
}

TEST(EndlessPage, AnEndlessWidthHoldsTheRightmostObject) {
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="100" PaperHeight="100" EndlessWidth="True">
      <TfrxMasterData Name="M" Height="20" Width="1200" RowCount="1"><TfrxMemoView Name="far" Left="900" Width="200" Height="18" Text="Longe"/></TfrxMasterData>
    </TfrxReportPage></TfrxReport>)");
    const auto sizes = PageSizes(Export(r.Prepare(), ExportFormat::Pdf));
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].first, (10 + (900 + 200) / kMm + 10) * kPointsPerMm, 0.01);
    EXPECT_NEAR(sizes[0].second, 100 * kPointsPerMm, 0.01);
}

// Fourteen columns of 60 px do not fit on A4: on an endless width the grid
// spreads in one block (its line header once) and the page holds it all.
TEST(EndlessPage, AnEndlessWidthLetsACrossTabSpreadInOneBlock) {
    MemoryDataSet data{{{"LINHA", FieldType::Integer}, {"COLUNA", FieldType::Integer}, {"V", FieldType::Integer}}};
    for (int c = 1; c <= 14; ++c) data.AddRow({Value::Integer(7), Value::Integer(1000 + c), Value::Integer(100000 + c)});
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297" EndlessWidth="True">
      <TfrxReportTitle Name="Band" Height="30" Width="718">
        <TfrxDBCrossView Name="Cross" Width="200" Height="20" DataSetName="D" ShowRowTotal="False" ShowColumnTotal="False"
          MinWidth="60" RowFields.Text="LINHA" ColumnFields.Text="COLUNA" CellFields.Text="V"/>
      </TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    r.AddDataSet("D", data);
    const std::string pdf = Export(r.Prepare(), ExportFormat::Pdf);
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const auto sizes = PageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_GT(sizes[0].first, 210 * kPointsPerMm + 14);
    const std::vector<PdfWord> words = PdfWords(pdf);
    EXPECT_EQ(WordsNamed(words, "7").size(), 1u);
    for (const PdfWord& w : words) EXPECT_LE(w.right, sizes[0].first - 10 * kPointsPerMm + 0.5) << w.text;
    for (int c = 1; c <= 14; ++c) EXPECT_EQ(WordsNamed(words, std::to_string(100000 + c)).size(), 1u) << c;
}

}  // namespace
}  // namespace report
