// Bands in columns and bands taller than a page, with small layouts.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "PreparedTexts.h"

namespace report {
namespace {

using pagetext::TextsByContent;
using Placed = pagetext::PlacedText;

// Pixels per millimetre at 96 pixels to the inch: a margin of 10 mm is 37.8 px.
constexpr double kMm = 96 / 25.4;

// A page 100 mm high with 10 mm margins and a 20-pixel page header: the
// bands start 57.8 px down and must end above 340.2 px (282.4 px of room).
std::string SmallPage(const std::string& bands) {
    // The bands go in after the page header, inside the one page. A band Width of 718 fills the
    // line between the side margins: 210 mm less 20 mm is 190 mm, or 718.1 px.
    return R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="100">
      <TfrxPageHeader Name="Header" Height="20" Width="718"><TfrxMemoView Name="H" Width="100" Height="18" Text="Cabeçalho [Page#]"/></TfrxPageHeader>)" +
           bands + "</TfrxReportPage></TfrxReport>";
}

// The band is cut into three pieces. The first break would fall at 282.4, inside B (270 to 300),
// so it moves up to 270. The second piece runs from 270 to 552.4 and holds C at 500. The last
// starts at 552.4, holds D at 780 and ends at 800, which leaves room for the summary on the same
// page.
TEST(TallBand, ObjectsContinueOnTheNextPagesAtTheirOffsetAndNothingIsCut) {
    Report r;
    r.LoadFromXml(SmallPage(R"(
      <TfrxMasterData Name="Department" RowCount="1" Height="800" Width="718" Fill.BackColor="16447736">
        <TfrxMemoView Name="A" Top="0" Width="200" Height="20" Text="A"/>
        <TfrxMemoView Name="B" Top="270" Width="200" Height="30" Text="B crosses the first break"/>
        <TfrxMemoView Name="C" Top="500" Left="300" Width="200" Height="20" Text="C"/>
        <TfrxMemoView Name="D" Top="780" Width="200" Height="20" Text="D"/>
      </TfrxMasterData>
      <TfrxReportSummary Name="Summary" Height="20" Width="718"><TfrxMemoView Name="S" Width="200" Height="18" Text="Fim"/></TfrxReportSummary>)"));
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    ASSERT_EQ(prepared.pages.size(), 3u);
    const double first = 10 * kMm + 20;  // below the page header
    // Texts are looked up by content, so an expected text must occur once: the page number tells
    // the three copies of the page header apart.
    const auto texts = TextsByContent(prepared);
    struct Expected {
        const char* text;
        std::size_t page;
        double top;
    } expected[] = {
        {"A", 0, first},
        {"B crosses the first break", 1, first},          // moved whole: the piece starts at its top (270)
        {"C", 1, first + 500 - 270},
        {"D", 2, first + 780 - (270 + 282.4)},            // the second piece ended 282.4 px further down
        {"Fim", 2, first + 800 - (270 + 282.4)},
        {"Cabeçalho 3", 2, 10 * kMm},
    };
    for (const Expected& e : expected) {
        ASSERT_TRUE(texts.count(e.text)) << e.text;
        EXPECT_EQ(texts.at(e.text).page, e.page) << e.text;
        EXPECT_NEAR(texts.at(e.text).top, e.top, 0.1) << e.text;
    }
    // Every piece stays above the page's bottom margin, its background with it.
    const double limit = 90 * kMm;
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands) {
            EXPECT_LE(band.top + band.height, limit + 0.01) << band.name;
            if (band.name != "Department") continue;
            // The background is the band's first object, so the other objects are drawn over it.
            // Each piece has one of its own, as tall as the piece and not as the whole 800 px.
            const auto& fill = std::get<ShapeObject>(band.objects.front());
            EXPECT_NEAR(fill.bounds.top, band.top, 0.01);
            EXPECT_NEAR(fill.bounds.height, band.height, 0.01);
        }
}

// Each department takes two pages: the first piece ends at 200, where the chart starts, and the
// second holds the remaining 220 px.
TEST(TallBand, AChartMovesWholeAndRepeatedBandsKeepTheirRows) {
    MemoryDataSet departments{{{"NOME", FieldType::Text}}};
    for (const char* name : {"Obras", "Saúde", "Educação"}) departments.AddRow({Value::Text(name)});
    // The chart reads these same two rows again for each department, so one walk must not use them
    // up for the next.
    MemoryDataSet totals{{{"NOME", FieldType::Text}, {"TOTAL", FieldType::Integer}}};
    totals.AddRow({Value::Text("Aberto"), Value::Integer(3)});
    totals.AddRow({Value::Text("Fechado"), Value::Integer(5)});
    Report r;
    r.LoadFromXml(SmallPage(R"(
      <TfrxMasterData Name="Department" DataSetName="D" Height="420" Width="718">
        <TfrxMemoView Name="Title" Width="300" Height="20" Text="Secretaria [D.&#34;NOME&#34;]"/>
        <TfrxChartView Name="Chart" Top="200" Width="400" Height="160" Corvexa.Chart.Legend="False">
          <TfrxSeriesItem DataSetName="T" XSource="T.&#34;NOME&#34;" YSource="T.&#34;TOTAL&#34;"/>
        </TfrxChartView>
        <TfrxMemoView Name="Foot" Top="400" Width="300" Height="20" Text="Fim de [D.&#34;NOME&#34;]"/>
      </TfrxMasterData>)"));
    r.AddDataSet("D", departments);
    r.AddDataSet("T", totals);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const auto texts = TextsByContent(prepared, false);
    // The chart (top 200, bottom 360) crosses the line at 282.4: it opens the
    // department's second page, labels and bars together.
    for (const char* name : {"Obras", "Saúde", "Educação"}) {
        const Placed& title = texts.at(std::string("Secretaria ") + name);
        const Placed& foot = texts.at(std::string("Fim de ") + name);
        EXPECT_EQ(foot.page, title.page + 1) << name;
        // The foot is designed at 400 and the second piece starts at 200, which puts it 200 px
        // under the page header.
        EXPECT_NEAR(foot.top, 10 * kMm + 20 + 200, 0.1) << name;
    }
    // The band has no background colour here, so the filled shapes are the chart's bars. Each row
    // of T gives one bar and one label, and a page without the chart has none of either; a chart
    // cut between them would give unequal counts.
    for (const PreparedPage& page : prepared.pages) {
        int bars = 0, labels = 0;
        for (const PreparedBand& band : page.bands)
            for (const PageObject& o : band.objects) {
                if (auto* s = std::get_if<ShapeObject>(&o); s && s->fill != kNoColor) ++bars;
                if (auto* t = std::get_if<TextObject>(&o); t && (t->text == "Aberto" || t->text == "Fechado")) ++labels;
            }
        EXPECT_EQ(bars, labels) << "a chart split across pages";
    }
    // Three departments of two pages each. The second piece leaves 282.4 - 220 = 62.4 px free, and
    // the next department does not start there but on a new page.
    EXPECT_EQ(prepared.pages.size(), 6u);
}

// Seven cells in three columns make rows of three, three and one. A column step is the width plus
// the gap, 120 + 10 = 130 px.
TEST(ColumnBand, RowsFillColumnsLeftToRightThenTopToBottom) {
    MemoryDataSet channels{{{"NOME", FieldType::Text}}};
    const char* names[] = {"Balcão", "Telefone", "Internet com um nome longo que ocupa duas linhas inteiras", "E-mail",
                           "Aplicativo", "Ouvidoria", "Carta"};
    for (const char* n : names) channels.AddRow({Value::Text(n)});
    Report r;
    r.LoadFromXml(SmallPage(R"(
      <TfrxMasterData Name="Cell" DataSetName="C" Height="30" Width="718" Stretched="True" Columns="3" ColumnWidth="120" ColumnGap="10">
        <TfrxMemoView Name="Name" Width="110" Height="20" StretchMode="smActualHeight" Text="[C.&#34;NOME&#34;]"/>
      </TfrxMasterData>
      <TfrxReportSummary Name="Summary" Height="20" Width="718"><TfrxMemoView Name="S" Width="200" Height="18" Text="Fim"/></TfrxReportSummary>)"));
    r.AddDataSet("C", channels);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const auto texts = TextsByContent(prepared);
    const double left = 10 * kMm, top = 10 * kMm + 20;
    // The long name starts at the top of its cell and is the tallest memo in its row, so its
    // height is the height of the first row.
    const double tallRow = texts.at(names[2]).height;
    ASSERT_GT(tallRow, 30) << "the long name stretches its row";
    // The remainder of i by 3 is the column and the quotient the row. For i = 6 that is column 0,
    // row 2, at top + tallRow + 30: only the first row is stretched, the others keep their 30 px.
    for (int i = 0; i < 7; ++i) {
        const Placed& cell = texts.at(names[i]);
        EXPECT_EQ(cell.page, 0u) << names[i];
        EXPECT_NEAR(cell.left, left + 130 * (i % 3), 0.01) << names[i];
        // The first row is as tall as its tallest cell.
        const double rowTop = i < 3 ? top : top + tallRow + 30 * (i / 3 - 1);
        EXPECT_NEAR(cell.top, rowTop, 0.01) << names[i];
    }
    // What follows the columns starts under the last row.
    EXPECT_NEAR(texts.at("Fim").top, top + tallRow + 60, 0.01);
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// The texts of the bands `shown` picks, in the order they print.
std::vector<std::string> PrintedTexts(const PreparedReport& prepared,
                                      const std::function<bool(const PreparedBand&)>& shown) {
    std::vector<std::string> printed;
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands)
            if (shown(band))
                for (const TextObject* t : pagetext::TextObjects(band)) printed.push_back(t->text);
    return printed;
}

// Prepares `bands` on a small page over `dataSets` and gives the texts of the
// bands `shown` picks, in the order they print.
std::vector<std::string> PrintedOnASmallPage(const std::string& bands,
                                             const std::vector<std::pair<std::string, IDataSet*>>& dataSets,
                                             const std::function<bool(const PreparedBand&)>& shown) {
    // The datasets are passed on by reference and stay the caller's; they must live until Prepare
    // has read them. Errors are checked with EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value.
    Report r;
    r.LoadFromXml(SmallPage(bands));
    for (const auto& [name, dataSet] : dataSets) r.AddDataSet(name, *dataSet);
    const PreparedReport prepared = r.Prepare();
    EXPECT_TRUE(r.Errors().empty()) << r.ErrorText();
    return PrintedTexts(prepared, shown);
}

// Footers print after their dataset moved on; they still show the row they
// close, the data footer included, and their totals stay those of the group.
TEST(GroupFooter, PrintsTheLastRowOfItsOwnGroup) {
    // Each sector's rows stand together, in three unbroken runs, so there are three groups.
    MemoryDataSet processes{{{"SETOR", FieldType::Text}, {"NUMERO", FieldType::Text}, {"VALOR", FieldType::Integer}}};
    const struct {
        const char* sector;
        const char* number;
        int value;
    } rows[] = {{"Obras", "1/2024", 10}, {"Obras", "2/2024", 20}, {"Saúde", "3/2024", 5}, {"Educação", "4/2024", 7},
                {"Educação", "5/2024", 1}};
    for (const auto& row : rows)
        processes.AddRow({Value::Text(row.sector), Value::Text(row.number), Value::Integer(row.value)});
    // When the Obras footer prints, the dataset already stands on 3/2024, yet the footer must name
    // 2/2024 and add 10 + 20 = 30. Educação closes at the end of the dataset with 7 + 1 = 8, and
    // the data footer after it still reads 5/2024.
    const std::vector<std::string> printed = PrintedOnASmallPage(R"(
      <TfrxGroupHeader Name="GH" Height="20" Width="718" Condition="P.&#34;SETOR&#34;">
        <TfrxMemoView Name="GHText" Width="300" Height="18" Text="Setor [P.&#34;SETOR&#34;]"/>
      </TfrxGroupHeader>
      <TfrxMasterData Name="Rows" DataSetName="P" Height="20" Width="718">
        <TfrxMemoView Name="Row" Width="300" Height="18" Text="Linha [P.&#34;NUMERO&#34;]"/>
      </TfrxMasterData>
      <TfrxGroupFooter Name="GF" Height="20" Width="718">
        <TfrxMemoView Name="GFText" Width="500" Height="18" Text="Fim de [P.&#34;SETOR&#34;] em [P.&#34;NUMERO&#34;]: [SUM(&#60;P.&#34;VALOR&#34;&#62;,Rows)]"/>
      </TfrxGroupFooter>
      <TfrxFooter Name="F" Height="20" Width="718">
        <TfrxMemoView Name="FText" Width="500" Height="18" Text="Último [P.&#34;NUMERO&#34;]"/>
      </TfrxFooter>)", {{"P", &processes}},
        [](const PreparedBand& band) { return band.name == "GF" || band.name == "F"; });
    EXPECT_EQ(printed, (std::vector<std::string>{"Fim de Obras em 2/2024: 30", "Fim de Saúde em 3/2024: 5",
                                                 "Fim de Educação em 5/2024: 8", "Último 5/2024"}));
}

// A dataset its band walked to the end shows its last row to the bands that
// print after it; one with no rows, or a detail whose master moved to a row
// without details, shows nothing.
TEST(FinishedDataSet, LaterBandsReadItsLastRow) {
    MemoryDataSet sales{{{"VALOR", FieldType::Integer}}};
    for (int value : {10, 20, 30}) sales.AddRow({Value::Integer(value)});
    MemoryDataSet rates{{{"PCT", FieldType::Integer}}};
    for (int pct : {5, 7}) rates.AddRow({Value::Integer(pct)});
    MemoryDataSet none{{{"X", FieldType::Text}}};
    MemoryDataSet owners{{{"K", FieldType::Text}}};
    for (const char* key : {"A", "B"}) owners.AddRow({Value::Text(key)});
    MemoryDataSet items{{{"K", FieldType::Text}, {"N", FieldType::Text}}};
    for (const char* item : {"a1", "a2"}) items.AddRow({Value::Text("A"), Value::Text(item)});
    // The link limits items to the rows whose K equals the K of the current owner: two for A, none
    // for B.
    items.LinkToMaster(owners, {{"K", "K"}});
    // The bands after Sales keep reading its last row, 30, while E gives blank text.
    // PrintIfDetailEmpty lets owner B print though it has no items. The summary reads S both as an
    // expression and through FieldByName, and both must give 30.
    const std::vector<std::string> printed = PrintedOnASmallPage(R"(
      <TfrxMasterData Name="Sales" DataSetName="S" Height="20" Width="718">
        <TfrxMemoView Name="SaleText" Width="300" Height="18" Text="Venda [S.&#34;VALOR&#34;]"/>
      </TfrxMasterData>
      <TfrxMasterData Name="Empty" DataSetName="E" Height="20" Width="718">
        <TfrxMemoView Name="EmptyText" Width="300" Height="18" Text="Nada [E.&#34;X&#34;]"/>
      </TfrxMasterData>
      <TfrxHeader Name="RatesHeader" Height="20" Width="718">
        <TfrxMemoView Name="HeaderText" Width="500" Height="18" Text="Total [S.&#34;VALOR&#34;] vazio [E.&#34;X&#34;]."/>
      </TfrxHeader>
      <TfrxMasterData Name="Rates" DataSetName="T" Height="20" Width="718">
        <TfrxMemoView Name="RateText" Width="300" Height="18" Text="Taxa [T.&#34;PCT&#34;]"/>
      </TfrxMasterData>
      <TfrxMasterData Name="Owners" DataSetName="M" Height="20" Width="718" PrintIfDetailEmpty="True">
        <TfrxMemoView Name="OwnerText" Width="300" Height="18" Text="Dono [M.&#34;K&#34;] item [D.&#34;N&#34;]."/>
      </TfrxMasterData>
      <TfrxDetailData Name="Items" DataSetName="D" Height="20" Width="718">
        <TfrxMemoView Name="ItemText" Width="300" Height="18" Text="Item [D.&#34;N&#34;]"/>
      </TfrxDetailData>
      <TfrxReportSummary Name="Summary" Height="20" Width="718">
        <TfrxMemoView Name="SummaryText" Width="500" Height="18" Text="Fim [S.&#34;VALOR&#34;] [T.&#34;PCT&#34;] [S.FieldByName('VALOR')] [M.&#34;K&#34;]"/>
      </TfrxReportSummary>)", {{"S", &sales}, {"T", &rates}, {"E", &none}, {"M", &owners}, {"D", &items}},
        [](const PreparedBand& band) { return band.name != "Header"; });
    // Dono A already shows a1 because the detail stands on its first row before its own band
    // prints.
    EXPECT_EQ(printed, (std::vector<std::string>{"Venda 10", "Venda 20", "Venda 30", "Total 30 vazio .", "Taxa 5",
                                                 "Taxa 7", "Dono A item a1.", "Item a1", "Item a2", "Dono B item .",
                                                 "Fim 30 7 30 B"}));
}

// A detail read again for its master's current row when its band starts
// walking it, as a parameterised query is: it never hears the master move.
class DetailQueriedOnFirst final : public IDataSet {
public:
    // Takes the detail rows keyed by the master's first field. The master is kept by reference and
    // must outlive this object.
    DetailQueriedOnFirst(const IDataSet& master, std::multimap<std::string, std::string> rows)
        : master_(master), rows_(std::move(rows)) {}
    ~DetailQueriedOnFirst() override { NotifyGone(); }
    DetailQueriedOnFirst(const DetailQueriedOnFirst&) = delete;
    DetailQueriedOnFirst& operator=(const DetailQueriedOnFirst&) = delete;

