// Gradients, check boxes, turned barcodes and views on the page itself, read
// back from what each output draws: the pixels of the PNG export and of both
// PDF writers' pages (rasterised by pdftoppm), the rectangles of the PDF and
// the cells of the grid exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "Command.h"
#include "PdfReadBack.h"
#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "platform/report/export/Exporters.h"

namespace report {
namespace {

using testing_support::FilledRect;
using testing_support::FilledRectangles;
using testing_support::Pixels;
using testing_support::TempFile;

constexpr double kMarginPx = 10 * kPixelsPerMm;

// Components of the read-back pixels (0xRRGGBB).
int Red(std::uint32_t c) { return (c >> 16) & 0xFF; }
int Green(std::uint32_t c) { return (c >> 8) & 0xFF; }
int Blue(std::uint32_t c) { return c & 0xFF; }

std::string RasterisedFirstPage(const std::string& pdf) {
    const TempFile in(".pdf", pdf);
    const TempFile out(".png");
    const std::string stem = out.Path().substr(0, out.Path().size() - 4);
    testing_support::RunCommandChecked("pdftoppm -r 96 -png -f 1 -l 1 -singlefile " + in.Path() + " " + stem + " 2>&1");
    return testing_support::RunCommandChecked("cat " + out.Path());
}

// The first page as the PNG export draws it and as each PDF writer does.
std::vector<std::pair<std::string, std::unique_ptr<Pixels>>> FirstPageEverywhere(const PreparedReport& prepared) {
    std::vector<std::pair<std::string, std::unique_ptr<Pixels>>> out;
    out.emplace_back("PNG", std::make_unique<Pixels>(ExportPng(prepared, 0)));
    PdfOptions direct, cairo;
    cairo.writer = PdfWriterKind::Cairo;
    out.emplace_back("direct PDF", std::make_unique<Pixels>(RasterisedFirstPage(ExportPdf(prepared, direct))));
    out.emplace_back("cairo PDF", std::make_unique<Pixels>(RasterisedFirstPage(ExportPdf(prepared, cairo))));
    return out;
}

PreparedReport PrepareTitle(const std::string& views, Report& r) {
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="300" Width="718">)" + views +
                  "</TfrxReportTitle></TfrxReportPage></TfrxReport>");
    PreparedReport prepared = r.Prepare();
    EXPECT_TRUE(r.Errors().empty()) << r.ErrorText();
    EXPECT_TRUE(r.Warnings().empty()) << r.Warnings().front();
    return prepared;
}

TEST(GradientOutput, ColoursRunFromBeginToEndInEveryOutput) {
    Report r;
    const PreparedReport prepared = PrepareTitle(R"(
      <TfrxGradientView Name="Across" Left="0" Top="0" Width="200" Height="40" BeginColor="0" EndColor="16777215" Style="gsHorizontal"/>
      <TfrxGradientView Name="Down" Left="300" Top="0" Width="40" Height="200" BeginColor="255" EndColor="16711680" Style="gsVertical"/>
      <TfrxShapeView Name="Oval" Left="0" Top="100" Width="200" Height="100" Shape="skEllipse" Frame.Color="536870911"
        FillType="ftGradient" Fill.StartColor="0" Fill.EndColor="65280" Fill.GradientStyle="gsElliptic"/>
      <TfrxMemoView Name="Label" Left="400" Top="0" Width="200" Height="40" Text="Total"
        FillType="ftGradient" Fill.StartColor="16777215" Fill.EndColor="0" Fill.GradientStyle="gsHorizCenter"/>)", r);
    for (const auto& [output, picture] : FirstPageEverywhere(prepared)) {
        SCOPED_TRACE(output);
        const auto at = [&](double x, double y) { return picture->At(kMarginPx + x, kMarginPx + y); };
        // Across: black to white, getting lighter all the way.
        int previous = -1;
        for (double x = 4; x < 200; x += 24) {
            const int grey = Red(at(x, 20));
            EXPECT_GT(grey, previous) << "at x " << x;
            previous = grey;
        }
        EXPECT_LT(Red(at(3, 20)), 40);
        EXPECT_GT(Red(at(197, 20)), 215);
        EXPECT_NEAR(Red(at(100, 20)), 128, 30);
        // Down: red at the top, blue at the bottom.
        EXPECT_GT(Red(at(320, 4)), 200);
        EXPECT_LT(Blue(at(320, 4)), 55);
        EXPECT_GT(Blue(at(320, 196)), 200);
        EXPECT_LT(Red(at(320, 196)), 55);
        // Oval: green in the middle, dark at its rim, paper outside it.
        EXPECT_GT(Green(at(100, 150)), 200);
        EXPECT_LT(Red(at(100, 150)), 40);
        EXPECT_LT(Green(at(4, 150)), 60);
        EXPECT_EQ(at(3, 103), 0xFFFFFFu);
        // Label: white at both edges, dark in the middle, under its text.
        EXPECT_GT(Red(at(598, 30)), 215);
        EXPECT_GT(Red(at(402, 35)), 215);
        EXPECT_LT(Red(at(500, 30)), 60);
    }
    // The direct PDF fills many bands of colour, not one flat box.
    std::set<std::uint32_t> colours;
    for (const FilledRect& f : FilledRectangles(ExportPdf(prepared))) colours.insert(f.fill);
    EXPECT_GT(colours.size(), 100u);
}

