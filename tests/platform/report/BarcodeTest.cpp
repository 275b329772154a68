// Barcode views in the band engine: each type gives bars inside its box (and
// its value as text under linear symbols); a value its type cannot carry
// gives a warning and an empty box, never a failed report.
#include <gtest/gtest.h>

#include <string>

#include "platform/report/LayoutXml.h"
#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"

namespace report {
namespace {

// Both arguments are pasted into the XML as they are, so callers must escape quotes and angle
// brackets themselves. The fixed box runs from 10 to 410 across and from 20 to 140 down, numbers
// the tests below rely on, as they do on the view's name.
std::string OneBarcodeLayout(const std::string& element, const std::string& attributes) {
    return R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="200" Width="718">
      <)" + element + R"( Name="Codigo" Left="10" Top="20" Width="400" Height="120" )" + attributes +
           R"(/></TfrxReportTitle></TfrxReportPage></TfrxReport>)";
}

// Shapes relative to their band's corner, as the layout places them.
struct Drawn {
    std::vector<Rect> bars;          // filled shapes
    std::vector<Rect> boxes;         // framed shapes without fill
    // In drawing order, so texts from a data band can be compared with its rows in sequence.
    std::vector<std::string> texts;
};

// Flattens all pages and bands into one set of shapes and texts. Objects of other kinds are passed
// over, so a test sees only what these two kinds show.
Drawn Draw(const PreparedReport& prepared) {
    Drawn d;
    for (const PreparedPage& page : prepared.pages)
        for (const PreparedBand& band : page.bands)
            for (const PageObject& o : band.objects) {
                if (const auto* s = std::get_if<ShapeObject>(&o)) {
                    Rect r = s->bounds;
                    // Prepared bounds are measured on the page. Taking off the left margin,
                    // converted from millimetres to pixels, and the band's top gives back the
                    // coordinates written in the layout.
                    r.left -= page.leftMarginMm * kPixelsPerMm;
                    r.top -= band.top;
                    (s->fill == kNoColor ? d.boxes : d.bars).push_back(r);
                }
                if (const auto* t = std::get_if<TextObject>(&o)) d.texts.push_back(t->text);
            }
    return d;
}

TEST(Barcode, EveryTypeDrawsBarsInsideItsBox) {
    struct Case {
        const char* element;
        const char* barType;
        const char* value;
        bool linear;
        // Rows that give no value get 1, meaning square modules. PDF417 gives 3, so a narrowest
        // bar 2 wide must go with a lowest bar 6 high.
        double rowModules = 1;   // two-dimensional symbols: a row's height in modules
    } cases[] = {
        {"TfrxBarCodeView", "bcCode128", "Protocolo 2024/0001", true},
        {"TfrxBarCodeView", "bcCode128C", "20240001", true},
        {"TfrxBarCodeView", "bcCode39", "PROC-42", true},
        {"TfrxBarCodeView", "bcCodeEAN13", "789100031550", true},
        {"TfrxBarCodeView", "bcCodeEAN13", "7891000315507", true},
        {"TfrxBarCodeView", "bcCodeEAN8", "5512345", true},
        {"TfrxBarCodeView", "bcCode_2_5_interleaved", "34191790010104351004791020150008291070026000", true},
        {"TfrxBarCodeView", "bcCodeEAN128", "35200612345678000190550010000001231000001234", true},
        {"TfrxBarCodeView", "bcCodeEAN128C", "(01)07891000315507(10)LOTE1", true},
        {"TfrxBarcode2DView", "bcCodeQR", "https://prefeitura.example/processo/2024/0001", false},
        {"TfrxBarcode2DView", "bcCodePDF417", "Processo 2024/0001 - Iluminação", false, 3},
        {"TfrxBarcode2DView", "bcCodeDataMatrix", "2024-0001", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.barType) + " " + c.value);
        Report r;
        r.LoadFromXml(OneBarcodeLayout(c.element, std::string("BarType=\"") + c.barType + "\" Text=\"" + c.value + "\""));
        const Drawn d = Draw(r.Prepare());
        EXPECT_TRUE(r.Errors().empty()) << r.ErrorText();
        EXPECT_TRUE(r.Warnings().empty());
        // Stops this test at once when hardly anything was drawn, since the smallest sizes
        // gathered below would otherwise stay at their starting value of 1e9.
        ASSERT_GT(d.bars.size(), 3u);
        // A framed shape without fill is what a refused value leaves behind, so a good symbol must
        // have none.
        EXPECT_TRUE(d.boxes.empty());
        double minWidth = 1e9, minHeight = 1e9;
        for (const Rect& bar : d.bars) {
            // The limits are the layout's box, left 10 plus width 400 and top 20 plus height 120,
            // with a small allowance for rounding in the scaled coordinates.
            EXPECT_GE(bar.left, 10 - 1e-6);
            EXPECT_LE(bar.left + bar.width, 410 + 1e-6);
            EXPECT_GE(bar.top, 20 - 1e-6);
            EXPECT_LE(bar.top + bar.height, 140 + 1e-6);
            // The narrowest bar and the lowest bar may be different ones. For a two-dimensional
            // symbol they stand for one module's width and one row's height.
            minWidth = std::min(minWidth, bar.width);
            minHeight = std::min(minHeight, bar.height);
        }
        if (c.linear) {
            ASSERT_EQ(d.texts.size(), 1u);
            // The text is the value as given: the twelve-digit EAN13 case expects its twelve
            // digits, without an added check digit.
            EXPECT_EQ(d.texts[0], c.value);
        } else {
            // Modules scaled alike both ways, and no text under a two-dimensional symbol.
            EXPECT_NEAR(minWidth * c.rowModules, minHeight, 1e-3);
            EXPECT_TRUE(d.texts.empty());
        }
    }
}

