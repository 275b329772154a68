/*
 * Layout XML is loaded into a Report, in-memory datasets are attached, and the prepared pages are
 * compared with expected texts, band order and positions. The tests that prepare a report keep one
 * order: LoadFromXml, then datasets, variables, callbacks or limits, then Prepare, and only then
 * Errors, Warnings or the pages. The master-detail tests share one fixture that prepares a 45-row
 * report before each of them; later tests build small layouts inline. Errors are expected to leave
 * no pages at all, while warnings leave the rest of the report printed. Text measurement is tested
 * on its own, since expected band heights are computed with the same measurer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "platform/report/Errors.h"
#include "platform/report/TextMeasure.h"
#include "PreparedTexts.h"

namespace report {
namespace {

// Binary mode keeps the line ends of the fixture as stored. A file that cannot be opened gives an
// empty string here, so the failure only shows once the layout is loaded.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(REPORT_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using pagetext::TextObjects;
std::string AllText(const PreparedPage& page) { return pagetext::PageText(page); }

// Long enough to wrap at the widths used below, with accented letters so that measuring also meets
// multi-byte UTF-8. Tests recognise the wrapped rows by comparing with this exact text.
const char* kLongTitle =
    "Solicitação de reparo urgente da iluminação pública em toda a extensão da avenida principal do bairro, "
    "com troca de lâmpadas, reatores e fiação danificada pela chuva forte da última semana";

// 45 processes in three subjects; every one has trâmites except process 7,
// which the master band therefore skips (print-if-detail-empty is off).
struct Data {
    // The values given to AddRow follow this field order, so a field added here needs a value at
    // the same place in the constructor.
    MemoryDataSet processos{{{"ID", FieldType::Integer}, {"NUMERO", FieldType::Integer}, {"ANO", FieldType::Integer},
                             {"ASSUNTO", FieldType::Text}, {"TITULO", FieldType::Text}, {"ARQUIVADO", FieldType::Text}}};
    MemoryDataSet tramites{{{"ID_CVX", FieldType::Integer}, {"DESCRICAO", FieldType::Text}, {"DATA", FieldType::Date}}};
    // The counts asserted in the tests come from these rules. Changing the number of rows or one
    // of the divisors changes the expected group totals, the number of grown bands and the
    // sequence of details.
    Data() {
        const char* subjects[] = {"Iluminação", "Poda", "Saneamento"};
        for (int i = 1; i <= 45; ++i) {
            // Integer division cuts the rows into blocks of 15: rows 1 to 15 give index 0, 16 to
            // 30 index 1, and 31 to 45 index 2. Rows of one subject are therefore adjacent, which
            // keeps each subject in a single group.
            processos.AddRow({Value::Integer(i), Value::Integer(1000 + i), Value::Integer(2024),
                              Value::Text(subjects[(i - 1) / 15]),
                              Value::Text(i % 5 == 0 ? kLongTitle : "Pedido simples"),
                              Value::Text(i % 4 == 0 ? "S" : "N")});
            // The master row is already added at this point and only its details are left out. The
            // first subject thus has 15 rows but 14 that print.
            if (i == 7) continue;
            tramites.AddRow({Value::Integer(i), Value::Text("Recebido"), Value::Date(DaySerial(2024, 1, 5))});
            // Rows divisible by 3 get a second detail, so row 3 has two lines and rows 1, 2 and 4
            // have one. The detail order within a master is the order of insertion.
            if (i % 3 == 0) tramites.AddRow({Value::Integer(i), Value::Text("Despachado"), Value::Date(DaySerial(2024, 1, 6))});
        }
        // The pair names the master field first and the detail field second: a detail row belongs
        // to the master whose ID equals its ID_CVX.
        tramites.LinkToMaster(processos, {{"ID", "ID_CVX"}});
    }
};

class MasterDetailReport : public ::testing::Test {
protected:
    // Prepares the report anew for each test, so the tests only read the result. A failed ASSERT
    // here makes googletest skip the test body, which may therefore index into the pages without
    // checking for errors again.
    void SetUp() override {
        report.LoadFromXml(ReadFixture("master_detail.fr3"));
        report.AddDataSet("Processos", data.processos);
        report.AddDataSet("Tramites", data.tramites);
        // The callback answers one name and leaves the value untouched for the others, which is
        // how it signals that it does not know them.
        report.SetGetValue([](std::string_view name, Value& v) {
            if (name == "Filtros") v = Value::Text("Assunto igual a Iluminação");
        });
        prepared = report.Prepare();
        ASSERT_TRUE(report.Errors().empty()) << report.ErrorText();
    }
    // Declared before the report, so that it is destroyed after it and the datasets handed to the
    // report live at least as long.
    Data data;
    Report report;
    PreparedReport prepared;
};

TEST_F(MasterDetailReport, PagesCarryTheFrameAndTheColumnHeaderEveryTime) {
    ASSERT_GE(prepared.pages.size(), 3u);
    const int total = static_cast<int>(prepared.pages.size());
    // Pixels per millimetre at 96 pixels per inch, needed because the page is thought of in
    // millimetres while prepared bands are placed in pixels.
    const double px = 96 / 25.4;
    for (int p = 0; p < total; ++p) {
        const PreparedPage& page = prepared.pages[static_cast<std::size_t>(p)];
        ASSERT_GE(page.bands.size(), 3u);
        // A cursor over the expected bands, because page one has one band more than the others:
        // header, filter line, column header there, and header, column header afterwards.
        std::size_t next = 0;
        EXPECT_EQ(page.bands[next++].kind, BandKind::PageHeader);
        if (p == 0) {
            EXPECT_EQ(page.bands[next].name, "ChildFiltro");
            EXPECT_EQ(TextObjects(page.bands[next])[0]->text, "Filtros aplicados ao relatório: Assunto igual a Iluminação");
            ++next;
        }
        EXPECT_EQ(page.bands[next].kind, BandKind::ColumnHeader) << "page " << p + 1;
        // Bands follow one another and stay above the footer.
        const PreparedBand& footer = page.bands.back();
        // This must hold before the texts of the band are indexed below, as another band might
        // have none.
        ASSERT_EQ(footer.kind, BandKind::PageFooter);
        EXPECT_EQ(TextObjects(footer)[0]->text, "Página " + std::to_string(p + 1) + " de " + std::to_string(total));
        // The footer is tied to the bottom of the page and not to the last row: its lower edge is
        // expected at 287 mm, which is 287 * 96 / 25.4, or about 1084.72 pixels.
        EXPECT_NEAR(footer.top + footer.height, (297 - 10) * px, 0.01);
        // The last band is left out because a gap may lie between the rows and the footer. For the
        // others the top must equal the previous top plus its height, with 0.01 allowed for
        // rounding, and none may reach into the footer.
        for (std::size_t b = 1; b + 1 < page.bands.size(); ++b) {
            EXPECT_NEAR(page.bands[b].top, page.bands[b - 1].top + page.bands[b - 1].height, 0.01);
            EXPECT_LE(page.bands[b].top + page.bands[b].height, footer.top + 0.01);
        }
        if (p > 0) {
            EXPECT_EQ(AllText(page).find("Filtros aplicados"), std::string::npos);
        }
    }
}

TEST_F(MasterDetailReport, GroupsCountTheirRowsAndEmptyDetailsSkipTheMaster) {
    // Texts are collected over all pages in print order, so a group that runs across a page break
    // still contributes just one footer.
    std::vector<std::string> groupTotals, masters;
    std::string summary;
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands) {
            if (band.kind == BandKind::GroupFooter) groupTotals.push_back(TextObjects(band)[0]->text);
            if (band.kind == BandKind::MasterData) masters.push_back(TextObjects(band)[0]->text);
            if (band.kind == BandKind::ReportSummary) summary = TextObjects(band)[0]->text;
        }
    // The counts are of printed masters, not of dataset rows: 15 - 1 for the subject holding row
    // 7, then 15 and 15. The summary must agree with their sum, 44.
    EXPECT_EQ(groupTotals, (std::vector<std::string>{"Processos do assunto: 14", "Processos do assunto: 15",
                                                     "Processos do assunto: 15"}));
    EXPECT_EQ(summary, "Total de processos: 44");
    ASSERT_EQ(masters.size(), 44u);
    EXPECT_EQ(masters[0], "1001/2024");
    // The count alone would not tell which row was dropped, so the number of row 7 is looked for
    // by name.
    EXPECT_EQ(std::find(masters.begin(), masters.end(), "1007/2024"), masters.end());
}

TEST_F(MasterDetailReport, DetailsFollowTheirMasterAndScriptsDecideVisibility) {
    // Masters and details go into one list in print order, so a detail printed under the wrong
    // master shifts the entries and fails the comparison.
    std::vector<std::string> sequence;
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands) {
            auto texts = TextObjects(band);
            if (band.kind == BandKind::MasterData) {
                // A master band has a third text only when its row is archived, so the number of
                // texts shows whether the script hid or showed that object.
                sequence.push_back(texts[0]->text + (texts.size() == 3 ? " arquivado" : ""));
                // The text is joined from two integer fields, and the result must be carried as
                // text and not as a number.
                EXPECT_EQ(texts[0]->value.kind, CellValue::Kind::Text);
            }
            if (band.kind == BandKind::DetailData) sequence.push_back(texts[0]->text);
        }
    ASSERT_GE(sequence.size(), 8u);
    EXPECT_EQ(sequence[0], "1001/2024");
    EXPECT_EQ(sequence[1], "1. Recebido em 05/01/2024");
    // The detail of 1002 sits at index 3 and is skipped here. Row 3 is divisible by 3, so it fills
    // indexes 4 to 6, and the numbering of its details starts again at 1.
    EXPECT_EQ(sequence[2], "1002/2024");
    EXPECT_EQ(sequence[4], "1003/2024");
    EXPECT_EQ(sequence[5], "1. Recebido em 05/01/2024");
    EXPECT_EQ(sequence[6], "2. Despachado em 06/01/2024");
    // Row 4 is the first one divisible by 4, hence the first with the archived mark.
    EXPECT_EQ(sequence[7], "1004/2024 arquivado");
}

TEST_F(MasterDetailReport, WrappedTitlesGrowTheirBandByTheMeasuredHeight) {
    TextMeasurer measurer;
    // The name and size have to match the font of the title in the fixture layout, otherwise the
    // measured height is that of another text.
    Font font;
    font.name = "Arial";
    font.sizePt = 8.25;
    // The expected height is measured at 496 pixels, with wrapping on and markup off, and 2 pixels
    // are added. A change to the inner spacing of a text object has to be repeated in these two
    // numbers.
    const double expected = measurer.TextHeight(font, kLongTitle, 500 - 4, true, false) + 2;
    // Together these two checks make sure the title really wraps and exceeds the designed height
    // of 18. Without them the test could pass although nothing had to grow.
    ASSERT_GE(expected, 2 * measurer.LineHeight(font));
    ASSERT_GT(expected, 18);
    int grown = 0;
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands) {
            if (band.kind != BandKind::MasterData) continue;
            const TextObject* title = TextObjects(band)[1];
            if (title->text == kLongTitle) {
                ++grown;
                EXPECT_NEAR(title->bounds.height, expected, 0.001);
                EXPECT_NEAR(band.height, expected, 0.001);
            } else {
                // Rows with the short title must keep the designed height exactly, so growth in
                // one row does not carry over to the next.
                EXPECT_DOUBLE_EQ(band.height, 18);
            }
        }
    // Rows 5, 10 and so on up to 45 have the long title, 45 / 5 = 9 of them. Row 7 is not among
    // them, so the skipped master does not lower the count.
    EXPECT_EQ(grown, 9);
}

TEST_F(MasterDetailReport, SavedLayoutPreparesTheSamePages) {
    // Saves the loaded layout, reads it into a second report and prepares that one from the same
    // datasets. They were already walked during SetUp, so the comparison also depends on Prepare
    // starting from the first row again.
    Report again;
    again.LoadFromXml(report.SaveToXml());
    again.AddDataSet("Processos", data.processos);
    again.AddDataSet("Tramites", data.tramites);
    // A fixed variable takes the place of the callback used in the fixture, and both ways must
    // print the same filter text.
    again.SetVariable("Filtros", Value::Text("Assunto igual a Iluminação"));
    PreparedReport second = again.Prepare();
    ASSERT_TRUE(again.Errors().empty()) << again.ErrorText();
    // Fatal, since the loop below indexes both page lists by the pages of the first report.
    ASSERT_EQ(second.pages.size(), prepared.pages.size());
    for (std::size_t p = 0; p < prepared.pages.size(); ++p) EXPECT_EQ(AllText(second.pages[p]), AllText(prepared.pages[p]));
}

TEST(TextMeasure, PlainAndLaidOutTextsAgree) {
    TextMeasurer measurer;
    Font font;
    // The heights below are stated as multiples of this one, so the test does not depend on the
    // size of the installed font.
    const double line = measurer.LineHeight(font);
    EXPECT_GT(line, 10);
    EXPECT_DOUBLE_EQ(measurer.TextHeight(font, "curto", 200, true, false), line);
    // Both CR LF and a lone LF count as one break, so this text has three lines and the CR adds
    // none.
    EXPECT_DOUBLE_EQ(measurer.TextHeight(font, "um\r\ndois\ntrês", 200, true, false), 3 * line);
    // A word wider than the line is broken by pango itself.
    EXPECT_GE(measurer.TextHeight(font, std::string(60, 'W'), 100, true, false), 3 * line);
    // Markup takes the pango path and measures the same lines.
    EXPECT_DOUBLE_EQ(measurer.TextHeight(font, "<i>um</i>", 200, true, true), line);
    const double wrapped = measurer.TextHeight(font, kLongTitle, 150, true, false);
    // An exact remainder of zero shows that the height is a whole number of lines, with no padding
    // mixed in. Callers such as the band growth test add their own allowance.
    EXPECT_EQ(std::fmod(wrapped, line), 0.0);
    EXPECT_GE(wrapped, 6 * line);
    // With wrapping off the width of 150 has no effect, and the same long title is a single line.
    EXPECT_DOUBLE_EQ(measurer.TextHeight(font, kLongTitle, 150, false, false), line);
}

// Bad layouts and scripts end in the error list, never in a crash or a hang.
TEST(ReportErrors, BadInputIsListedAndPreparesNothing) {
    // Quotes and line breaks inside the attributes are written as character references so that the
    // XML stays well formed. The breaks matter for the syntax case: in the second line, "begin x
    // := ; end;", the semicolon stands at column 12, the position the message names.
    struct Case {
        std::string name;
        std::string band;      // a master band's inner XML
        std::string script;
        std::string expected;
    } cases[] = {
        {"unknown dataset", R"(<TfrxMemoView Name="m" Text="[Outro.&#34;X&#34;]"/>)", "", "m: Unknown dataset \"Outro\""},
        {"unknown field", R"(<TfrxMemoView Name="m" Text="[Processos.&#34;NADA&#34;]"/>)", "", "m: Unknown field \"NADA\" in dataset \"Processos\""},
        {"bad expression", R"(<TfrxMemoView Name="m" Text="[1 + ]"/>)", "", "m: Bad expression [1 + ]"},
        {"script syntax", R"(<TfrxMemoView Name="m" Text="x"/>)", "procedure P(Sender: TfrxComponent);&#13;&#10;begin x := ; end;&#13;&#10;begin end.",
         "Script syntax error: Expression expected but \";\" found at line 2, column 12"},
        {"endless loop", R"(<TfrxMemoView Name="m" Text="x" OnBeforePrint="P"/>)",
         "procedure P(Sender: TfrxComponent);&#13;&#10;begin while True do ; end;&#13;&#10;begin end.", "m.P: Script stopped after"},
        {"unknown identifier at run time", R"(<TfrxMemoView Name="m" Text="[Desconhecida]"/>)", "", "m: Unknown identifier \"Desconhecida\""},
        {"unknown band in COUNT", R"(<TfrxMemoView Name="m" Text="[COUNT(Nenhuma)]"/>)", "", "COUNT names the unknown band \"Nenhuma\""},
        {"self-referring variable", R"(<TfrxMemoView Name="m" Text="[Eco]"/>)", "", "m: Expressions nested too deeply"},
    };
    for (const Case& c : cases) {
        // Eco is defined through itself in each case, but only the last one prints it. Evaluating
        // Eco + 1 asks for Eco again, so without a depth limit it would never return.
        std::string xml = R"(<TfrxReport ScriptText.Text=")" + c.script +
                          R"("><Variables><item Name="Eco" Value="Eco + 1"/></Variables><TfrxReportPage Name="P1">)"
                          R"(<TfrxMasterData Name="MasterData1" Height="20" DataSetName="Processos">)" + c.band +
                          "</TfrxMasterData></TfrxReportPage></TfrxReport>";
        // Fresh data and a fresh report for each case keep the error list of one case out of the
        // next.
        Data data;
        Report r;
        r.LoadFromXml(xml);
        r.AddDataSet("Processos", data.processos);
        PreparedReport prepared = r.Prepare();
        // LoadFromXml is outside any try block, so these faults have to surface in the list after
        // Prepare, and pages begun before the error are not handed out.
        EXPECT_TRUE(prepared.pages.empty()) << c.name;
        ASSERT_FALSE(r.Errors().empty()) << c.name;
        // A substring is compared because some messages go on after the expected part, such as the
        // endless loop, whose text continues after "stopped after".
        EXPECT_NE(r.ErrorText().find(c.expected), std::string::npos) << c.name << ": " << r.ErrorText();
        // The error text must contain CR LF even when it holds a single message.
        EXPECT_NE(r.ErrorText().find("\r\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// What a layout holds that this engine cannot honour is skipped with a
// warning: the rest of the report renders.
TEST(ReportWarnings, SkippedPartsAreWarningsAndTheRestRenders) {
    // The printed member has a default, so a case may leave it out. In the case of the absent
    // dataset, the band bound to it must not print "Falta", while the summary, which only mentions
    // the dataset in a text, must still print "Ainda".
    struct Case {
        std::string name;
        std::string bands;     // the page's inner XML after the master band
        std::string script;
        std::string expected;  // in the warnings
        std::string absent;    // a text that must not print ("" for none)
        std::string printed = "";  // texts that must print, each followed by "|" ("" for none)
    } cases[] = {
        {"unknown class in a band", R"(<TfrxMasterData Name="M2" Height="20" RowCount="1"><TfrxFancyView Name="fv"/><TfrxMemoView Name="k" Text="Ainda"/></TfrxMasterData>)",
         "", "Unknown object class skipped: TfrxFancyView \"fv\" in band \"M2\"", ""},
        {"unknown class on the page", R"(<TfrxFancyBand Name="fb"/>)", "", "Unknown object class skipped: TfrxFancyBand \"fb\" on page \"P1\"", ""},
        {"missing handler", R"(<TfrxMasterData Name="M2" Height="20" RowCount="1"><TfrxMemoView Name="k" Text="Ainda" OnBeforePrint="Nada"/></TfrxMasterData>)",
         "begin end.", "k: event handler \"Nada\" is not in the script", ""},
        {"dataset not supplied", R"(<TfrxMasterData Name="M2" Height="20" DataSetName="Ausente"><TfrxMemoView Name="k" Text="Falta [Ausente.&#34;NOME&#34;]"/></TfrxMasterData><TfrxReportSummary Name="S" Height="20"><TfrxMemoView Name="f" Text="Ainda [Ausente.&#34;NOME&#34;]"/></TfrxReportSummary>)",
         "", "M2: dataset \"Ausente\" is not supplied; the band prints nothing", "Falta"},
        // Functions and procedures the application that stored the layout registered.
        {"unknown function in a text", R"(<TfrxMasterData Name="M2" Height="20" RowCount="1"><TfrxMemoView Name="k" Text="Ainda[NomeEmpresa(1)]."/></TfrxMasterData>)",
         "", "k: unknown function \"NomeEmpresa\" prints as empty", "", "Ainda.|"},
        {"unknown function in a script", R"(<TfrxMasterData Name="M2" Height="20" RowCount="1"><TfrxMemoView Name="k" Text="x" OnBeforePrint="P"/></TfrxMasterData>)",
         "procedure P(Sender: TfrxComponent);&#13;&#10;begin k.Text := 'Ainda' + Sigla('x') + '.'; end;&#13;&#10;begin end.",
         "k: unknown function \"Sigla\" prints as empty", "", "Ainda.|"},
        {"unknown procedure with arguments", R"(<TfrxMasterData Name="M2" Height="20" RowCount="1" OnBeforePrint="P"><TfrxMemoView Name="k" Text="x"/></TfrxMasterData>)",
         "procedure P(Sender: TfrxComponent);&#13;&#10;begin Registrar(1, 2); k.Text := 'Ainda'; end;&#13;&#10;begin end.",
         "M2: unknown procedure \"Registrar\" is skipped", "", "Ainda|"},
        {"unknown procedure without arguments", R"(<TfrxMasterData Name="M2" Height="20" RowCount="1"><TfrxMemoView Name="k" Text="Ainda"/></TfrxMasterData>)",
         "begin Auditar; end.", "Script: unknown procedure \"Auditar\" is skipped", ""},
    };
    for (const Case& c : cases) {
        // A plain master band always precedes the part under test. Its first number, 1001, proves
        // that the skipped part did not stop the rest.
        std::string xml = R"(<TfrxReport ScriptText.Text=")" + c.script +
                          R"("><TfrxReportPage Name="P1"><TfrxMasterData Name="MasterData1" Height="20" DataSetName="Processos">)"
                          R"(<TfrxMemoView Name="m" Text="[Processos.&#34;NUMERO&#34;]"/></TfrxMasterData>)" + c.bands +
                          "</TfrxReportPage></TfrxReport>";
        Data data;
        Report r;
        r.LoadFromXml(xml);
        r.AddDataSet("Processos", data.processos);
        PreparedReport prepared = r.Prepare();
        ASSERT_TRUE(r.Errors().empty()) << c.name << ": " << r.ErrorText();
        std::string warnings;
        for (const std::string& w : r.Warnings()) warnings += w + "\n";
        EXPECT_NE(warnings.find(c.expected), std::string::npos) << c.name << ": " << warnings;
        // Each text is closed with a bar, so an expected "Ainda.|" fixes where it ends: the
        // unknown function contributed nothing between "Ainda" and the full stop.
        std::string texts;
        for (const PreparedPage& page : prepared.pages)
            for (const PreparedBand& band : page.bands)
                for (const PageObject& o : band.objects)
                    if (auto* t = std::get_if<TextObject>(&o)) texts += t->text + "|";
        EXPECT_NE(texts.find("1001|"), std::string::npos) << c.name << ": " << texts;
        // This is the one case whose extra XML contains no "Ainda" text to look for.
        if (c.name != "unknown class on the page") {
            EXPECT_NE(texts.find("Ainda"), std::string::npos) << c.name << ": " << texts;
        }
        if (!c.absent.empty()) {
            EXPECT_EQ(texts.find(c.absent), std::string::npos) << c.name << ": " << texts;
        }
        // For the skipped procedure this also shows that the script runs on: the assignment after
        // Registrar(1, 2) must still have set the text to "Ainda".
        if (!c.printed.empty()) {
            EXPECT_NE(texts.find(c.printed), std::string::npos) << c.name << ": " << texts;
        }
    }
}

TEST(ReportLimits, RunawayLayoutsStopWithAnErrorInsteadOfRunningOn) {
    // The first case fills pages and meets the page limit. Bands of zero height never fill a page,
    // and hidden ones print nothing, so those two can only be stopped by counting steps.
    struct Case {
        const char* band;
        const char* expected;
    } cases[] = {
        {R"(<TfrxMasterData Name="M" Height="20" RowCount="900000000"><TfrxMemoView Name="m" Height="20" Text="x"/></TfrxMasterData>)",
         "more than 40 pages"},
        {R"(<TfrxMasterData Name="M" Height="0" RowCount="900000000"/>)", "stopped after 100000 bands and rows"},
        {R"(<TfrxMasterData Name="M" Height="0" RowCount="900000000" Visible="False"/>)", "stopped after 100000 bands and rows"},
    };
    for (const Case& c : cases) {
        Report r;
        r.LoadFromXml(std::string("<TfrxReport><TfrxReportPage Name=\"P\">") + c.band + "</TfrxReportPage></TfrxReport>");
        r.SetLimits({.maxPages = 40, .maxSteps = 100000});
        // Pages finished before the limit was met are dropped too.
        EXPECT_TRUE(r.Prepare().pages.empty());
        EXPECT_NE(r.ErrorText().find(c.expected), std::string::npos) << r.ErrorText();
    }
}

TEST(ReportLimits, FiftyMegabyteLayoutIsRefusedBeforeParsing) {
    // The content is only blanks between valid tags, so size is the sole reason to refuse it. With
    // 12 and 13 characters of tags the string is 25 bytes over 50 MiB.
    std::string huge = "<TfrxReport>" + std::string(50u * 1024u * 1024u, ' ') + "</TfrxReport>";
    Report r;
    try {
        r.LoadFromXml(huge);
        // Reached only if loading returns normally. An exception of another type passes the
        // handler below and is reported by googletest as a failure.
        ADD_FAILURE() << "accepted";
    } catch (const LayoutException& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
}

TEST(ReportVariables, CallbackFixedValuesAndLayoutExpressions) {
    Report r;
    r.LoadFromXml(R"(<TfrxReport><Variables><item Name=" Cat"/><item Name="Usuario" Value=""/><item Name="Dobro" Value="21 * 2"/></Variables>
      <TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="20"><TfrxMemoView Name="m" Width="300" Height="20"
      Text="[Usuario]|[Dobro]|[Fixa]|[Extra]"/></TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    std::vector<std::string> asked;
    // Recording the names shows which source answers first. The callback sets nothing for Dobro,
    // so its layout expression is used and gives 21 * 2 = 42.
    r.SetGetValue([&](std::string_view name, Value& v) {
        asked.emplace_back(name);
        if (name == "Usuario") v = Value::Text("ana");
        if (name == "Extra") v = Value::Integer(5);
    });
    // A value set this way is final: Fixa is missing from the recorded names, so the callback is
    // not consulted for it.
    r.SetVariable("Fixa", Value::Text("f"));
    PreparedReport p = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    EXPECT_EQ(std::get<TextObject>(p.pages[0].bands[0].objects[0]).text, "ana|42|f|5");
    // Checks order and number at once: each name is asked for once, in the order of the text, and
    // the unused entry " Cat" is not asked for.
    EXPECT_EQ(asked, (std::vector<std::string>{"Usuario", "Dobro", "Extra"}));
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// Reports share nothing but the font map of pango and the function registry.
TEST(ReportThreads, ReportsPrepareAtTheSameTimeOnDifferentThreads) {
    // The lambda owns its data and report, so calls on different threads share neither. The result
    // goes through a pointer because std::thread discards return values, and errors are written
    // into it so that they show up as a difference.
    auto run = [](std::string* out) {
        Data data;
        Report r;
        r.LoadFromXml(ReadFixture("master_detail.fr3"));
        r.AddDataSet("Processos", data.processos);
        r.AddDataSet("Tramites", data.tramites);
        PreparedReport prepared = r.Prepare();
        *out = r.ErrorText();
        for (const PreparedPage& page : prepared.pages) {
            *out += AllText(page);
            // Positions are added to the texts, since interference in font measuring could move
            // bands without changing a word.
            for (const PreparedBand& band : page.bands) *out += std::to_string(band.top) + "+" + std::to_string(band.height) + ";";
        }
    };
    std::string alone, first, second;
    // A run without other threads gives the reference for the two concurrent ones.
    run(&alone);
    // Each thread writes to its own string, and both are joined before the strings are read.
    std::thread a(run, &first), b(run, &second);
    a.join();
    b.join();
    // Guards against three results that are equal only because they are almost empty.
    EXPECT_GT(alone.size(), 1000u);
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}

}  // namespace
}  // namespace report

namespace report {
namespace {

TEST(Charts, BarsFollowTheDatasetAndCarryTheirValues) {
    MemoryDataSet totals{{{"NOME", FieldType::Text}, {"TOTAL", FieldType::Integer}}};
    totals.AddRow({Value::Text("Obras"), Value::Integer(40)});
    totals.AddRow({Value::Text("Saúde"), Value::Integer(10)});
    totals.AddRow({Value::Text("Educação"), Value::Integer(20)});
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="300">
      <TfrxChartView Name="Grafico" Width="600" Height="300" Corvexa.Chart.LabelRotation="90">
        <TfrxSeriesItem DataSetName="Secretarias" XSource="Secretarias.&#34;NOME&#34;" YSource="Secretarias.&#34;TOTAL&#34;"/>
      </TfrxChartView></TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    r.AddDataSet("Secretarias", totals);
    PreparedReport p = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    // These point into the prepared report, which therefore has to outlive the checks.
    std::vector<const ShapeObject*> bars;
    std::vector<std::string> texts;
    for (const PageObject& o : p.pages[0].bands[0].objects) {
        // Only filled shapes wider than 20 are taken, which leaves the three bars and passes over
        // lines and small shapes.
        if (auto* s = std::get_if<ShapeObject>(&o); s && s->fill != kNoColor && s->bounds.width > 20) bars.push_back(s);
        if (auto* t = std::get_if<TextObject>(&o)) texts.push_back(t->text);
    }
    ASSERT_EQ(bars.size(), 3u);
    // Ratios are compared instead of heights, so the scale of the chart does not matter: 40 / 10 =
    // 4 here and 20 / 10 = 2 below. They only hold if the axis starts at zero.
    EXPECT_NEAR(bars[0]->bounds.height, 4 * bars[1]->bounds.height, 1e-6);
    EXPECT_NEAR(bars[2]->bounds.height, 2 * bars[1]->bounds.height, 1e-6);
    EXPECT_NE(bars[0]->fill, bars[1]->fill);
    // The value axis in round steps, values above the bars, category labels, then the legend.
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "5", "10", "15", "20", "25", "30", "35", "40", "40", "10", "20",
                                               "Obras", "Saúde", "Educação", "Obras", "Saúde", "Educação"}));
    // The saved layout must keep the series and the rotation. The value field comes back as the
    // bare name TOTAL, although the attribute also names the dataset.
    Report back;
    back.LoadFromXml(r.SaveToXml());
    ASSERT_EQ(back.GetLayout().pages[0].bands[0].views[0].series.size(), 1u);
    EXPECT_EQ(back.GetLayout().pages[0].bands[0].views[0].series[0].valueField, "TOTAL");
    EXPECT_EQ(back.GetLayout().pages[0].bands[0].views[0].chartLabelRotation, 90);
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// [TOTALPAGES#] next to row data cannot be filled in afterwards: the report
// is prepared twice, the second time with the count known.
TEST(TotalPages, TextsThatDependOnRowsGetTheCountFromASecondPass) {
    Data data;
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M" Height="300" DataSetName="Processos">
      <TfrxMemoView Name="m" Width="300" Height="20" Text="[Processos.&#34;NUMERO&#34;] / [TOTALPAGES#] / [PAGE#]"/>
      </TfrxMasterData></TfrxReportPage></TfrxReport>)");
    r.AddDataSet("Processos", data.processos);
    PreparedReport p = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    // The texts are compared with the number of pages actually returned, so a count taken from a
    // differently paged first pass would fail.
    const std::string total = std::to_string(p.pages.size());
    // More than 10 pages for 45 rows means at most four bands to a page, and it gives the total
    // two digits.
    ASSERT_GT(p.pages.size(), 10u);
    // Row 1 is printed long before the last page exists, so a correct total here can only come
    // from a count made earlier.
    EXPECT_EQ(std::get<TextObject>(p.pages[0].bands[0].objects[0]).text, "1001 / " + total + " / 1");
    // On the last page the page number and the total must be equal.
    EXPECT_EQ(std::get<TextObject>(p.pages.back().bands.back().objects[0]).text, "1045 / " + total + " / " + total);
}

}  // namespace
}  // namespace report
