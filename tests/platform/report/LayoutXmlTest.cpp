/*
 * Exercises the layout reader and writer on documents held in strings, with no report being
 * prepared. One large document is read and checked property by property, then written and read
 * again to show that nothing the reader keeps is lost on the way. Smaller cases cover picture
 * bytes, where a barcode gets its value, and the documents that are refused. Content that is
 * merely unknown is skipped, with or without a warning, while a document that cannot be used
 * raises LayoutException.
 */
#include <gtest/gtest.h>

#include "platform/report/Errors.h"
#include "platform/report/LayoutXml.h"

namespace report {
namespace {

// A document as a layout author's designer writes it: comma decimals,
// dotted sub-object attributes, CR/LF in texts and scripts, a category
// variable, an unknown attribute, an unknown non-object element.
const char* kDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3" ReportOptions.Author="Norvale S/C Software" ScriptLanguage="PascalScript"
  ScriptText.Text="begin&#13;&#10;end." PreviewOptions.Zoom="1" SomethingNew="x">
  <Datasets><item DataSet="dbPrincipal" DataSetName="Principal"/></Datasets>
  <Variables><item Name=" Norvale"/><item Name="Usuario" Value=""/></Variables>
  <Styles/>
  <Whatever/>
  <TfrxReportPage Name="PageBase" PaperWidth="297" PaperHeight="210" PaperSize="9" Orientation="poLandscape"
    LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10" Columns="2" ColumnWidth="95"
    ColumnPositions.Text="0&#13;&#10;95" EndlessHeight="True">
    <TfrxMasterData Name="MasterData1" Top="100" Height="18,9" Width="718,1" DataSet="dbPrincipal"
      DataSetName="Principal" Child="Child1" Stretched="True" OnBeforePrint="MasterData1OnBeforePrint">
      <TfrxMemoView Name="Memo1" Left="3,78" Width="200" Height="18,9" Font.Name="Arial" Font.Height="-11"
        Font.Style="1" Font.Color="6316032" Frame.Typ="15" Fill.BackColor="16447736" HAlign="haRight"
        StretchMode="smActualHeight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n"
        Text="Total:&#13;&#10;[Principal.&#34;TOTAL&#34;]"/>
      <TfrxMemoView Name="Memo2" Memo.UTF8W="antigo" Color="255"/>
      <TfrxLineView Name="Line1" Width="718" Color="0" Frame.Width="2"/>
      <TfrxShapeView Name="Shape1" Shape="skRoundRectangle" Curve="3"/>
      <TfrxOleView Name="Ole1"/>
    </TfrxMasterData>
    <TfrxChild Name="Child1" Top="130" Height="10" Visible="False"/>
    <TfrxGroupHeader Name="G1" Condition="Entidade.&#34;ID_EMP&#34;"/>
    <TfrxMasterData Name="Across" Left="300" Width="40" Height="500" Vertical="True" DataSet="dbPrincipal" DataSetName="Principal"/>
  </TfrxReportPage>
  <TfrxDialogPage Name="Dialog1"/>
</TfrxReport>)";

TEST(LayoutXml, ReadsPropertiesOfTheFormat) {
    std::vector<std::string> warnings;
    Layout layout = ReadLayoutXml(kDocument, warnings);
    EXPECT_EQ(layout.author, "Norvale S/C Software");
    // The line break was written as character references and arrives as real CR and LF.
    EXPECT_EQ(layout.scriptText, "begin\r\nend.");
    ASSERT_EQ(layout.dataSets.size(), 1u);
    EXPECT_EQ(layout.dataSets[0].userName, "Principal");
    ASSERT_EQ(layout.variables.size(), 2u);
    EXPECT_TRUE(layout.variables[0].IsCategory());
    // An empty Value alone does not make a category; Usuario is an ordinary variable without a
    // value yet.
    EXPECT_FALSE(layout.variables[1].IsCategory());
    // The dialog page is left out, so only the report page counts.
    ASSERT_EQ(layout.pages.size(), 1u);
    const Page& page = layout.pages[0];
    EXPECT_TRUE(page.landscape);
    // The width is kept as the document gives it. Landscape does not swap the sides, since 297 by
    // 210 is already the turned sheet.
    EXPECT_DOUBLE_EQ(page.paperWidth, 297);
    EXPECT_EQ(page.columns, 2);
    EXPECT_EQ(page.columnPositions, "0\r\n95");
    EXPECT_TRUE(page.endlessHeight);
    EXPECT_FALSE(page.endlessWidth);
    ASSERT_EQ(page.bands.size(), 4u);
    const Band& master = page.bands[0];
    EXPECT_EQ(master.kind, BandKind::MasterData);
    // "18,9" is read with the comma as the decimal sign.
    EXPECT_DOUBLE_EQ(master.height, 18.9);
    EXPECT_TRUE(master.stretched);
    EXPECT_EQ(master.child, "Child1");
    EXPECT_EQ(master.onBeforePrint, "MasterData1OnBeforePrint");
    // Five objects stand in the band, but the OLE object has no view, which leaves four.
    ASSERT_EQ(master.views.size(), 4u);
    const View& memo = master.views[0];
    EXPECT_DOUBLE_EQ(memo.left, 3.78);
    EXPECT_EQ(memo.text, "Total:\r\n[Principal.\"TOTAL\"]");
    // A negative Font.Height is a size in pixels at 96 to the inch: 11 * 72 / 96 = 8.25 points.
    EXPECT_DOUBLE_EQ(memo.font.sizePt, 8.25);
    EXPECT_EQ(memo.font.style, kBold);
    EXPECT_EQ(memo.font.color, 6316032u);
    EXPECT_EQ(memo.frame.typ, 15u);
    EXPECT_EQ(memo.fill, 16447736u);
    EXPECT_EQ(memo.hAlign, HAlign::Right);
    EXPECT_EQ(memo.stretch, StretchMode::ActualHeight);
    EXPECT_EQ(memo.displayKind, DisplayKind::Numeric);
    EXPECT_EQ(memo.displayFormat, "%2.2n");
    // Without a Text attribute, the text comes from the older Memo.UTF8W.
    EXPECT_EQ(master.views[1].text, "antigo");
    EXPECT_EQ(master.views[1].fill, 255u);   // an older document keeps a memo's background in Color
    EXPECT_EQ(master.views[2].kind, ViewKind::Line);
    EXPECT_DOUBLE_EQ(master.views[2].frame.width, 2);
    EXPECT_EQ(master.views[3].shape, ShapeKind::RoundRectangle);
    EXPECT_FALSE(page.bands[1].visible);
    EXPECT_EQ(page.bands[2].condition, "Entidade.\"ID_EMP\"");
    EXPECT_FALSE(master.vertical);
    EXPECT_TRUE(page.bands[3].vertical);
    // The OLE object is skipped and named; the dialog page is not worth a warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("TfrxOleView \"Ole1\""), std::string::npos);
}

TEST(LayoutXml, WrittenDocumentReadsBackTheSameAndLeavesDefaultsOut) {
    std::vector<std::string> problems;
    Layout layout = ReadLayoutXml(kDocument, problems);
    std::string written = WriteLayoutXml(layout);
    // Values equal to their default are not written, so the names of these attributes must not
    // appear at all.
    EXPECT_EQ(written.find("WordWrap"), std::string::npos);  // default True
    EXPECT_EQ(written.find("PrintOnFirstPage"), std::string::npos);
    // Line breaks have to go out as character references: an XML parser turns literal ones inside
    // an attribute into spaces, and scripts and texts would lose their lines.
    EXPECT_NE(written.find("&#13;&#10;"), std::string::npos) << written;
    std::vector<std::string> again;
    Layout back = ReadLayoutXml(written, again);
    // The OLE object was dropped by the first reading and so is not in the written text; nothing
    // is left to warn about.
    EXPECT_TRUE(again.empty());
    // Writing what was read back must give the identical text, which also covers written
    // properties not compared one by one below.
    EXPECT_EQ(WriteLayoutXml(back), written);
    EXPECT_EQ(back.pages[0].bands[0].views[0].text, layout.pages[0].bands[0].views[0].text);
    EXPECT_EQ(back.pages[0].bands[0].views[0].font, layout.pages[0].bands[0].views[0].font);
    EXPECT_EQ(back.pages[0].columnPositions, "0\r\n95");
    EXPECT_TRUE(back.pages[0].endlessHeight);
    EXPECT_TRUE(back.pages[0].bands[3].vertical);
    EXPECT_FALSE(back.pages[0].bands[0].vertical);
}

TEST(LayoutXml, PicturesKeepTheirImageBytes) {
    Layout layout;
    layout.pages.emplace_back();
    layout.pages[0].bands.emplace_back();
    View pic;
    pic.kind = ViewKind::Picture;
    pic.name = "Logo";
    // The bytes are chosen to be awkward: 0x89 is not valid UTF-8 on its own, 0x1A is not allowed
    // in XML, and the mix of CR LF and a lone LF would reveal any conversion of line ends. They
    // survive only if the document holds them encoded.
    pic.picture = std::make_shared<const std::string>(std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-image");
    layout.pages[0].bands[0].views.push_back(pic);
    std::vector<std::string> problems;
    Layout back = ReadLayoutXml(WriteLayoutXml(layout), problems);
    // Stops the test when no picture came back, before the pointer is followed. The next line
    // compares the bytes, not the pointers, as the two views hold separate strings.
    ASSERT_TRUE(back.pages[0].bands[0].views[0].picture);
    EXPECT_EQ(*back.pages[0].bands[0].views[0].picture, *pic.picture);
}

TEST(LayoutXml, BarcodeValueComesFromItsExpressionItsFieldOrItsText) {
    // The designer stores a preview Text on every barcode; it is the value
    // only when neither an expression nor a field is given.
    struct Case {
        const char* attributes;
        const char* text;
    } cases[] = {
        {R"(Expression="&#60;T.&#34;CODE&#34;&#62;" Text="12345678")", "[T.\"CODE\"]"},
        {R"(DataField="GTIN" DataSet="frxTable" DataSetName="T" Text="12345678")", ""},
        {R"(Text="12345678")", "12345678"},
    };
    for (const Case& c : cases) {
        std::string doc = std::string(R"(<TfrxReport><TfrxReportPage Name="Page1"><TfrxMasterData Name="M">)") +
                          R"(<TfrxBarCodeView Name="B" BarType="bcCodeEAN13" )" + c.attributes +
                          R"(/></TfrxMasterData></TfrxReportPage></TfrxReport>)";
        std::vector<std::string> problems;
        Layout layout = ReadLayoutXml(doc, problems);
        EXPECT_EQ(layout.pages[0].bands[0].views[0].text, c.text) << c.attributes;
    }
}

TEST(LayoutXml, RefusesBadDocumentsWithAClearMessage) {
    // The blank text is one byte over the limit. It is not valid XML either, so the "too large"
    // message shows that the size is checked before parsing. The last row is refused because the
    // reader does not merge; an inherited document has to be merged with its parent first.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"<TfrxReport><TfrxReportPage></TfrxReport>", "line 1, column"},
        {"<?xml version=\"1.0\"?>\n<Other/>", "instead of \"TfrxReport\""},
        {"", "not valid XML"},
        {std::string(kMaxLayoutBytes + 1, ' '), "too large"},
        // Only what it changes of a parent document: the parent is named.
        {"<?xml version=\"1.0\"?>\n<inherited ParentReport=\"Base.fr3\"><TfrxReportPage Name=\"Page1\"/></inherited>",
         "inherited from the parent document \"Base.fr3\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        try {
            ReadLayoutXml(c.text, problems);
            // Cut to 60 characters so that a failure on the oversized row does not print the whole
            // text.
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 60);
        } catch (const LayoutException& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace report
