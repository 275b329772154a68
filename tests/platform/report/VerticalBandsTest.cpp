// Vertical bands: a horizontal data band crossed with a vertical one, read
// back from the PDF line by line with the products and totals worked out by
// hand; and the plan of columns across pages.
#include <gtest/gtest.h>

#include <memory>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "platform/report/SampleData.h"
#include "platform/report/VerticalBands.h"
#include "PdfReadBack.h"

namespace report {
namespace {

using testing_support::LineTexts;
using testing_support::PdfLines;
using testing_support::PdfWord;

// A hand-made cross-tab on A4 (718 px between the margins): names down the
// page, a base column (vertical header), one column per month (vertical
// data band, each cell base × factor) and the line's total (vertical footer).
const char* kCrossLayout = R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">
  <TfrxPageHeader Name="Head" Top="0" Height="20" Width="718">
    <TfrxMemoView Name="HName" Left="0" Width="100" Height="20" Text="Nome"/>
    <TfrxMemoView Name="HBase" Left="100" Width="60" Height="20" Text="Base"/>
    <TfrxMemoView Name="HMonth" Left="160" Width="80" Height="20" Text="[Meses.&#34;MES&#34;]"/>
    <TfrxMemoView Name="HTotal" Left="240" Width="80" Height="20" Text="Total"/>
  </TfrxPageHeader>
  <TfrxMasterData Name="Lines" Top="40" Height="20" Width="718" DataSetName="Linhas">
    <TfrxMemoView Name="Name" Left="0" Width="100" Height="20" Text="[Linhas.&#34;NOME&#34;]"/>
    <TfrxMemoView Name="Base" Left="100" Width="60" Height="20" Text="[Linhas.&#34;BASE&#34;]"/>
    <TfrxMemoView Name="Cell" Left="160" Width="80" Height="20" Text="[&lt;Linhas.&#34;BASE&#34;&gt; * &lt;Meses.&#34;FATOR&#34;&gt;]"/>
    <TfrxMemoView Name="Total" Left="240" Width="80" Height="20" Text="[SUM(&lt;Linhas.&#34;BASE&#34;&gt; * &lt;Meses.&#34;FATOR&#34;&gt;, Months)]"/>
  </TfrxMasterData>
  <TfrxHeader Name="BaseColumn" Vertical="True" Left="100" Width="60" Height="500"/>
  <TfrxMasterData Name="Months" Vertical="True" Left="160" Width="80" Height="500" DataSetName="Meses"/>
  <TfrxFooter Name="TotalColumn" Vertical="True" Left="240" Width="80" Height="500"/>
</TfrxReportPage></TfrxReport>)";

std::unique_ptr<MemoryDataSet> Names() {
    auto data = std::make_unique<MemoryDataSet>(
        std::vector<MemoryDataSet::Field>{{"NOME", FieldType::Text}, {"BASE", FieldType::Integer}});
    data->AddRow({Value::Text("Ana"), Value::Integer(1)});
    data->AddRow({Value::Text("Bia"), Value::Integer(2)});
    data->AddRow({Value::Text("Caio"), Value::Integer(5)});
    return data;
}

// Months M1..Mn, the factor of month k being 10·k.
std::unique_ptr<MemoryDataSet> Months(int count) {
    auto data = std::make_unique<MemoryDataSet>(
        std::vector<MemoryDataSet::Field>{{"MES", FieldType::Text}, {"FATOR", FieldType::Integer}});
    for (int k = 1; k <= count; ++k) data->AddRow({Value::Text("M" + std::to_string(k)), Value::Integer(10 * k)});
    return data;
}

TEST(VerticalBands, CellsPrintAtTheCrossingOfBothBandsWithTheirTotals) {
    struct Case {
        const char* name;
        int months;
        // Each page's lines: the header line, then one line per name.
        std::vector<std::vector<std::vector<std::string>>> pages;
    } cases[] = {
        {"three months fit on the page", 3,
         {{{"Nome", "Base", "M1", "M2", "M3", "Total"},
           {"Ana", "1", "10", "20", "30", "60"},
           {"Bia", "2", "20", "40", "60", "120"},
           {"Caio", "5", "50", "100", "150", "300"}}}},
        // 718 px hold the base column and six months; the rest continues on
        // a second page that starts with the base column again and ends
        // with the totals (1 × 10 × (1 + … + 10) = 550).
        {"ten months go on over a second page", 10,
         {{{"Nome", "Base", "M1", "M2", "M3", "M4", "M5", "M6"},
           {"Ana", "1", "10", "20", "30", "40", "50", "60"},
           {"Bia", "2", "20", "40", "60", "80", "100", "120"},
           {"Caio", "5", "50", "100", "150", "200", "250", "300"}},
          {{"Nome", "Base", "M7", "M8", "M9", "M10", "Total"},
           {"Ana", "1", "70", "80", "90", "100", "550"},
           {"Bia", "2", "140", "160", "180", "200", "1100"},
           {"Caio", "5", "350", "400", "450", "500", "2750"}}}},
        {"no months: names and bases only", 0,
         {{{"Nome", "Base", "Total"}, {"Ana", "1", "0"}, {"Bia", "2", "0"}, {"Caio", "5", "0"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto names = Names();
        const auto months = Months(c.months);
        Report r;
        r.LoadFromXml(kCrossLayout);
        r.AddDataSet("Linhas", *names);
        r.AddDataSet("Meses", *months);
        const PreparedReport prepared = r.Prepare();
        ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
        ASSERT_EQ(prepared.pages.size(), c.pages.size());
        const std::vector<PdfWord> words = testing_support::PdfWords(Export(prepared, ExportFormat::Pdf), 96.0 / 72);
        const auto lines = PdfLines(words);
        std::size_t next = 0;
        for (std::size_t page = 0; page < c.pages.size(); ++page)
            for (const auto& expected : c.pages[page]) {
                ASSERT_LT(next, lines.size());
                EXPECT_EQ(lines[next].front()->page, static_cast<int>(page + 1));
                EXPECT_EQ(LineTexts(lines[next]), expected) << "page " << page + 1;
                ++next;
            }
        EXPECT_EQ(next, lines.size());
        // Each value stands inside its column, the header's word right above it.
        for (std::size_t l = 1; l < lines.size(); ++l) {
            const auto& header = lines[l < 4 ? 0 : 4];
            if (lines[l] == header) continue;
            ASSERT_EQ(lines[l].size(), header.size());
            for (std::size_t k = 0; k < header.size(); ++k) EXPECT_NEAR(lines[l][k]->left, header[k]->left, 1.0) << l << ", " << k;
        }
    }
}

TEST(VerticalBands, ColumnsArePlannedAcrossRunsOfPages) {
    Band header, data, footer, shared;
    header.left = 100, header.width = 60;
    data.left = 160, data.width = 80;
    footer.left = 250, footer.width = 50;   // 10 px apart from the data strip in the design
    shared.left = 100, shared.width = 0;    // its width set at run time: shares the room
    struct Column {
        std::size_t strip;
        std::int64_t row;
        double x, width;
    };
    struct Case {
        const char* name;
        std::vector<VerticalStrip> strips;
        std::vector<std::int64_t> rows;
        double printable;
        std::vector<std::vector<Column>> slices;
    } cases[] = {
        {"all fit", {{&header, StripRole::Header}, {&data, StripRole::Data}, {&footer, StripRole::Footer}}, {0, 2, 0}, 718,
         {{{0, -1, 100, 60}, {1, 0, 160, 80}, {1, 1, 240, 80}, {2, -1, 330, 50}}}},
        {"the header again before the columns that go on", {{&header, StripRole::Header}, {&data, StripRole::Data}}, {0, 3}, 330,
         {{{0, -1, 100, 60}, {1, 0, 160, 80}, {1, 1, 240, 80}}, {{0, -1, 100, 60}, {1, 2, 160, 80}}}},
        {"a strip without width shares the room", {{&shared, StripRole::Data}}, {4}, 500,
         {{{0, 0, 100, 100}, {0, 1, 200, 100}, {0, 2, 300, 100}, {0, 3, 400, 100}}}},
        {"a shared column is never narrower than the minimum", {{&shared, StripRole::Data}}, {20}, 500,
         {{{0, 0, 100, 40}, {0, 1, 140, 40}, {0, 2, 180, 40}, {0, 3, 220, 40}, {0, 4, 260, 40},
           {0, 5, 300, 40}, {0, 6, 340, 40}, {0, 7, 380, 40}, {0, 8, 420, 40}, {0, 9, 460, 40}},
          {{0, 10, 100, 40}, {0, 11, 140, 40}, {0, 12, 180, 40}, {0, 13, 220, 40}, {0, 14, 260, 40},
           {0, 15, 300, 40}, {0, 16, 340, 40}, {0, 17, 380, 40}, {0, 18, 420, 40}, {0, 19, 460, 40}}}},
        {"no vertical bands", {}, {}, 718, {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<VerticalSlice> slices = PlanVerticalColumns(c.strips, c.rows, c.printable);
        ASSERT_EQ(slices.size(), c.slices.size());
        for (std::size_t s = 0; s < slices.size(); ++s) {
            ASSERT_EQ(slices[s].columns.size(), c.slices[s].size()) << "slice " << s;
            for (std::size_t k = 0; k < c.slices[s].size(); ++k) {
                const VerticalColumn& got = slices[s].columns[k];
                const Column& want = c.slices[s][k];
                EXPECT_EQ(got.strip, want.strip) << s << ", " << k;
                EXPECT_EQ(got.row, want.row) << s << ", " << k;
                EXPECT_DOUBLE_EQ(got.x, want.x) << s << ", " << k;
                EXPECT_DOUBLE_EQ(got.width, want.width) << s << ", " << k;
            }
        }
    }
}

TEST(VerticalBands, SampleDataGivesTheVerticalBandColumnsAndNumbers) {
    // Cells bound to variables the application fills, shown as numbers, in
    // a vertical band stored without width.
    const std::string layout = R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">
      <TfrxMasterData Name="Rows" Top="40" Height="20" Width="718" DataSetName="RowData">
        <TfrxMemoView Name="Cell" Left="18" Width="0" Height="20" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Text="[Cell]"/>
      </TfrxMasterData>
      <TfrxMasterData Name="Cols" Vertical="True" Left="18" Width="0" Height="500" DataSetName="ColData"/>
    </TfrxReportPage></TfrxReport>)";
    Report r;
    r.LoadFromXml(layout);
    SampleData sample(layout, r.GetLayout());
    sample.BindTo(r);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const auto words = testing_support::PdfWords(Export(prepared, ExportFormat::Pdf), 96.0 / 72);
    const auto lines = PdfLines(words);
    // Four sample rows down, four columns across sharing the 700 px right of the strip.
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines) {
        EXPECT_EQ(LineTexts(line), (std::vector<std::string>{"10,00", "10,00", "10,00", "10,00"}));
        for (std::size_t k = 0; k < line.size(); ++k) EXPECT_NEAR(line[k]->left, 37.8 + 18 + 175 * k + 2, 1.5);
    }
}

}  // namespace
}  // namespace report