    int FieldCount() const override { return 1; }
    const std::string& FieldName(int) const override { return name_; }
    FieldType TypeOfField(int) const override { return FieldType::Text; }
    // Returns references into the object: null_ when past the end, so current_ is not read out of
    // range. A reference into current_ is lost at the next First, which refills it.
    const Value& FieldValue(int) const override { return Eof() ? null_ : current_[at_]; }
    // Looks up the rows for the master's key at this moment. equal_range keeps rows with one key
    // in the order they were inserted, so a1 comes before a2, and a key without rows gives an
    // empty list that is at its end at once. NotifyScrolled comes last, when the new row can be
    // read.
    void First() override {
        current_.clear();
        const auto [from, to] = rows_.equal_range(master_.FieldValue(0).AsText());
        for (auto it = from; it != to; ++it) current_.push_back(Value::Text(it->second));
        at_ = 0;
        NotifyScrolled();
    }
    void Next() override {
        if (at_ < current_.size()) ++at_;
        NotifyScrolled();
    }
    bool Eof() const override { return at_ >= current_.size(); }
    // Gives -1 instead of a count, so the report has to walk the rows until Eof.
    std::int64_t RecordCount() const override { return -1; }

private:
    const IDataSet& master_;
    std::multimap<std::string, std::string> rows_;
    // Empty until the first call of First, so before it Eof is true and the field is null.
    std::vector<Value> current_;
    std::size_t at_ = 0;
    std::string name_ = "N";
    Value null_;
};

// The master's next row must not show the details of the row before it.
TEST(FinishedDataSet, AMasterRowNeverShowsThePreviousRowsDetails) {
    MemoryDataSet owners{{{"K", FieldType::Text}}};
    for (const char* key : {"A", "B", "C"}) owners.AddRow({Value::Text(key)});
    DetailQueriedOnFirst items{owners, {{"A", "a1"}, {"A", "a2"}, {"C", "c1"}}};
    const std::vector<std::string> printed = PrintedOnASmallPage(R"(
      <TfrxMasterData Name="Owners" DataSetName="M" Height="20" Width="718" PrintIfDetailEmpty="True">
        <TfrxMemoView Name="OwnerText" Width="300" Height="18" Text="Dono [M.&#34;K&#34;] item [D.&#34;N&#34;]."/>
      </TfrxMasterData>
      <TfrxDetailData Name="Items" DataSetName="D" Height="20" Width="718">
        <TfrxMemoView Name="ItemText" Width="300" Height="18" Text="Item [D.&#34;N&#34;]"/>
      </TfrxDetailData>
      <TfrxReportSummary Name="Summary" Height="20" Width="718">
        <TfrxMemoView Name="SummaryText" Width="500" Height="18" Text="Fim [D.&#34;N&#34;]"/>
      </TfrxReportSummary>)", {{"M", &owners}, {"D", &items}},
        [](const PreparedBand& band) { return band.name != "Header"; });
    // B must be blank although a2 was the last detail printed. C is blank too, since c1 is read
    // only when the Items band starts for C. The summary then shows c1, the last row of the
    // finished walk.
    EXPECT_EQ(printed, (std::vector<std::string>{"Dono A item a1.", "Item a1", "Item a2", "Dono B item .",
                                                 "Dono C item .", "Item c1", "Fim c1"}));
}

