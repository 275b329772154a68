// Cross-tabs read back from their PDF: every line of the grid as the words on
// it, each value under its column's header, the totals added up by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "PdfReadBack.h"

namespace report {
namespace {

using testing_support::PdfWord;
using testing_support::PdfLines;
using testing_support::LineTexts;

// Scales PDF points to the layout's pixels, 72 points being 96 px, so positions of words compare
// directly with sizes given in the layouts.
std::vector<PdfWord> Words(const std::string& pdf) { return testing_support::PdfWords(pdf, 96.0 / 72); }

// Pixels per millimetre; the page limits below are paper size less a 10 mm margin, so (210 - 10)
// mm is about 756 px.
constexpr double kMm = 96 / 25.4;

// Sales by department and year; the figures below are added up by hand.
std::unique_ptr<MemoryDataSet> Sales() {
    // The caller owns the dataset and hands the report a reference to it, so the tests declare it
    // before the report and keep it until the output has been made.
    auto data = std::make_unique<MemoryDataSet>(
        std::vector<MemoryDataSet::Field>{{"SETOR", FieldType::Text}, {"ANO", FieldType::Integer}, {"VALOR", FieldType::Number}, {"AREA", FieldType::Text}});
    // Obras has two rows in 2024 and Saúde two in 2025, so sums, counts and averages come out
    // different; Educação has none in 2024, which leaves an empty cell in the grid.
    struct Row {
        const char* department;
        std::int64_t year;
        double value;
        const char* area;
    } rows[] = {{"Obras", 2024, 100, "Infra"}, {"Saúde", 2024, 20, "Social"},  {"Obras", 2024, 50, "Infra"},
                {"Saúde", 2025, 5, "Social"},  {"Obras", 2025, 30, "Infra"},   {"Saúde", 2025, 7.5, "Social"},
                {"Educação", 2025, 40, "Social"}};
    for (const Row& r : rows)
        data->AddRow({Value::Text(r.department), Value::Integer(r.year), Value::Number(r.value), Value::Text(r.area)});
    return data;
}

// One cross-tab in a data band printed once, then a summary under it.
std::string CrossTabLayout(const std::string& attributes, const std::string& memos = {},
                           const std::string& rowFields = "SETOR", const std::string& columnFields = "ANO&#13;&#10;") {
    // Field lists are separated by line breaks, and the one that ends the default column list must
    // not count as a further, empty field. `memos` is XML inside an attribute, so callers pass it
    // already escaped. The grid becomes taller than its band of 30 px, and the summary's "Fim"
    // shows whether the band grew with it.
    return R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">
      <TfrxMasterData Name="Band" RowCount="1" Height="30" Width="718">
        <TfrxDBCrossView Name="Cross" Left="10" Top="5" Width="200" Height="20" DataSetName="Vendas"
          RowFields.Text=")" + rowFields + R"(" ColumnFields.Text=")" + columnFields + R"(" CellFields.Text="VALOR&#13;&#10;" )" +
           attributes + (memos.empty() ? "" : " Memos=\"" + memos + "\"") + R"(/>
      </TfrxMasterData>
      <TfrxReportSummary Name="Summary" Height="20" Width="718"><TfrxMemoView Name="End" Width="200" Height="18" Text="Fim"/></TfrxReportSummary>
    </TfrxReportPage></TfrxReport>)";
}

