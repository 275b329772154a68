// Subreports: another page of the layout printed inside a band, with its own
// datasets; pages that include each other are refused, never followed.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "PreparedTexts.h"

namespace report {
namespace {

using pagetext::TextsByContent;
using Placed = pagetext::PlacedText;

// Pixels per millimetre at 96 to the inch: a 10 mm margin becomes about 37.8 px.
constexpr double kMm = 96 / 25.4;

// Departments on the main page; the second page lists the items, and a
// subreport in the title prints it inside the band, 30 px down, 40 px in.
std::string LayoutWithSubreport(const std::string& page2Height = "100") {
    // The argument is the paper height of Main, the page that holds the subreport, in millimetres.
    // It is pasted into the attribute as text, so it must be a plain number.
    return R"(<TfrxReport>
      <TfrxReportPage Name="Main" PaperWidth="210" PaperHeight=")" + page2Height + R"(">
        <TfrxReportTitle Name="Title" Height="60" Width="718">
          <TfrxMemoView Name="Heading" Width="200" Height="20" Text="Itens"/>
          <TfrxSubreport Name="Sub" Left="40" Top="30" Width="300" Height="20" Page="frxReport1.Items" PrintOnParent="True"/>
          <TfrxMemoView Name="Under" Top="50" Width="200" Height="10" Text="Abaixo"/>
        </TfrxReportTitle>
        <TfrxReportSummary Name="Summary" Height="20" Width="718">
          <TfrxMemoView Name="End" Width="200" Height="18" Text="Fim"/>
        </TfrxReportSummary>
      </TfrxReportPage>
      <TfrxReportPage Name="Items">
        <TfrxHeader Name="ItemsHeader" Height="16" Width="300"><TfrxMemoView Name="H" Width="100" Height="16" Text="Item"/></TfrxHeader>
        <TfrxMasterData Name="ItemRows" Height="20" Width="300" DataSetName="Itens">
          <TfrxMemoView Name="Name" Left="5" Width="100" Height="20" Text="[Itens.&#34;NOME&#34;]"/>
        </TfrxMasterData>
        <TfrxFooter Name="ItemsFooter" Height="16" Width="300">
          <TfrxMemoView Name="Count" Width="100" Height="16" Text="Soma [SUM(&#60;Itens.&#34;QTD&#34;&#62;)]"/>
        </TfrxFooter>
      </TfrxReportPage>
    </TfrxReport>)";
}

std::unique_ptr<MemoryDataSet> Items(int count) {
    // QTD equals the row number, so the footer's sum over n rows is n · (n + 1) / 2. Each NOME is
    // unique, which the lookups by text rely on.
    auto items = std::make_unique<MemoryDataSet>(
        std::vector<MemoryDataSet::Field>{{"NOME", FieldType::Text}, {"QTD", FieldType::Integer}});
    for (int i = 1; i <= count; ++i) items->AddRow({Value::Text("Item " + std::to_string(i)), Value::Integer(i)});
    return items;
}

TEST(Subreport, ItsPagePrintsInsideTheBandWhichGrowsToHoldIt) {
    const auto items = Items(3);
    Report r;
    r.LoadFromXml(LayoutWithSubreport());
    r.AddDataSet("Itens", *items);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    ASSERT_EQ(prepared.pages.size(), 1u);   // the subreport's page is no page of its own
    const auto texts = TextsByContent(prepared);
    // The layout sets no margins; 10 mm is what applies then.
    const double top = 10 * kMm, left = 10 * kMm;
    // Header 16, three rows of 20, footer 16: 92 px from the subreport's top (30).
    struct Expected {
        // Positions add up across the two pages: a row's own Left of 5 goes on top of the
        // subreport's 40. Item 3 follows the 16 px header and two rows, hence 16 + 40. The
        // subreport is drawn 20 px high but prints 92, so Abaixo moves down by 72, from 50 to 122;
        // being 10 high, it ends the band at 132, where Fim starts.
        const char* text;
        double left, top;
    } expected[] = {
        {"Itens", left, top},
        {"Item", left + 40, top + 30},
        {"Item 1", left + 40 + 5, top + 30 + 16},
        {"Item 3", left + 40 + 5, top + 30 + 16 + 40},
        {"Soma 6", left + 40, top + 30 + 16 + 60},      // 1 + 2 + 3
        {"Abaixo", left, top + 50 + 92 - 20},           // pushed down by the subreport's growth
        {"Fim", left, top + 30 + 92 + 10},              // the band ends under the lowest object
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        // Has to come before the at() calls, which throw when the key is missing.
        ASSERT_TRUE(texts.count(e.text));
        EXPECT_NEAR(texts.at(e.text).left, e.left, 0.01);
        EXPECT_NEAR(texts.at(e.text).top, e.top, 0.01);
    }
}

TEST(Subreport, ALongSubreportContinuesOnTheNextPagesBetweenItsRows) {
    const auto items = Items(30);
    Report r;
    r.LoadFromXml(LayoutWithSubreport("120"));   // 120 mm paper: about 15 rows a page
    r.AddDataSet("Itens", *items);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    ASSERT_GE(prepared.pages.size(), 2u);
    const auto texts = TextsByContent(prepared);
    // No row may get lost at a page break; the message gives the number of the missing one.
    for (int i = 1; i <= 30; ++i) ASSERT_TRUE(texts.count("Item " + std::to_string(i))) << i;
    EXPECT_EQ(texts.at("Item 1").page, 0u);
    EXPECT_GE(texts.at("Item 30").page, 1u);
    // The sum runs on across the page break instead of starting again on each page.
    ASSERT_TRUE(texts.count("Soma 465"));   // 30 · 31 / 2
    // Nothing crosses a page's bottom margin: the band broke between rows.
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands)
            for (const PageObject& o : band.objects)
                if (auto* t = std::get_if<TextObject>(&o)) {
                    // 120 mm of paper less the 10 mm bottom margin is 110 mm, measured from the
                    // top edge of the paper; the 0.01 px only absorbs rounding.
                    EXPECT_LE(t->bounds.top + t->bounds.height, 110 * kMm + 0.01) << t->text;
                }
}