// Rows read from a database cursor as the bands ask: counting them means
// fetching every row first, so a band that only walks must never ask.
class CursorRows final : public IDataSet {
public:
    // Rows are numbered from 1 and hold ten times their number, so three rows give 10, 20 and 30.
    explicit CursorRows(int rows) : rows_(rows) {}
    ~CursorRows() override { NotifyGone(); }
    CursorRows(const CursorRows&) = delete;
    CursorRows& operator=(const CursorRows&) = delete;

    int FieldCount() const override { return 1; }
    const std::string& FieldName(int) const override { return name_; }
    FieldType TypeOfField(int) const override { return FieldType::Integer; }
    // Past the end current_ holds a value for a row that does not exist, 40 after three rows, so
    // the test of Eof hides it.
    const Value& FieldValue(int) const override { return Eof() ? null_ : current_; }
    void First() override { MoveTo(1); }
    void Next() override { MoveTo(at_ + 1); }
    bool Eof() const override { return at_ > rows_; }
    std::int64_t RecordCount() const override {
        // Counts the calls, so that the test can prove there were none. The counter is mutable
        // because this method is const.
        ++counted;
        return rows_;
    }
    mutable int counted = 0;

private:
    // Sets the row and its value before NotifyScrolled, so a listener that reads the field at once
    // gets the new row.
    void MoveTo(int row) {
        at_ = row;
        current_ = Value::Integer(row * 10);
        NotifyScrolled();
    }
    int rows_;
    // Starts on row 1 with its value 10, the same state as after MoveTo(1), so the field can be
    // read before First.
    int at_ = 1;
    Value current_ = Value::Integer(10);
    std::string name_ = "V";
    Value null_;
};

