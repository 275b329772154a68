// Check boxes, gradients, barcode turns, views on the page itself and older
// documents' forms: read, written back and read again.
#include <gtest/gtest.h>

#include <string>

#include "platform/report/LayoutXml.h"
#include "platform/report/PropertyStream.h"
#include "platform/report/Report.h"

namespace report {
namespace {

// Gives the form the PropData attribute holds: two upper-case digits a byte, high half first, so
// 0xF3 becomes "F3". The loop variable is unsigned because a negative char would index before the
// digit table.
std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// The designer's property stream: a name, then a typed value.
std::string Name(std::string_view name) { return std::string(1, static_cast<char>(name.size())) + std::string(name); }
// Type byte 0x0C, then the length in four bytes with the lowest first, then the text. A text of
// 300 bytes gets the length bytes 2C 01 00 00.
std::string LongString(std::string_view text) {
    std::string out = "\x0C";
    for (int b = 0; b < 4; ++b) out += static_cast<char>((text.size() >> (8 * b)) & 0xFF);
    return out + std::string(text);
}
// A list of items, each a list of one text, as the root's datasets and variables are kept.
std::string ItemList(const std::vector<std::string>& items) {
    // Byte 01 opens a list and a zero byte closes it, for the outer list and for each item within.
    // Two items give 01, 01 text 00, 01 text 00, 00. The zeros are built as one-character strings
    // because a "\0" literal would be appended as an empty text.
    std::string out = "\x01";
    for (const std::string& item : items) out += "\x01" + LongString(item) + std::string(1, '\0');
    return out + std::string(1, '\0');
}

// One page view stands before the band and one after it, which is what the order checks rely on.
// The attributes left out matter as well: Pago has no Checked and Codigo says nothing about
// automatic size, so both show the defaults.
const char* kObjects = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <TfrxReportPage Name="Page1">
    <TfrxShapeView Name="Marca" Left="10" Top="20" Width="100" Height="50" Shape="skEllipse"
      FillType="ftGradient" Fill.StartColor="255" Fill.EndColor="65280" Fill.GradientStyle="gsElliptic"/>
    <TfrxMasterData Name="MasterData1" Height="30" Width="718" DataSet="dbD" DataSetName="D">
      <TfrxCheckBoxView Name="Ativo" Left="4" Width="18" Height="18" Expression="&#60;D.&#34;ATIVO&#34;&#62; = 'S'"
        CheckStyle="csCross" UncheckStyle="usMinus" CheckColor="255" Checked="False" Frame.Typ="15"/>
      <TfrxCheckBoxView Name="Pago" Left="30" Width="18" Height="18" DataSetName="D" DataField="PAGO"/>
      <TfrxGradientView Name="Fundo" Left="60" Width="200" Height="30" BeginColor="16777215" EndColor="8421504" Style="gsVertCenter"/>
      <TfrxMemoView Name="Total" Left="300" Width="100" Height="20" FillType="ftGradient" Fill.StartColor="0"
        Fill.EndColor="16777215" Fill.GradientStyle="gsVertical" Text="[D.&#34;TOTAL&#34;]"/>
      <TfrxBarCodeView Name="Codigo" Left="420" Width="60" Height="200" BarType="bcCode128" Rotation="90" Zoom="2" Text="123"
        BarProperties.PixelSize="3"/>
    </TfrxMasterData>
    <TfrxMemoView Name="Carimbo" Left="500" Top="0" Width="200" Height="20" Text="CONFIDENCIAL"/>
  </TfrxReportPage>
</TfrxReport>)";

// Run on the first reading and again on the written copy, so that both meet the same expectations.
// It returns void because the ASSERT macros need that; a failed one leaves this function but not
// the test that called it.
void ExpectObjects(const Layout& layout) {
    ASSERT_EQ(layout.pages.size(), 1u);
    const Page& page = layout.pages[0];
    ASSERT_EQ(page.views.size(), 2u);
    // Splits page.views at the band: Marca, at index 0, comes before it and Carimbo, at index 1,
    // after it.
    EXPECT_EQ(page.viewsUnderBands, 1u);
    EXPECT_EQ(page.views[0].name, "Marca");
    EXPECT_TRUE(page.views[0].gradientFill);
    EXPECT_EQ(page.views[0].gradient, (Gradient{255, 65280, GradientStyle::Elliptic}));
    EXPECT_EQ(page.views[1].name, "Carimbo");
    EXPECT_EQ(page.views[1].text, "CONFIDENCIAL");
    ASSERT_EQ(page.bands.size(), 1u);
    const std::vector<View>& views = page.bands[0].views;
    ASSERT_EQ(views.size(), 5u);
    EXPECT_EQ(views[0].kind, ViewKind::CheckBox);
    // The character references in the attribute are decoded, giving the expression its angle
    // brackets and quotes back.
    EXPECT_EQ(views[0].checkExpression, "<D.\"ATIVO\"> = 'S'");
    EXPECT_EQ(views[0].checkMark, CheckMark::Cross);
    EXPECT_EQ(views[0].uncheckMark, CheckMark::Minus);
    EXPECT_EQ(views[0].checkColor, 255u);
    EXPECT_FALSE(views[0].checked);
    EXPECT_EQ(views[0].frame.typ, 15u);
    EXPECT_EQ(views[1].kind, ViewKind::CheckBox);
    EXPECT_EQ(views[1].dataField, "PAGO");
    EXPECT_TRUE(views[1].checked);
    EXPECT_EQ(views[2].kind, ViewKind::Gradient);
    // The decimal attributes 16777215 and 8421504 are these two hexadecimal values. A gradient
    // view takes them from BeginColor and EndColor, while the memo and the shape take theirs from
    // the Fill attributes; both end in the same gradient field.
    EXPECT_EQ(views[2].gradient, (Gradient{0xFFFFFF, 0x808080, GradientStyle::VertCenter}));
    EXPECT_TRUE(views[3].gradientFill);
    EXPECT_EQ(views[3].gradient, (Gradient{0, 0xFFFFFF, GradientStyle::Vertical}));
    EXPECT_EQ(views[4].rotation, 90);
    EXPECT_EQ(views[4].barZoom, 2);
    EXPECT_EQ(views[4].barPixelSize, 3);
    EXPECT_TRUE(views[4].barAutoSize);
}

TEST(LayoutObjects, ReadAndWrittenBackTheSame) {
    std::vector<std::string> warnings;
    const Layout layout = ReadLayoutXml(kObjects, warnings);
    // The streamed front() is evaluated only when the expectation fails, so it is not called on an
    // empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ExpectObjects(layout);
    const std::string written = WriteLayoutXml(layout);
    // The page's views keep their places: the shape before the band, the memo after it.
    EXPECT_LT(written.find("Name=\"Marca\""), written.find("TfrxMasterData"));
    EXPECT_GT(written.find("Name=\"Carimbo\""), written.find("</TfrxMasterData>"));
    std::vector<std::string> again;
    // A fresh vector, so that the last check speaks of the written document alone: the writer must
    // not produce anything its own reader warns about.
    ExpectObjects(ReadLayoutXml(written, again));
    EXPECT_TRUE(again.empty());
}

TEST(LayoutObjects, UnknownStyleNamesAreWarningsAndKeepTheDefaults) {
    std::vector<std::string> warnings;
    const Layout layout = ReadLayoutXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="40">
      <TfrxCheckBoxView Name="C" CheckStyle="csStar"/><TfrxGradientView Name="G" Style="gsSpiral"/>
      </TfrxReportTitle></TfrxReportPage></TfrxReport>)", warnings);
    // One warning for each unknown name, in document order. The views themselves are still read
    // and keep their default mark and style.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("csStar"), std::string::npos);
    EXPECT_NE(warnings[1].find("gsSpiral"), std::string::npos);
    EXPECT_EQ(layout.pages[0].bands[0].views[0].checkMark, CheckMark::Check);
    EXPECT_EQ(layout.pages[0].bands[0].views[1].gradient.style, GradientStyle::Horizontal);
}