// A refused value must leave the report free of errors, give exactly one warning and keep the full
// 400 by 120 box. The cases cover letters, a wrong length, a wrong check digit, punctuation, an
// unknown type and an empty value.
TEST(Barcode, ValueItsTypeCannotCarryWarnsAndPrintsAnEmptyBox) {
    struct Case {
        const char* barType;
        const char* value;
    } cases[] = {
        {"bcCodeEAN13", "ABC"},
        {"bcCodeEAN13", "7891000315508"},  // wrong check digit
        {"bcCodeEAN8", "123"},
        {"bcCode128C", "12A4"},
        {"bcCode_2_5_interleaved", "1234-5678"},
        {"bcCodeNoSuchType", "1234"},
        {"bcCode39", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.barType) + " " + c.value);
        Report r;
        r.LoadFromXml(OneBarcodeLayout("TfrxBarCodeView", std::string("BarType=\"") + c.barType + "\" Text=\"" + c.value + "\""));
        const Drawn d = Draw(r.Prepare());
        EXPECT_TRUE(r.Errors().empty()) << r.ErrorText();
        // Must hold before the warning is indexed below, so it ends the test instead of letting an
        // empty list be read.
        ASSERT_EQ(r.Warnings().size(), 1u);
        // The warning has to name both the view and its type, so that whoever reads it can find
        // the barcode in the layout.
        EXPECT_NE(r.Warnings()[0].find("\"Codigo\""), std::string::npos) << r.Warnings()[0];
        EXPECT_NE(r.Warnings()[0].find(c.barType), std::string::npos) << r.Warnings()[0];
        EXPECT_TRUE(d.bars.empty());
        ASSERT_EQ(d.boxes.size(), 1u);
        EXPECT_DOUBLE_EQ(d.boxes[0].width, 400);
        EXPECT_DOUBLE_EQ(d.boxes[0].height, 120);
    }
}

// Runs the same three rows through both ways of binding a value and expects the same outcome from
// each. Two rows are digits the type can carry; the third is letters.
TEST(Barcode, ValueComesFromTheExpressionOrTheBoundFieldOfEachRow) {
    MemoryDataSet data{{{"COD", FieldType::Text}}};
    for (const char* code : {"1111", "2222", "ABC"}) data.AddRow({Value::Text(code)});
    for (const std::string& binding :
         {std::string("Expression=\"&lt;D.&quot;COD&quot;&gt;\""), std::string("DataSetName=\"D\" DataField=\"COD\"")}) {
        SCOPED_TRACE(binding);
        Report r;
        r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M" Height="60" Width="718" DataSetName="D">
          <TfrxBarCodeView Name="Codigo" Width="200" Height="50" BarType="bcCode_2_5_interleaved" )" + binding +
                      R"(/></TfrxMasterData></TfrxReportPage></TfrxReport>)");
        // The data set is registered under the name the band and both bindings use, and before
        // Prepare, which goes through its rows.
        r.AddDataSet("D", data);
        const Drawn d = Draw(r.Prepare());
        EXPECT_TRUE(r.Errors().empty()) << r.ErrorText();
        // The refused third row adds no text, and the two good rows keep their order.
        EXPECT_EQ(d.texts, (std::vector<std::string>{"1111", "2222"}));
        ASSERT_EQ(r.Warnings().size(), 1u);  // the third row's letters
        EXPECT_NE(r.Warnings()[0].find("\"ABC\""), std::string::npos) << r.Warnings()[0];
        // The refused row still prints its box, while the rows before it print normally.
        EXPECT_EQ(d.boxes.size(), 1u);
    }
}

// Reads a layout, writes it and reads it again, then checks the second reading, so an option lost
// on either side shows up. The quotes in the text also test that the writer escapes them. ShowText
// is set to False because linear symbols show their text when it is left out, and a dropped
// attribute would otherwise go unnoticed.
TEST(Barcode, LayoutWrittenBackKeepsTypeValueAndOptions) {
    std::vector<std::string> problems;
    const Layout read = ReadLayoutXml(
        OneBarcodeLayout("TfrxBarCodeView", R"(BarType="bcCode39" Text="[D.&quot;COD&quot;]" ShowText="False" CalcCheckSum="True")"),
        problems);
    const Layout again = ReadLayoutXml(WriteLayoutXml(read), problems);
    EXPECT_TRUE(problems.empty());
    // Checked access makes a lost page, band or view fail with an exception rather than read out
    // of range.
    const View& v = again.pages.at(0).bands.at(0).views.at(0);
    EXPECT_EQ(v.kind, ViewKind::Barcode);
    EXPECT_EQ(v.barType, "bcCode39");
    EXPECT_EQ(v.text, "[D.\"COD\"]");
    EXPECT_FALSE(v.barShowText);
    EXPECT_TRUE(v.barCheckDigit);
}

}  // namespace
}  // namespace report