// A memo and a shape with a gradient fill stretched to the bottom of a band
// that grew with a long text: the gradient covers the grown height, red at the
// top, blue at the bottom, both in the picture and in the objects; a page
// total printed after them still finds its text.
TEST(GradientOutput, FillStretchedToTheBandBottomCoversTheGrownHeight) {
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M" RowCount="1" Height="30" Width="718" Stretched="True">
      <TfrxMemoView Name="Long" Left="0" Width="100" Height="20" StretchMode="smActualHeight"
        Text="um texto longo que ocupa muitas linhas da faixa e faz a faixa crescer bem mais que os seus trinta pontos de altura"/>
      <TfrxMemoView Name="Fill" Left="200" Width="100" Height="20" StretchMode="smMaxHeight" Text="Cor"
        FillType="ftGradient" Fill.StartColor="255" Fill.EndColor="16711680" Fill.GradientStyle="gsVertical"/>
      <TfrxShapeView Name="Box" Left="350" Width="100" Height="20" StretchMode="smMaxHeight" Frame.Color="536870911"
        FillType="ftGradient" Fill.StartColor="255" Fill.EndColor="16711680" Fill.GradientStyle="gsVertical"/>
      <TfrxMemoView Name="Pages" Left="500" Width="100" Height="20" Text="[Page#] de [TotalPages#]"/>
      </TfrxMasterData></TfrxReportPage></TfrxReport>)");
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const PreparedBand& band = prepared.pages.at(0).bands.at(0);
    const double height = band.height;
    ASSERT_GT(height, 100);
    bool pagesFound = false;
    double gradientBottom[2] = {0, 0};
    for (const PageObject& o : band.objects) {
        if (const auto* t = std::get_if<TextObject>(&o)) pagesFound = pagesFound || t->text == "1 de 1";
        if (const auto* s = std::get_if<ShapeObject>(&o); s && s->fill != kNoColor) {
            double& bottom = gradientBottom[s->bounds.left < 300 ? 0 : 1];
            bottom = std::max(bottom, s->bounds.top + s->bounds.height - band.top);
        }
    }
    EXPECT_TRUE(pagesFound);
    const Pixels picture(ExportPng(prepared, 0));
    for (int view = 0; view < 2; ++view) {
        SCOPED_TRACE(view == 0 ? "memo" : "shape");
        EXPECT_NEAR(gradientBottom[view], height, 0.5);
        const double x = kMarginPx + (view == 0 ? 250 : 400);
        const std::uint32_t top = picture.At(x, band.top + 3), bottom = picture.At(x, band.top + height - 3),
                            middle = picture.At(x, band.top + height / 2);
        EXPECT_GT(Red(top), 200);
        EXPECT_LT(Blue(top), 60);
        EXPECT_GT(Blue(bottom), 200);
        EXPECT_LT(Red(bottom), 60);
        EXPECT_NEAR(Red(middle), 128, 40);
        EXPECT_EQ(picture.At(x, band.top + height + 4), 0xFFFFFFu);
    }
}