// Memo.Text and Memo.UTF8 supply the text when there is no Text attribute; memo C has both, and
// Text wins. The bracketed expressions stay as written, since reading does not evaluate them.
TEST(LayoutObjects, OlderMemoTextAttributes) {
    std::vector<std::string> warnings;
    const Layout layout = ReadLayoutXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="40">
      <TfrxMemoView Name="A" Memo.Text="texto antigo"/><TfrxMemoView Name="B" Memo.UTF8="[Page#] de [TotalPages#]"/>
      <TfrxMemoView Name="C" Text="novo" Memo.Text="ignorado"/>
      </TfrxReportTitle></TfrxReportPage></TfrxReport>)", warnings);
    const std::vector<View>& views = layout.pages[0].bands[0].views;
    EXPECT_EQ(views[0].text, "texto antigo");
    EXPECT_EQ(views[1].text, "[Page#] de [TotalPages#]");
    EXPECT_EQ(views[2].text, "novo");
}

TEST(LayoutObjects, RootPropertyBlockGivesDatasetsAndVariables) {
    // The integer Left and the empty Style list are there to be stepped over: the reader must know
    // their lengths to find Datasets and Variables around them. Of the two zero bytes at the end,
    // the first closes the Style list and the second the whole block.
    const std::string block = Name("Left") + "\x03\x18\x02" + Name("Datasets") +
                              ItemList({R"( DataSet="frxPrincipal" DataSetName="Principal")"}) + Name("Variables") +
                              ItemList({R"( Name=" Norvale")", " Name=\"Titulo\" Value=\"'Relat\xF3rio'\"",
                                        R"( Name="Limite" Value="10 + 5")"}) +
                              Name("Style") + "\x01" + std::string(2, '\0');
    const std::string document = R"(<TfrxReport Version="3.15" PropData=")" + Hex(block) +
                                 R"("><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="40">
      <TfrxMemoView Name="M" Width="300" Height="20" Text="[Titulo]: [Limite]"/>
      </TfrxReportTitle></TfrxReportPage></TfrxReport>)";
    Report r;
    r.LoadFromXml(document);
    EXPECT_TRUE(r.Warnings().empty());
    const Layout& layout = r.GetLayout();
    ASSERT_EQ(layout.dataSets.size(), 1u);
    EXPECT_EQ(layout.dataSets[0].component, "frxPrincipal");
    EXPECT_EQ(layout.dataSets[0].userName, "Principal");
    ASSERT_EQ(layout.variables.size(), 3u);
    // The item with a leading space in its name and no Value is the category.
    EXPECT_TRUE(layout.variables[0].IsCategory());
    // A single-byte text that is not UTF-8 is taken as Windows-1252.
    EXPECT_EQ(layout.variables[1].value, "'Relatório'");
    // Variable values are expressions, evaluated when the report is prepared: the quoted title
    // gives its text and "10 + 5" gives 15, hence "Relatório: 15".
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const auto& text = std::get<TextObject>(prepared.pages.at(0).bands.at(0).objects.at(0));
    EXPECT_EQ(text.text, "Relatório: 15");
    // Written back in the element form, which reads the same.
    std::vector<std::string> warnings;
    const Layout again = ReadLayoutXml(WriteLayoutXml(layout), warnings);
    EXPECT_EQ(again.variables.size(), 3u);
    EXPECT_EQ(again.dataSets.size(), 1u);
}