// The footer and the summary print after the walk and still read 30, so the report must have kept
// the last row without learning from RecordCount which one it is.
TEST(FinishedDataSet, WalkingRowsNeverAsksHowManyThereAre) {
    CursorRows rows{3};
    EXPECT_EQ(PrintedOnASmallPage(R"(
      <TfrxMasterData Name="Rows" DataSetName="C" Height="20" Width="718">
        <TfrxMemoView Name="RowText" Width="300" Height="18" Text="Linha [C.&#34;V&#34;]"/>
      </TfrxMasterData>
      <TfrxFooter Name="F" Height="20" Width="718">
        <TfrxMemoView Name="FText" Width="300" Height="18" Text="Última [C.&#34;V&#34;]"/>
      </TfrxFooter>
      <TfrxReportSummary Name="Summary" Height="20" Width="718">
        <TfrxMemoView Name="SummaryText" Width="300" Height="18" Text="Fim [C.&#34;V&#34;]"/>
      </TfrxReportSummary>)", {{"C", &rows}},
                                  [](const PreparedBand& band) { return band.name != "Header"; }),
              (std::vector<std::string>{"Linha 10", "Linha 20", "Linha 30", "Última 30", "Fim 30"}));
    EXPECT_EQ(rows.counted, 0);
}

// Three sectors give three pages: the first group starts on the page already open and leaves no
// empty page before it. The page numbers are counted from 0.
TEST(GroupHeader, StartingANewPageGivesEachGroupItsOwnPage) {
    MemoryDataSet processes{{{"SETOR", FieldType::Text}, {"NUMERO", FieldType::Text}}};
    for (const char* sector : {"Obras", "Obras", "Saúde", "Educação"})
        processes.AddRow({Value::Text(sector), Value::Text(std::string("n") + sector)});
    Report r;
    r.LoadFromXml(SmallPage(R"(
      <TfrxGroupHeader Name="GH" Height="20" Width="718" Condition="P.&#34;SETOR&#34;" StartNewPage="True">
        <TfrxMemoView Name="GHText" Width="300" Height="18" Text="Setor [P.&#34;SETOR&#34;]"/>
      </TfrxGroupHeader>
      <TfrxMasterData Name="Rows" DataSetName="P" Height="20" Width="718">
        <TfrxMemoView Name="Row" Width="300" Height="18" Text="Linha [Line#]"/>
      </TfrxMasterData>)"));
    r.AddDataSet("P", processes);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    ASSERT_EQ(prepared.pages.size(), 3u);
    const auto texts = TextsByContent(prepared, false);
    EXPECT_EQ(texts.at("Setor Obras").page, 0u);
    EXPECT_EQ(texts.at("Setor Saúde").page, 1u);
    EXPECT_EQ(texts.at("Setor Educação").page, 2u);
}

// This layout has margins of its own, 20 mm on the right against 10 mm on the other sides, so a
// mix-up of left and right would show in the numbers.
TEST(PageFrame, LinesRunAlongTheMarginsOfEveryPage) {
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="100" LeftMargin="10"
        RightMargin="20" TopMargin="10" BottomMargin="10" Frame.Typ="5" Frame.Width="2">
      <TfrxMasterData Name="Rows" RowCount="30" Height="20" Width="700"><TfrxMemoView Width="100" Height="18" Text="[Line#]"/></TfrxMasterData>
    </TfrxReportPage></TfrxReport>)");
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    // Thirty rows of 20 px need 600 px, and the 80 mm between the margins give 302.4, so the rows
    // must spill over to a second page.
    ASSERT_GT(prepared.pages.size(), 1u);
    for (const PreparedPage& page : prepared.pages) {
        ASSERT_FALSE(page.bands.empty());
        const PreparedBand& frame = page.bands.front();  // drawn first, under the rest
        ASSERT_EQ(frame.objects.size(), 2u);             // Frame.Typ 5: left and top
        const auto& left = std::get<LineObject>(frame.objects[0]);
        const auto& top = std::get<LineObject>(frame.objects[1]);
        // The frame spans the area between the margins: 100 - 10 - 10 = 80 mm high, with its right
        // end at 210 - 20 = 190 mm.
        EXPECT_NEAR(frame.top, 10 * kMm, 0.01);
        EXPECT_NEAR(frame.height, 80 * kMm, 0.01);
        EXPECT_NEAR(left.x1, 10 * kMm, 0.01);
        EXPECT_NEAR(left.y2, 90 * kMm, 0.01);
        EXPECT_NEAR(top.x2, 190 * kMm, 0.01);
        EXPECT_NEAR(top.y1, 10 * kMm, 0.01);
        EXPECT_EQ(left.width, 2);
    }
}