// Check boxes over two rows: the first row checks, the second does not.
TEST(CheckBoxOutput, MarksFollowExpressionFieldAndFlag) {
    MemoryDataSet data{{{"ATIVO", FieldType::Text}, {"PAGO", FieldType::Integer}}};
    data.AddRow({Value::Text("S"), Value::Integer(1)});
    data.AddRow({Value::Text("N"), Value::Integer(0)});
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M" Height="30" Width="718" DataSet="dbD" DataSetName="D">
      <TfrxCheckBoxView Name="Ativo" Left="0" Width="20" Height="20" Expression="&#60;D.&#34;ATIVO&#34;&#62; = 'S'"
        CheckStyle="csCross" CheckColor="255" Frame.Typ="15"/>
      <TfrxCheckBoxView Name="Pago" Left="40" Width="20" Height="20" DataSetName="D" DataField="PAGO"
        CheckStyle="csCheck" UncheckStyle="usMinus" CheckColor="255"/>
      <TfrxCheckBoxView Name="Fixo" Left="80" Width="20" Height="20" Checked="False" UncheckStyle="usCross" CheckColor="255"/>
      <TfrxCheckBoxView Name="Linha" Left="120" Width="20" Height="20" CheckStyle="csLineCross" CheckColor="255"/>
      </TfrxMasterData></TfrxReportPage></TfrxReport>)");
    r.AddDataSet("D", data);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    ASSERT_TRUE(r.Warnings().empty()) << r.Warnings().front();
    enum Mark { None, Cross, Tick, Minus };
    struct Case {
        double left;
        int row;
        Mark mark;
    } cases[] = {
        {0, 0, Cross}, {0, 1, None}, {40, 0, Tick}, {40, 1, Minus}, {80, 0, Cross}, {80, 1, Cross}, {120, 0, Cross}, {120, 1, Cross},
    };
    for (const auto& [output, picture] : FirstPageEverywhere(prepared)) {
        SCOPED_TRACE(output);
        for (const Case& c : cases) {
            SCOPED_TRACE("box at " + std::to_string(c.left) + ", row " + std::to_string(c.row));
            // The mark's square: 20 pixels, a fifth left free round a 12-pixel mark.
            const auto red = [&](double x, double y) {
                const std::uint32_t p = picture->At(kMarginPx + c.left + x, kMarginPx + 30 * c.row + y);
                return Red(p) > 180 && Green(p) < 120;
            };
            const bool centre = red(10, 10), corner = red(5.5, 5.5), tick = red(8.2, 14.6);
            switch (c.mark) {
            case None: EXPECT_FALSE(centre || corner || tick); break;
            case Cross: EXPECT_TRUE(centre && corner); break;
            case Tick: EXPECT_TRUE(tick && !corner); break;
            case Minus: EXPECT_TRUE(centre && !corner && !tick); break;
            }
        }
        // The framed box has its frame, in black, the others none.
        const auto darkest = [&](double x) {
            int least = 255;
            for (double dx = -1.5; dx <= 1.5; dx += 1) least = std::min(least, Red(picture->At(kMarginPx + x + dx, kMarginPx + 10)));
            return least;
        };
        EXPECT_LT(darkest(0), 100);
        EXPECT_EQ(darkest(40), 255);
    }
    // Grid exports: a checked box is an "X", an unchecked one an empty cell.
    const std::string csv = Export(prepared, ExportFormat::Csv);
    const std::string firstLine = csv.substr(0, csv.find('\n'));
    EXPECT_EQ(std::count(firstLine.begin(), firstLine.end(), 'X'), 3) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), 'X'), 4) << csv;
}

// The filled rectangles of the PDF of a title holding `views`; the prepared
// pages go to `prepared` when asked for.
std::vector<Rect> DrawnBars(const std::string& views, PreparedReport* prepared = nullptr) {
    Report r;
    PreparedReport pages = PrepareTitle(views, r);
    std::vector<Rect> bars;
    for (const FilledRect& f : FilledRectangles(ExportPdf(pages))) bars.push_back(f.bounds);
    for (Rect& b : bars) {
        // Upright, whatever the sign the PDF's rectangle carries.
        if (b.width < 0) b = {b.left + b.width, b.top, -b.width, b.height};
        if (b.height < 0) b = {b.left, b.top + b.height, b.width, -b.height};
    }
    if (prepared) *prepared = std::move(pages);
    return bars;
}