// Old documents keep variable values in the writer's single-byte code page:
// a Ukrainian title in Windows-1251 and Portuguese ones in 1252, in one block.
TEST(LayoutObjects, PropertyBlockTextsReadInTheirOwnCodePage) {
    // The first two rows are Windows-1251 and the last two Windows-1252. In the third, the literal
    // is split after \xF5 because the "e" that follows is a hexadecimal digit and would be read as
    // part of the escape.
    const struct {
        const char* name;
        std::string bytes;
        const char* printed;
    } cases[] = {
        {"Universidade", "\xC4\xCE\xCD\xC5\xD6\xDC\xCA\xC8\xC9 \xCD\xC0\xD6\xB2\xCE\xCD\xC0\xCB\xDC\xCD\xC8\xC9",
         "ДОНЕЦЬКИЙ НАЦІОНАЛЬНИЙ"},
        {"Lista", "\xD1\xEF\xE8\xF1\xEE\xEA \xEF\xF0\xE0\xF6\xB3\xE2\xED\xE8\xEA\xB3\xE2", "Список працівників"},
        {"Acoes", "Comiss\xF5" "es e A\xC7\xC3O n\xBA 5", "Comissões e AÇÃO nº 5"},
        {"Nao", "N\xC3O \xC9 \xC0 toa", "NÃO É À toa"},
    };
    std::vector<std::string> items;
    std::string memos;
    for (const auto& c : cases) {
        // The single quotes make the value a string literal for the expression evaluator.
        items.push_back(std::string(" Name=\"") + c.name + "\" Value=\"'" + c.bytes + "'\"");
        // The size is taken after the push, so the tops are 25, 50, 75 and 100. The memos do not
        // overlap, they fit the band's height of 400, and they come in the order of the cases.
        memos += std::string(R"(<TfrxMemoView Name="M)") + c.name + R"(" Top=")" + std::to_string(items.size() * 25) +
                 R"(" Width="300" Height="20" Text="[)" + c.name + R"(]"/>)";
    }
    Report r;
    r.LoadFromXml(R"(<TfrxReport Version="3.15" PropData=")" + Hex(Name("Variables") + ItemList(items) + std::string(1, '\0')) +
                  R"("><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="400">)" + memos +
                  "</TfrxReportTitle></TfrxReportPage></TfrxReport>");
    EXPECT_TRUE(r.Warnings().empty());
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const auto& objects = prepared.pages.at(0).bands.at(0).objects;
    // Checked before the loop, which pairs each printed object with its case by index.
    ASSERT_EQ(objects.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::get<TextObject>(objects[i]).text, cases[i].printed) << cases[i].name;
}