// A memo that grows in a band that does not stretch is cut at the band's
// bottom; in a stretching band the band grows with it.
TEST(GrowingMemo, NeverOverprintsTheNextBand) {
    // Too long for one line of 240 px, so the memo grows past its 18 px.
    const std::string longText =
        "Solicitação de manutenção da iluminação pública na rua principal do bairro Centro, próximo à escola "
        "municipal e ao posto de saúde, com pedido de urgência";
    for (const bool stretched : {false, true}) {
        Report r;
        r.LoadFromXml(SmallPage(std::string(R"(
      <TfrxMasterData Name="Rows" RowCount="2" Height="40" Width="718" Stretched=")") +
                                (stretched ? "True" : "False") + R"(">
        <TfrxMemoView Name="Long" Width="240" Height="18" StretchMode="smActualHeight" Text=")" + longText + R"("/>
        <TfrxMemoView Name="Under" Top="20" Width="240" Height="18" Text="Abaixo [Line#]"/>
      </TfrxMasterData>)"));
        const PreparedReport prepared = r.Prepare();
        ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
        std::vector<const PreparedBand*> bands;
        for (const PreparedBand& band : prepared.pages[0].bands)
            if (band.name == "Rows") bands.push_back(&band);
        ASSERT_EQ(bands.size(), 2u);
        const PreparedBand& first = *bands[0];
        // The next band starts at the bottom of this one in both cases, whether the height stayed
        // 40 or grew.
        EXPECT_NEAR(bands[1]->top, first.top + first.height, 0.01);
        if (stretched) {
            EXPECT_GT(first.height, 60);
        } else {
            EXPECT_NEAR(first.height, 40, 0.01);
        }
        bool longShown = false;
        for (const PageObject& o : first.objects) {
            auto* t = std::get_if<TextObject>(&o);
            if (!t) continue;
            // The cut applies to the box of the memo, not to its text: the object still carries
            // the whole longText, which longShown checks.
            EXPECT_LE(t->bounds.top + t->bounds.height, first.top + first.height + 0.01) << t->text;
            longShown = longShown || t->text == longText;
        }
        EXPECT_TRUE(longShown);
    }
}

// What stored layouts write in their texts: system variables with and
// without '#', a format after the expression, dataset names with blanks, and
// aggregates that name no band (the data band of the text's band) or carry flags.
TEST(LayoutTexts, SystemVariablesFormatsBlankNamesAndAggregates) {
    MemoryDataSet rows{{{"NUMERO", FieldType::Integer}, {"VALOR", FieldType::Number}, {"DATA", FieldType::Date},
                        {"ATIVO", FieldType::Boolean}}};
    // Each row has its own NUMERO, so each forms a group of one.
    rows.AddRow({Value::Integer(1), Value::Number(10.5), Value::Date(DaySerial(2024, 1, 5)), Value::Bool(true)});
    rows.AddRow({Value::Integer(2), Value::Number(20), Value::Date(DaySerial(2024, 2, 6)), Value::Bool(false)});
    rows.AddRow({Value::Integer(3), Value::Number(30.25), Value::Date(DaySerial(2024, 3, 7)), Value::Bool(true)});
    Report r;
    // The group header has no height and no texts; it only opens the groups. SUM with Rows starts
    // anew in each group (10,5, then 20, then 30,25), while the flag 2 lets it run on: 10,5, then
    // 30,5, then 60,75. SUM without a band in the footer adds all three rows to 60,75, which
    // #n%0.1f rounds to 60,8.
    r.LoadFromXml(SmallPage(R"(
      <TfrxGroupHeader Name="GH" Height="0" Width="718" Condition="SQL Mestre.&#34;NUMERO&#34;"/>
      <TfrxMasterData Name="Rows" DataSetName="SQL Mestre" Height="20" Width="718">
        <TfrxMemoView Name="Row" Width="700" Height="18" Text="Nº [SQL Mestre.&#34;NUMERO&#34;] linha [Line]/[Line#] valor [SQL Mestre.&#34;VALOR&#34; #n%2,2f] em [&#60;SQL Mestre.&#34;DATA&#34;&#62; #dmm/yyyy] [SQL Mestre.&#34;ATIVO&#34; #bInativo,Ativo]"/>
      </TfrxMasterData>
      <TfrxGroupFooter Name="GF" Height="20" Width="718">
        <TfrxMemoView Name="GFText" Width="700" Height="18" Text="Grupo [SUM(&#60;SQL Mestre.&#34;VALOR&#34;&#62;,Rows)] corrido [SUM(&#60;SQL Mestre.&#34;VALOR&#34;&#62;,Rows,2)]"/>
      </TfrxGroupFooter>
      <TfrxFooter Name="Foot" Height="20" Width="718">
        <TfrxMemoView Name="Total" Width="700" Height="18" Text="Total [SUM(&#60;SQL Mestre.&#34;VALOR&#34;&#62;) #n%0.1f] de [COUNT()] maior [MAX(&#60;SQL Mestre.&#34;VALOR&#34;&#62;)]"/>
      </TfrxFooter>
      <TfrxReportSummary Name="Sum" Height="20" Width="718">
        <TfrxMemoView Name="Pages" Width="700" Height="18" Text="Página [Page] de [TotalPages], [Page#] de [TotalPages#]"/>
      </TfrxReportSummary>)"));
    r.AddDataSet("SQL Mestre", rows);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const auto texts = TextsByContent(prepared);
    // Numbers print with a decimal comma, also where no format is given, and #b names the text for
    // false first. Line and Line# both count on across the groups. The lambda lists the printed
    // texts for the message and runs only on a failure, when the stream is evaluated.
    for (const char* expected : {"Nº 1 linha 1/1 valor 10,50 em 01/2024 Ativo", "Nº 2 linha 2/2 valor 20,00 em 02/2024 Inativo",
                                 "Nº 3 linha 3/3 valor 30,25 em 03/2024 Ativo", "Grupo 10,5 corrido 10,5",
                                 "Grupo 20 corrido 30,5", "Grupo 30,25 corrido 60,75",
                                 "Total 60,8 de 3 maior 30,25", "Página 1 de 1, 1 de 1"})
        EXPECT_TRUE(texts.count(expected)) << expected << "\n" << [&] {
            std::string all;
            for (const auto& [text, placed] : texts) all += text + "\n";
            return all;
        }();
}

TEST(ChartInItsOwnBand, TheBandGoesOnFromItsRowAndAnUnreadableChartIsAnEmptyBoxWithAWarning) {
    // T feeds both the band and the chart inside it. The chart walks all the rows while the band
    // stands on one, so the band must be put back on its row: otherwise it would stop after
    // Aberto.
    MemoryDataSet totals{{{"NOME", FieldType::Text}, {"TOTAL", FieldType::Integer}}};
    totals.AddRow({Value::Text("Aberto"), Value::Integer(3)});
    totals.AddRow({Value::Text("Fechado"), Value::Integer(5)});
    Report r;
    r.LoadFromXml(SmallPage(R"(
      <TfrxMasterData Name="Rows" DataSetName="T" Height="120" Width="718">
        <TfrxMemoView Name="Row" Width="300" Height="20" Text="Linha [T.&#34;NOME&#34;]"/>
        <TfrxChartView Name="Chart" Top="20" Width="300" Height="90">
          <TfrxSeriesItem DataSetName="T" XSource="T.&#34;NOME&#34;" YSource="T.&#34;TOTAL&#34;"/>
        </TfrxChartView>
        <TfrxChartView Name="Stored" Left="350" Top="20" Width="300" Height="90"/>
      </TfrxMasterData>)"));
    r.AddDataSet("T", totals);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    int rows = 0;
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands)
            if (band.name == "Rows") ++rows;
    EXPECT_EQ(rows, 2);
    const auto texts = TextsByContent(prepared, false);
    EXPECT_TRUE(texts.count("Linha Aberto") && texts.count("Linha Fechado"));
    // Stored has no series and belongs to a band that prints twice, but it warns only once.
    ASSERT_EQ(r.Warnings().size(), 1u);
    EXPECT_NE(r.Warnings()[0].find("\"Stored\""), std::string::npos) << r.Warnings()[0];
    // The page header is band 0, so band 1 is the first of the Rows bands.
    const PreparedBand& band = prepared.pages[0].bands[1];
    bool emptyBox = false;
    // The empty box is a shape without fill, as wide as the chart, with a frame line on all four
    // sides.
    for (const PageObject& o : band.objects)
        if (auto* s = std::get_if<ShapeObject>(&o); s && s->fill == kNoColor && s->bounds.width == 300 && s->frame.lines == kFrameAll)
            emptyBox = true;
    EXPECT_TRUE(emptyBox);
}

}  // namespace
}  // namespace report