std::vector<Rect> Bars(const std::string& attributes) {
    return DrawnBars(R"(<TfrxBarCodeView Name="C" Left="100" Top="10" Width="60" Height="280" BarType="bcCode128" Text="ABC" )" +
                     attributes + "/>");
}

// The bars' thicknesses in reading order: along the reading direction of a
// turned symbol, the start code first.
std::vector<long> Thicknesses(std::vector<Rect> bars, int turns) {
    std::sort(bars.begin(), bars.end(), [&](const Rect& a, const Rect& b) {
        switch (turns) {
        case 1: return a.top > b.top;
        case 2: return a.left > b.left;
        case 3: return a.top < b.top;
        default: return a.left < b.left;
        }
    });
    std::vector<long> out;
    double module = 1e9;
    for (const Rect& b : bars) module = std::min(module, turns % 2 ? b.height : b.width);
    for (const Rect& b : bars) out.push_back(std::lround((turns % 2 ? b.height : b.width) / module));
    return out;
}

TEST(BarcodeOutput, TurnedSymbolsReadTheSameInTheirDirection) {
    const std::vector<long> upright = Thicknesses(Bars(""), 0);
    ASSERT_EQ(upright.size(), 5u * 3 + 4);
    for (int turns = 1; turns < 4; ++turns) {
        SCOPED_TRACE(turns * 90);
        const std::vector<Rect> bars = Bars("Rotation=\"" + std::to_string(turns * 90) + "\"");
        EXPECT_EQ(Thicknesses(bars, turns), upright);
        for (const Rect& b : bars) {
            // Inside the view's box: 60 wide, 280 high from (100, 10).
            EXPECT_GE(b.left, kMarginPx + 100 - 0.01);
            EXPECT_LE(b.left + b.width, kMarginPx + 160 + 0.01);
            EXPECT_GE(b.top, kMarginPx + 10 - 0.01);
            EXPECT_LE(b.top + b.height, kMarginPx + 290 + 0.01);
            if (turns % 2) {
                EXPECT_GT(b.width, b.height);
            }
        }
    }
}

TEST(BarcodeOutput, ZoomSetsTheModuleWidth) {
    // Code 128 "ABC": 68 modules from the start to the end of the stop.
    for (double zoom : {1.0, 2.0, 3.5}) {
        SCOPED_TRACE(zoom);
        std::vector<Rect> bars = Bars("Zoom=\"" + std::to_string(zoom) + "\" Width=\"600\"");
        ASSERT_FALSE(bars.empty());
        double left = 1e9, right = -1e9;
        for (const Rect& b : bars) {
            left = std::min(left, b.left);
            right = std::max(right, b.left + b.width);
        }
        EXPECT_NEAR(left, kMarginPx + 100, 0.01);
        EXPECT_NEAR(right - left, 68 * zoom, 0.01);
    }
}