TEST(LayoutObjects, DamagedPropertyBlockIsAWarning) {
    // Three ways for a block to be unreadable: it ends inside a string, it holds a type byte the
    // reader does not know, or it opens 5000 lists within one another and closes none.
    struct Case {
        const char* what;
        std::string block;
    } cases[] = {
        {"cut short", Name("Variables") + "\x01\x01\x0C\xFF\xFF\x00\x00 Name"},
        {"unknown value type", Name("Variables") + "\x63"},
        {"nested without end", Name("Variables") + std::string(5000, '\x01')},
    };
    for (const Case& c : cases) {
        Report r;
        r.LoadFromXml(R"(<TfrxReport PropData=")" + Hex(c.block) +
                      R"("><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="40"/></TfrxReportPage></TfrxReport>)");
        // Damage costs the block and not the document: loading goes on, a single warning names the
        // attribute, no half-read variables are kept, and the report can still be prepared.
        ASSERT_EQ(r.Warnings().size(), 1u) << c.what;
        EXPECT_NE(r.Warnings()[0].find("PropData"), std::string::npos) << c.what;
        EXPECT_TRUE(r.GetLayout().variables.empty()) << c.what;
        r.Prepare();
        EXPECT_TRUE(r.Errors().empty()) << c.what;
    }
}

TEST(LayoutObjects, PropertyStreamReadsEveryValueType) {
    // Type 0x12 counts UTF-16 units, not bytes: the length 2 is followed by four bytes, low byte
    // first, 041F and 0040, which read as "П@". Explicit sizes are passed because the literals
    // contain zero bytes.
    std::string wide = "\x12";
    wide += std::string("\x02\x00\x00\x00", 4) + std::string("\x1F\x04\x40\x00", 4);  // "Пр"... two UTF-16 units
    // A value has no length of its own outside its type, so one misjudged type would shift
    // everything after it. Flag has no bytes after its type, Set is a run of names ended by an
    // empty one, and U counts UTF-8 bytes, two for "é". The three closing zeros end the
    // collection's item, the collection and the block.
    const std::string block = Name("I8") + "\x02\x05" + Name("I32") + std::string("\x04\x01\x00\x00\x00", 5) +
                              Name("Ext") + "\x05" + std::string(10, '\0') + Name("Flag") + "\x09" +
                              Name("Set") + "\x0B\x02" "ab" "\x01" "c" + std::string(1, '\0') + Name("S") + "\x06\x03" "abc" +
                              Name("W") + wide + Name("U") + std::string("\x14\x02\x00\x00\x00", 5) + "\xC3\xA9" +
                              Name("Coll") + "\x0E\x01" + Name("Item") + "\x06\x01x" + std::string(1, '\0') +
                              std::string(1, '\0') + std::string(1, '\0');
    const std::vector<StreamProperty> properties = ReadPropertyStream(block);
    // Item is not counted as a property of its own; its text turns up among the strings of Coll,
    // the ninth. The checks on the last four also show that the five values before them were
    // passed over at the right length.
    ASSERT_EQ(properties.size(), 9u);
    EXPECT_EQ(properties[5].strings, std::vector<std::string>{"abc"});
    EXPECT_EQ(properties[6].strings, std::vector<std::string>{"П@"});
    EXPECT_EQ(properties[7].strings, std::vector<std::string>{"é"});
    EXPECT_EQ(properties[8].strings, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace report