TEST(CrossTabPdf, CellsAndTotalsReadBackAsAddedUpByHand) {
    // Functions: 1 sum, 5 count, 4 average. Sorts: 0 ascending, 1 descending.
    auto memos = [](int function, int rowSort) {
        // The small document kept in the Memos attribute, with its own markup escaped; memos(5, 1)
        // asks for counts with the lines descending.
        return "&lt;cross&gt;&lt;cellfunctions&gt;&lt;item 0=&quot;" + std::to_string(function) +
               "&quot;/&gt;&lt;/cellfunctions&gt;&lt;rowsort&gt;&lt;item 0=&quot;" + std::to_string(rowSort) +
               "&quot;/&gt;&lt;/rowsort&gt;&lt;/cross&gt;";
    };
    // The cells' look: a memo per kind of cell, the totals with their label.
    const std::string numeric = "DisplayFormat.Kind=&quot;fkNumeric&quot; DisplayFormat.FormatStr=&quot;%2.3n&quot; HAlign=&quot;haRight&quot;";
    // Cells, line totals and column totals each get a memo with three decimals, and the word
    // "Média" replaces "Total" as the heading. The averages are taken over the dataset's rows, not
    // over the cells: Obras is (100 + 50 + 30) / 3 = 60, whereas its two cells, 75 and 30, would
    // average 52.5.
    const std::string averages = "&lt;cross&gt;&lt;cellmemos&gt;&lt;TfrxMemoView " + numeric +
                                 "/&gt;&lt;/cellmemos&gt;&lt;rowtotalmemos&gt;&lt;TfrxMemoView Text=&quot;Média&quot; " + numeric +
                                 "/&gt;&lt;/rowtotalmemos&gt;&lt;columntotalmemos&gt;&lt;TfrxMemoView Text=&quot;Média&quot; " + numeric +
                                 "/&gt;&lt;/columntotalmemos&gt;&lt;cellfunctions&gt;&lt;item 0=&quot;4&quot;/&gt;&lt;/cellfunctions&gt;&lt;/cross&gt;";
    struct Case {
        const char* name;
        std::string attributes, memos;
        // Just the words that print: an empty cell leaves no entry. Educação's two 40s are
        // therefore 2025 and the line's total, and the check of positions further down is what
        // proves they stand in the right columns.
        std::vector<std::vector<std::string>> lines;   // the grid, header line first
        // Last in the struct, so the cases with a single line field can leave it out.
        std::string rowFields = "SETOR";
    } cases[] = {
        {"sums with both totals", "", "",
         {{"SETOR", "2024", "2025", "Total"},
          {"Educação", "40", "40"},
          {"Obras", "150", "30", "180"},
          {"Saúde", "20", "12,5", "32,5"},
          {"Total", "170", "82,5", "252,5"}}},
        {"counts, lines descending, no totals", R"(ShowRowTotal="False" ShowColumnTotal="False")", memos(5, 1),
         {{"SETOR", "2024", "2025"}, {"Saúde", "1", "2"}, {"Obras", "2", "1"}, {"Educação", "1"}}},
        {"averages to three places, totals too", "", averages,
         {{"SETOR", "2024", "2025", "Média"},
          {"Educação", "40,000", "40,000"},
          {"Obras", "75,000", "30,000", "60,000"},
          {"Saúde", "20,000", "6,250", "10,833"},
          {"Média", "56,667", "20,625", "36,071"}}},
        {"two line fields: each area has its total", "", "",
         {{"AREA", "SETOR", "2024", "2025", "Total"},
          {"Infra", "Obras", "150", "30", "180"},
          {"Total", "150", "30", "180"},
          {"Social", "Educação", "40", "40"},
          {"Saúde", "20", "12,5", "32,5"},
          {"Total", "20", "52,5", "72,5"},
          {"Total", "170", "82,5", "252,5"}},
         "AREA&#13;&#10;SETOR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sales = Sales();
        Report r;
        r.LoadFromXml(CrossTabLayout(c.attributes, c.memos, c.rowFields));
        r.AddDataSet("Vendas", *sales);
        const PreparedReport prepared = r.Prepare();
        ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
        // The lines below are made of pointers to these words, so the words stay in a variable of
        // their own for as long as the lines are read.
        const std::vector<PdfWord> words = Words(Export(prepared, ExportFormat::Pdf));
        auto lines = PdfLines(words);
        // One line more than the grid, for the summary's text.
        ASSERT_GE(lines.size(), c.lines.size() + 1);
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(LineTexts(lines[i]), c.lines[i]) << "line " << i;
        // Each value stands under its year: the cell's words overlap the header's column.
        const auto& header = lines[0];
        // The corner names the line fields over their columns.
        const auto lineHeaders = static_cast<std::size_t>(std::count_if(
            header.begin(), header.end(), [](const PdfWord* h) { return h->text == "AREA" || h->text == "SETOR"; }));
        // Starts after the header line, whose words are the columns being compared with.
        for (std::size_t i = 1; i < c.lines.size(); ++i)
            for (const PdfWord* w : lines[i]) {
                const double centre = (w->left + w->right) / 2;
                // Words left of the first value column are names of lines or the heading of a
                // total, and have no column header to match.
                if (centre < header[lineHeaders]->left) continue;
                // Right-aligned figures do not share their header's centre exactly, so 40 px
                // either way is accepted. The search starts past the line fields, of which there
                // are one or two depending on the case.
                const bool underOne = std::any_of(header.begin() + static_cast<std::ptrdiff_t>(lineHeaders), header.end(), [&](const PdfWord* h) {
                    return std::fabs((h->left + h->right) / 2 - centre) < 40;
                });
                EXPECT_TRUE(underOne) << w->text << " on line " << i;
            }
        // The band grew to hold the grid: the summary comes under it.
        EXPECT_EQ(LineTexts(lines[c.lines.size()]), std::vector<std::string>{"Fim"});
        // The order of the lines alone would not reveal a summary printed partly over the grid;
        // its top must be below the last line's bottom.
        EXPECT_GT(lines[c.lines.size()].front()->top, lines[c.lines.size() - 1].front()->bottom);
    }
}

// With AREA over ANO the columns form two groups. The grid is rebuilt from the positions of the
// prepared texts, because the words of the PDF show neither empty cells nor how far a header
// spans.
TEST(CrossTabPdf, EachGroupOfAnOuterColumnFieldHasItsTotalColumn) {
    const auto sales = Sales();
    Report r;
    r.LoadFromXml(CrossTabLayout("", {}, "SETOR", "AREA&#13;&#10;ANO"));
    r.AddDataSet("Vendas", *sales);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    // The grid's cells by their line and column.
    std::vector<const TextObject*> cells;
    // Every distinct top becomes a line of the grid and every distinct left a column.
    std::vector<double> tops, lefts;
    for (const PageObject& o : prepared.pages.at(0).bands.at(0).objects)
        if (auto* t = std::get_if<TextObject>(&o)) {
            // Points into `prepared`, which stays alive to the end of the test.
            cells.push_back(t);
            tops.push_back(t->bounds.top);
            lefts.push_back(t->bounds.left);
        }
    // Positions less than 0.01 px apart count as one line or column. Sorting has to come first,
    // since unique compares neighbours and the difference b - a relies on ascending order.
    for (auto* axis : {&tops, &lefts}) {
        std::sort(axis->begin(), axis->end());
        axis->erase(std::unique(axis->begin(), axis->end(), [](double a, double b) { return b - a < 0.01; }), axis->end());
    }
    // Starts out empty, so places covered by a header that spans several cells stay "": the
    // header's text is entered only where its top left corner is.
    std::vector<std::vector<std::string>> grid(tops.size(), std::vector<std::string>(lefts.size()));
    // The list keeps the smallest position of each cluster, and the search starts 0.01 lower to
    // find it. With 60.000 kept, a text at 60.004 is looked up from 59.994 and lands on 60.000;
    // without the allowance it would go to the next column.
    auto index = [](const std::vector<double>& axis, double at) {
        return static_cast<std::size_t>(std::lower_bound(axis.begin(), axis.end(), at - 0.01) - axis.begin());
    };
    for (const TextObject* t : cells) grid[index(tops, t->bounds.top)][index(lefts, t->bounds.left)] = t->text;
    // Infra's years and its total, Social's years and its total, the grand total;
    // an area's header spans its three columns, the totals' headers both lines.
    const std::vector<std::vector<std::string>> expected{
        {"SETOR", "Infra", "", "", "Social", "", "", "Total"},
        {"", "2024", "2025", "Total", "2024", "2025", "Total", ""},
        {"Educação", "", "", "", "", "40", "40", "40"},
        {"Obras", "150", "30", "180", "", "", "", "180"},
        {"Saúde", "", "", "", "20", "12,5", "32,5", "32,5"},
        {"Total", "150", "30", "180", "20", "52,5", "72,5", "252,5"}};
    // Obras shows both levels of adding up: 100 + 50 = 150 for 2024, with 30 for 2025 gives 180
    // for Infra, and as it has nothing in Social the grand total is 180 again.
    EXPECT_EQ(grid, expected);
    for (const TextObject* t : cells)
        if (t->text == "Infra" || t->text == "Social") {
            // A group is two years and a total, so its header must end where the third column
            // after it begins: Infra starts at column 1 and ends at the left of column 4, Social
            // runs from 4 to 7.
            const std::size_t first = index(lefts, t->bounds.left);
            // Guards the lookup that follows; for Social it is the grand total's column that has
            // to exist.
            ASSERT_LT(first + 3, lefts.size());
            EXPECT_NEAR(t->bounds.left + t->bounds.width, lefts[first + 3], 0.01) << t->text;
        }
    // The PDF shows the same lines.
    const std::vector<PdfWord> words = Words(Export(prepared, ExportFormat::Pdf));
    const auto lines = PdfLines(words);
    ASSERT_GE(lines.size(), 7u);
    // The years are the second row of the grid but the third line of words, as the headers above
    // them make two lines in the PDF. SETOR and the last Total span both header rows and so are
    // missing from this line.
    EXPECT_EQ(LineTexts(lines[2]), (std::vector<std::string>{"2024", "2025", "Total", "2024", "2025", "Total"}));
    // Four lines below the years: three departments, then the totals.
    EXPECT_EQ(LineTexts(lines[6]), (std::vector<std::string>{"Total", "150", "30", "180", "20", "52,5", "72,5", "252,5"}));
}

TEST(CrossTabPdf, SpreadsheetsGetTheCellsAsNumbers) {
    const auto sales = Sales();
    Report r;
    r.LoadFromXml(CrossTabLayout(""));
    r.AddDataSet("Vendas", *sales);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const std::string csv = Export(prepared, ExportFormat::Csv);
    // Fields are separated by semicolons, which leaves the comma free for decimals: "82,5" is one
    // field.
    for (const char* line : {"Obras;150;30;180", "Total;170;82,5;252,5"}) EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;
    const std::string xml = Export(prepared, ExportFormat::XmlSpreadsheet);
    // Here the number is typed and written with a point, whatever the page shows.
    EXPECT_NE(xml.find("ss:Type=\"Number\">252.5<"), std::string::npos);
    // The XLS keeps the grid whether it stands in a data band or in the title.
    std::string inTitle = CrossTabLayout("");
    // Replaces the opening and the closing tag alike, so the XML stays well formed; 14 is the
    // length of the name searched for. The new name does not contain the old one, which ends the
    // loop.
    for (std::size_t at; (at = inTitle.find("TfrxMasterData")) != std::string::npos;) inTitle.replace(at, 14, "TfrxReportTitle");
    for (const std::string& layout : {CrossTabLayout(""), inTitle}) {
        Report again;
        again.LoadFromXml(layout);
        again.AddDataSet("Vendas", *sales);
        // A new report for each layout, so the errors checked next belong to that layout alone.
        const std::string xls = Export(again.Prepare(), ExportFormat::Xls);
        ASSERT_TRUE(again.Errors().empty()) << again.ErrorText();
        // Searches the raw bytes of the file, which finds these plain ASCII words as long as they
        // are stored one byte to a character.
        for (const char* text : {"SETOR", "Obras", "Total"}) EXPECT_NE(xls.find(text), std::string::npos) << text;
    }
}

// A grid longer than a page breaks between lines; columns wider than the
// paper continue in a block under the first, with the line headers again.
TEST(CrossTabPdf, LongAndWideGridsBreakWithoutLosingOrCuttingACell) {
    MemoryDataSet data{{{"LINHA", FieldType::Integer}, {"COLUNA", FieldType::Integer}, {"V", FieldType::Integer}}};
    // 70 lines are more than one page holds, and 14 columns more than its width.
    constexpr int kLines = 70, kColumns = 14;
    for (int l = 1; l <= kLines; ++l)
        for (int c = 1; c <= kColumns; ++c) data.AddRow({Value::Integer(l), Value::Integer(1000 + c), Value::Integer(l * 100000 + c)});
    Report r;
    // MinWidth fixes the arithmetic: 15 columns of at least 60 px need 900 px, more than the band
    // has.
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">
      <TfrxReportTitle Name="Band" Height="30" Width="718">
        <TfrxDBCrossView Name="Cross" Left="0" Top="0" Width="200" Height="20" DataSetName="D" ShowRowTotal="False"
          ShowColumnTotal="False" MinWidth="60" RowFields.Text="LINHA" ColumnFields.Text="COLUNA" CellFields.Text="V"/>
      </TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    r.AddDataSet("D", data);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const std::vector<PdfWord> words = Words(Export(prepared, ExportFormat::Pdf));
    // 15 columns of 60 px do not fit in 718 px: two blocks, so every line
    // header prints twice and every cell once.
    std::map<std::string, int> seen;
    for (const PdfWord& w : words) {
        // The map starts a new word at zero, so a text that never printed shows below as a count
        // of 0 and not as an error of the lookup.
        ++seen[w.text];
        // Right and bottom edges of the printable area, with half a pixel for the rounding of
        // positions in the PDF.
        EXPECT_LE(w.right, (210 - 10) * kMm + 0.5) << w.text;
        EXPECT_LE(w.bottom, (297 - 10) * kMm + 0.5) << w.text;
    }
    for (int l = 1; l <= kLines; ++l) {
        // Once for each of the two blocks; a third block or a missing one changes the number.
        EXPECT_EQ(seen[std::to_string(l)], 2) << "line header " << l;
        for (int c = 1; c <= kColumns; ++c) EXPECT_EQ(seen[std::to_string(l * 100000 + c)], 1) << l << "," << c;
    }
    int pages = 0;
    for (const PdfWord& w : words) pages = std::max(pages, w.page);
    // The lines take more than one page and the second block repeats them, so fewer than three
    // pages would mean something was squeezed or lost.
    EXPECT_GE(pages, 3);
    // No text object crosses a page's bottom margin: lines moved whole.
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands)
            for (const PageObject& o : band.objects)
                if (auto* t = std::get_if<TextObject>(&o)) {
                    // Checked on the prepared boxes and not on the words: a cell's box can cross
                    // the margin while its word still ends above it.
                    EXPECT_LE(t->bounds.top + t->bounds.height, (297 - 10) * kMm + 0.01);
                }
}