TEST(Subreport, PagesThatIncludeThemselvesAreAClearErrorNotARecursion) {
    // Builds one page from one-character names; each character of includes adds a subreport to its
    // title band. page("1", "9") gives page P1 with title T1 and subreport S19, which points to
    // P9. With an empty includes the page holds no subreport and can end a chain.
    auto page = [](const std::string& name, const std::string& includes) {
        std::string views;
        for (char c : includes) views += std::string(R"(<TfrxSubreport Name="S)") + name + c + R"(" Height="20" Width="100" Page="P)" + c + R"("/>)";
        return R"(<TfrxReportPage Name="P)" + name + R"("><TfrxReportTitle Name="T)" + name + R"(" Height="20" Width="718">)" + views +
               "</TfrxReportTitle></TfrxReportPage>";
    };
    struct Case {
        const char* name;
        std::string pages;
        // For a cycle the message lists the path from the repeated page back to itself, so P1,
        // which only leads into the cycle, is left out.
        const char* error;
    } cases[] = {
        {"a page that includes itself", page("1", "2") + page("2", "2"), "page \"P2\" → \"P2\""},
        {"through another page", page("1", "2") + page("2", "3") + page("3", "2"), "page \"P2\" → \"P3\" → \"P2\""},
        {"a page that is not there", page("1", "9"), "Subreport \"S19\" names the page \"P9\", which the layout does not have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        r.LoadFromXml("<TfrxReport>" + c.pages + "</TfrxReport>");
        const PreparedReport prepared = r.Prepare();
        ASSERT_EQ(r.Errors().size(), 1u) << r.ErrorText();
        EXPECT_NE(r.Errors()[0].find(c.error), std::string::npos) << r.Errors()[0];
        EXPECT_TRUE(prepared.pages.empty());
    }
    // A chain of pages without a cycle is bounded too.
    std::string chain = page("0", "a");
    // Links a to b, b to c and so on up to y to z; with page 0 in front that makes 26 inclusions
    // in a row, well over the 16 allowed. The loop stops before z, which is added separately
    // because nothing follows it.
    for (char c = 'a'; c < 'z'; ++c) chain += page(std::string(1, c), std::string(1, static_cast<char>(c + 1)));
    chain += page("z", "");
    Report r;
    r.LoadFromXml("<TfrxReport>" + chain + "</TfrxReport>");
    r.Prepare();
    ASSERT_EQ(r.Errors().size(), 1u) << r.ErrorText();
    EXPECT_NE(r.Errors()[0].find("subreports nest more than 16 deep"), std::string::npos) << r.Errors()[0];
}

TEST(Subreport, SavedAndReadAgainItNamesTheSamePage) {
    Report original;
    original.LoadFromXml(LayoutWithSubreport());
    Report reread;
    reread.LoadFromXml(original.SaveToXml());
    const View* view = reread.GetLayout().FindView("Sub");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->kind, ViewKind::Subreport);
    // The layout writes frxReport1.Items; only the part after the dot remains as the page's name.
    EXPECT_EQ(view->subreportPage, "Items");
    EXPECT_TRUE(view->printOnParent);
}

}  // namespace
}  // namespace report