// Two-dimensional symbols at their own size: modules of the pixel size
// times the zoom, square (a PDF417 row three modules high), from the view's
// top-left corner; a symbol taller than its view makes its band grow.
TEST(BarcodeOutput, ZoomScalesTheModulesOfTwoDimensionalSymbols) {
    struct Case {
        const char* barType;
        const char* value;
        double rowModules;
    } cases[] = {{"bcCodeQR", "ABC", 1}, {"bcCodeDataMatrix", "2024-0001", 1}, {"bcCodePDF417", "Processo 2024/0001", 3}};
    for (const Case& c : cases) {
        double unzoomedWidth = 0;
        for (const auto& [pixelSize, zoom] : {std::pair{"", 1.0}, std::pair{"", 2.5}, std::pair{"2", 4.0}}) {
            SCOPED_TRACE(std::string(c.barType) + " zoom " + std::to_string(zoom) + " pixel size " + pixelSize);
            const std::string size = *pixelSize ? std::string(" BarProperties.PixelSize=\"") + pixelSize + "\"" : "";
            PreparedReport prepared;
            const std::vector<Rect> bars =
                DrawnBars(std::string(R"(<TfrxBarcode2DView Name="C" Left="100" Top="10" Width="50" Height="50" BarType=")") +
                              c.barType + "\" Text=\"" + c.value + "\" Zoom=\"" + std::to_string(zoom) + "\"" + size + "/>",
                          &prepared);
            ASSERT_FALSE(bars.empty());
            const double module = (*pixelSize ? 2 : 4) * zoom;
            double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9, thinnest = 1e9, lowest = 1e9;
            for (const Rect& b : bars) {
                left = std::min(left, b.left);
                top = std::min(top, b.top);
                right = std::max(right, b.left + b.width);
                bottom = std::max(bottom, b.top + b.height);
                thinnest = std::min(thinnest, b.width);
                lowest = std::min(lowest, b.height);
            }
            EXPECT_NEAR(left, kMarginPx + 100, 0.01);
            EXPECT_NEAR(top, kMarginPx + 10, 0.01);
            EXPECT_NEAR(thinnest, module, 0.01);
            EXPECT_NEAR(lowest, module * c.rowModules, 0.01);
            // A whole number of modules across, the same number at every zoom.
            const double modulesAcross = (right - left) / module;
            EXPECT_NEAR(modulesAcross, std::round(modulesAcross), 0.01);
            if (unzoomedWidth == 0) {
                unzoomedWidth = right - left;
            } else {
                EXPECT_NEAR((right - left) / unzoomedWidth, module / 4, 0.01);
            }
            if (std::string(c.barType) == "bcCodeQR") {
                EXPECT_NEAR(modulesAcross, 21, 0.01);
            }
            // The title band (300 high) grows to hold a taller symbol.
            const double bandHeight = prepared.pages.at(0).bands.at(0).height;
            EXPECT_GE(bandHeight + 0.01, std::max(300.0, bottom - kMarginPx));
        }
    }
}

TEST(PageViewsOutput, PrintedOnEveryPageUnderAndOverTheBands) {
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P">
      <TfrxShapeView Name="Fundo" Left="0" Top="0" Width="718" Height="1000" Fill.BackColor="15790320"/>
      <TfrxMasterData Name="M" Height="400" Width="718" RowCount="6" Fill.BackColor="16777215">
        <TfrxMemoView Name="Linha" Width="200" Height="20" Text="[Line]"/>
      </TfrxMasterData>
      <TfrxMemoView Name="Carimbo" Left="500" Top="450" Width="200" Height="20" Text="CONFIDENCIAL [Page#]"/>
      </TfrxReportPage></TfrxReport>)");
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    ASSERT_EQ(prepared.pages.size(), 3u);
    for (std::size_t i = 0; i < prepared.pages.size(); ++i) {
        const std::vector<PreparedBand>& bands = prepared.pages[i].bands;
        ASSERT_GE(bands.size(), 3u);
        // The shape before the bands is drawn first, the memo after them last.
        ASSERT_EQ(bands.front().objects.size(), 1u);
        const auto& shape = std::get<ShapeObject>(bands.front().objects[0]);
        EXPECT_NEAR(shape.bounds.top, kMarginPx, 0.01);
        const auto& stamp = std::get<TextObject>(bands.back().objects.at(0));
        EXPECT_EQ(stamp.text, "CONFIDENCIAL " + std::to_string(i + 1));
        EXPECT_NEAR(stamp.bounds.left, kMarginPx + 500, 0.01);
        EXPECT_NEAR(stamp.bounds.top, kMarginPx + 450, 0.01);
    }
    // Drawn: the stamp over the white data band, the grey under it only where no band is.
    const Pixels page(ExportPng(prepared, 0));
    EXPECT_EQ(page.At(kMarginPx + 300, kMarginPx + 200), 0xFFFFFFu);
    EXPECT_EQ(page.At(kMarginPx + 300, kMarginPx + 900), 0xF0F0F0u);
    bool inked = false;
    for (double x = 502; x < 600 && !inked; x += 0.5)
        for (double y = 452; y < 468 && !inked; y += 1) inked = Red(page.At(kMarginPx + x, kMarginPx + y)) < 100;
    EXPECT_TRUE(inked);
}

}  // namespace
}  // namespace report