// Three columns fit the width, so the pages follow from the lines alone and their numbers must run
// on without a break. Title and summary bands are both tried.
TEST(CrossTabPdf, PagesThatGoOnWithTheLinesStartWithTheColumnHeaders) {
    MemoryDataSet data{{{"LINHA", FieldType::Integer}, {"COLUNA", FieldType::Integer}, {"V", FieldType::Integer}}};
    constexpr int kLines = 120, kColumns = 3;
    for (int l = 1; l <= kLines; ++l)
        for (int c = 1; c <= kColumns; ++c) data.AddRow({Value::Integer(l), Value::Integer(1000 + c), Value::Integer(l * 100000 + c)});
    for (const char* band : {"TfrxReportTitle", "TfrxReportSummary"}) {
        SCOPED_TRACE(band);
        Report r;
        // The band's name goes into the opening and the closing tag, so the same grid is laid out
        // in either kind of band.
        r.LoadFromXml(std::string(R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">
          <)") + band + R"( Name="Band" Height="30" Width="718">
            <TfrxDBCrossView Name="Cross" Left="0" Top="0" Width="200" Height="20" DataSetName="D" ShowRowTotal="False"
              ShowColumnTotal="False" RowFields.Text="LINHA" ColumnFields.Text="COLUNA" CellFields.Text="V"/>
          </)" + band + R"(></TfrxReportPage></TfrxReport>)");
        r.AddDataSet("D", data);
        const PreparedReport prepared = r.Prepare();
        ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
        // Three pages mean that the headers are repeated at least twice.
        ASSERT_GE(prepared.pages.size(), 3u);
        const std::vector<PdfWord> words = Words(Export(prepared, ExportFormat::Pdf));
        const auto lines = PdfLines(words);
        // Every page starts with the headers; the lines follow in order, each once.
        const std::vector<std::string> headers{"LINHA", "1001", "1002", "1003"};
        // The pages of the words count from 1, so starting at 0 makes the very first line count as
        // the start of a page. `expected` is the line header due next.
        int page = 0, expected = 1;
        for (const auto& line : lines) {
            // The first line of a page must be the headers. It is skipped in the count, so a
            // header line further down a page would fail the comparison of line numbers.
            if (line.front()->page != page) {
                page = line.front()->page;
                EXPECT_EQ(LineTexts(line), headers) << "page " << page;
                continue;
            }
            // The line's own header and its three values.
            ASSERT_EQ(LineTexts(line).size(), 4u) << "page " << page;
            // `expected` runs on across pages, so a line dropped or printed twice at a break shows
            // up at once.
            EXPECT_EQ(line.front()->text, std::to_string(expected)) << "page " << page;
            EXPECT_LE(line.front()->bottom, (297 - 10) * kMm + 0.5);
            ++expected;
        }
        // One past the last line, since the count is raised after each line; a grid cut short at
        // the end would stop lower.
        EXPECT_EQ(expected, kLines + 1);
        // The last page with words is also the last one prepared, so no empty page trails the
        // grid.
        EXPECT_EQ(page, static_cast<int>(prepared.pages.size()));
    }
}

TEST(CrossTabPdf, AGridOfTenThousandByAThousandCellsIsRefusedBeforeItIsLaidOut) {
    // 10 000 lines by 1 000 columns, as many rows as lines: the grid
    // outgrows the limit after a few hundred rows and nothing is laid out.
    MemoryDataSet data{{{"L", FieldType::Integer}, {"C", FieldType::Integer}, {"V", FieldType::Integer}}};
    // Up to row 1000 each row adds a new line and a new column. Counting the values alone, 316
    // rows make 316 × 316 = 99,856 cells and 317 make 100,489, which is over the limit.
    for (int i = 0; i < 10000; ++i) data.AddRow({Value::Integer(i), Value::Integer(i % 1000), Value::Integer(1)});
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="Band" Height="30" Width="718">
        <TfrxDBCrossView Name="Big" Width="200" Height="20" DataSetName="D" RowFields.Text="L" ColumnFields.Text="C" CellFields.Text="V"/>
      </TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    r.AddDataSet("D", data);
    const PreparedReport prepared = r.Prepare();
    // Refused once, by an error and not a warning, and without leaving pages behind.
    ASSERT_EQ(r.Errors().size(), 1u);
    EXPECT_NE(r.Errors()[0].find("Cross-tab \"Big\": the grid has more than 100000 cells"), std::string::npos) << r.ErrorText();
    EXPECT_TRUE(prepared.pages.empty());
}

// A field that does not exist or a grid without cell fields is an error, while a dataset that was
// not supplied gives just a warning. The second half saves a layout and reads it back.
TEST(CrossTab, BadBindingsAreClearAndTheLayoutKeepsItsGridThroughSaving) {
    const auto sales = Sales();
    struct Case {
        const char* name;
        std::string attributes;
        const char* error;     // empty: a warning and an empty box
        const char* warning;
    } cases[] = {
        {"unknown field", R"(DataSetName="Vendas" RowFields.Text="SETOR" ColumnFields.Text="MES" CellFields.Text="VALOR")",
         "Cross-tab \"X\": dataset \"Vendas\" has no field \"MES\"", ""},
        {"no cell fields", R"(DataSetName="Vendas" RowFields.Text="SETOR" ColumnFields.Text="ANO")", "Cross-tab \"X\": no cell fields", ""},
        {"dataset not supplied", R"(DataSetName="Outros" RowFields.Text="SETOR" ColumnFields.Text="ANO" CellFields.Text="VALOR")", "",
         "Cross-tab \"X\": dataset \"Outros\" is not supplied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="Band" Height="30" Width="718"><TfrxDBCrossView Name="X" Width="200" Height="20" )" +
                      c.attributes + "/></TfrxReportTitle></TfrxReportPage></TfrxReport>");
        r.AddDataSet("Vendas", *sales);
        r.Prepare();
        // Looks at the first character: an empty text marks the case that expects a warning, and
        // that case must then be free of errors.
        if (*c.error) {
            ASSERT_EQ(r.Errors().size(), 1u) << r.ErrorText();
            EXPECT_NE(r.Errors()[0].find(c.error), std::string::npos) << r.Errors()[0];
        } else {
            EXPECT_TRUE(r.Errors().empty()) << r.ErrorText();
            ASSERT_EQ(r.Warnings().size(), 1u);
            EXPECT_NE(r.Warnings()[0].find(c.warning), std::string::npos) << r.Warnings()[0];
        }
    }
    // Saved and read again, the grid's fields, totals, functions and sorts stay.
    Report original;
    // The hidden total, the count and the descending order are all spelled out in the layout, so a
    // setting dropped while saving shows when it is read back.
    original.LoadFromXml(CrossTabLayout(R"(ShowColumnTotal="False")",
                                        "&lt;cross&gt;&lt;cellfunctions&gt;&lt;item 0=&quot;5&quot;/&gt;&lt;/cellfunctions&gt;"
                                        "&lt;rowsort&gt;&lt;item 0=&quot;1&quot;/&gt;&lt;/rowsort&gt;&lt;/cross&gt;"));
    Report reread;
    reread.LoadFromXml(original.SaveToXml());
    // Points into the layout held by `reread`, which must stay alive while the spec is examined.
    const View* view = reread.GetLayout().FindView("Cross");
    // Both the view and its grid have to be there before the next line follows the pointer.
    ASSERT_TRUE(view && view->crossTab);
    const CrossTabSpec& spec = *view->crossTab;
    EXPECT_EQ(spec.dataSetName, "Vendas");
    EXPECT_EQ(spec.rowFields, std::vector<std::string>{"SETOR"});
    // The layout's list ends in a line break, and yet there is one field and no empty second one.
    EXPECT_EQ(spec.columnFields, std::vector<std::string>{"ANO"});
    EXPECT_EQ(spec.cellFields, std::vector<std::string>{"VALOR"});
    EXPECT_FALSE(spec.showColumnTotal);
    // Not given in the layout: turning off one total must leave the other at its default.
    EXPECT_TRUE(spec.showRowTotal);
    EXPECT_EQ(spec.functions, std::vector<CrossFunction>{CrossFunction::Count});
    EXPECT_EQ(spec.rowSort, CrossSort::Descending);
    // The layout describes no look for the cells, so this is the default frame, with lines on all
    // sides, after the round trip.
    EXPECT_EQ(spec.cell.frameLines, unsigned{kFrameAll});
}

}  // namespace
}  // namespace report
