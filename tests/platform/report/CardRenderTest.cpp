// A card as the follow-up reports draw one (a light rounded rectangle with a
// teal stripe, a rich text inside), prepared and read back from each export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "Command.h"
#include "PdfReadBack.h"

namespace report {
namespace {

using testing_support::Pixels;
using testing_support::RunCommand;

constexpr double kMm = 96 / 25.4;
constexpr std::uint32_t kCardGrey = 0xF8F8FA, kTeal = 0x006060, kWhite = 0xFFFFFF;

// Band at 10 mm from the top-left corner; the card 80 px high from 2 px down.
const char* kCardLayout = R"(<TfrxReport><TfrxReportPage Name="P">
  <TfrxMasterData Name="Card" Height="87" Width="718" DataSetName="P">
    <TfrxShapeView Name="Stripe" Left="0" Top="2" Width="40" Height="80" Shape="skRoundRectangle" Curve="2"
      Fill.BackColor="6316032" Frame.Color="536870911"/>
    <TfrxShapeView Name="Body" Left="3.78" Top="2" Width="714" Height="80" Shape="skRoundRectangle" Curve="2"
      Fill.BackColor="16447736" Frame.Color="536870911"/>
    <TfrxRichView Name="Text" Left="15" Top="6" Width="690" Height="70" Font.Name="Arial" Font.Height="-12"
      Corvexa.RichText="&lt;b&gt;[P.&#34;NUM&#34;] / 2024&lt;/b&gt; - Obras e Serviços&#13;&#10;)"
    R"(&lt;font size=&#34;14&#34; color=&#34;#C00000&#34;&gt;Prazo vencido&lt;/font&gt;&#13;&#10;)"
    R"(&lt;font size=&#34;7&#34; color=&#34;#808080&#34; back=&#34;#FFFFFF&#34;&gt;&lt;b&gt;Data de abertura: 05/01/2024&lt;/b&gt;&lt;/font&gt;"/>
  </TfrxMasterData></TfrxReportPage></TfrxReport>)";

struct CardReport : ::testing::Test {
    MemoryDataSet data{{{"NUM", FieldType::Integer}}};
    Report report;
    PreparedReport prepared;
    void SetUp() override {
        data.AddRow({Value::Integer(1234)});
        data.AddRow({Value::Integer(1235)});
        report.LoadFromXml(kCardLayout);
        report.AddDataSet("P", data);
        prepared = report.Prepare();
        ASSERT_TRUE(report.Errors().empty()) << report.ErrorText();
    }
};

TEST_F(CardReport, PdfHoldsTheRunsAsTextInTheirFonts) {
    const std::string pdf = Export(prepared, ExportFormat::Pdf);
    const auto path = std::filesystem::temp_directory_path() / ("card-" + std::to_string(::getpid()) + ".pdf");
    std::ofstream(path, std::ios::binary) << pdf;
    const std::string text = RunCommand("pdftotext " + path.string() + " -");
    const std::string fonts = RunCommand("pdffonts " + path.string());
    const std::string png = RunCommand("pdftoppm -r 96 -f 1 -l 1 -png " + path.string());
    std::filesystem::remove(path);
    for (const char* expected : {"1234 / 2024 - Obras e Serviços", "1235 / 2024", "Prazo vencido", "Data de abertura: 05/01/2024"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSans "), std::string::npos) << fonts;
    // The highlight and the shapes are drawn, not pictures.
    EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos);
    const Pixels page(png);
    const double left = 10 * kMm, top = 10 * kMm + 2;
    EXPECT_EQ(page.At(left + 400, top + 76), kCardGrey);
    EXPECT_TRUE(page.Has(kWhite, left + 16, top + 45, left + 150, top + 78)) << "the highlight behind the small run";
}

TEST_F(CardReport, PngShowsRoundedCardStripeColouredRunsAndHighlight) {
    const Pixels page(Export(prepared, ExportFormat::Png, 0));
    const double left = 10 * kMm, top = 10 * kMm + 2;   // the card's top-left corner
    // Inside the card: its grey; the corners are cut round, so their very tip stays white.
    EXPECT_EQ(page.At(left + 400, top + 76), kCardGrey);
    EXPECT_EQ(page.At(left + 716.5, top + 40), kCardGrey);
    EXPECT_EQ(page.At(left + 717.3, top + 0.3), kWhite);
    EXPECT_EQ(page.At(left + 717.3, top + 79.7), kWhite);
    EXPECT_EQ(page.At(left + 0.3, top + 0.3), kWhite);
    // The stripe shows 1 mm wide at the left edge, and the card hides the rest of it.
    EXPECT_EQ(page.At(left + 1.5, top + 40), kTeal);
    EXPECT_EQ(page.At(left + 10, top + 40), kCardGrey);
    // Runs in their colours; the small grey run sits on its white highlight.
    EXPECT_TRUE(page.Has(0xC00000, left + 15, top, left + 300, top + 80));
    EXPECT_TRUE(page.Has(kWhite, left + 16, top + 45, left + 150, top + 78));
}

TEST_F(CardReport, GridExportsPlaceThePlainTextInACell) {
    const std::string csv = Export(prepared, ExportFormat::Csv);
    // Windows-1252: "ç" is one byte.
    EXPECT_NE(csv.find("1234 / 2024 - Obras e Servi\xE7os"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("<span"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("<b>"), std::string::npos) << csv;
}

}  // namespace
}  // namespace report
