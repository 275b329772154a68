// Barcodes read back from their PDF: the bars are filled rectangles of the
// page's content, and their widths decode to the value printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/report/Report.h"
#include "PdfReadBack.h"

namespace report {
namespace {

using testing_support::FilledRect;
using testing_support::FilledRectangles;

std::vector<Rect> BarsOfPdf(const std::string& barType, const std::string& value) {
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="120" Width="718">
      <TfrxBarCodeView Name="Boleto" Left="20" Top="10" Width="600" Height="60" BarType=")" + barType +
                  R"(" Text=")" + value + R"("/></TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    const PreparedReport prepared = r.Prepare();
    EXPECT_TRUE(r.Errors().empty()) << r.ErrorText();
    EXPECT_TRUE(r.Warnings().empty());
    std::vector<Rect> bars;
    for (const FilledRect& f : FilledRectangles(Export(prepared, ExportFormat::Pdf))) bars.push_back(f.bounds);
    std::sort(bars.begin(), bars.end(), [](const Rect& a, const Rect& b) { return a.left < b.left; });
    return bars;
}

// Interleaved 2 of 5: after the start (two narrow bars), each pair of digits
// is five bars (the first digit) interleaved with five spaces (the second);
// two of each five are wide. The stop is a wide and a narrow bar.
std::string DecodeInterleaved2of5(const std::vector<Rect>& bars) {
    if (bars.size() < 4 || (bars.size() - 4) % 5 != 0) return "bad bar count " + std::to_string(bars.size());
    double narrow = 1e9;
    for (const Rect& b : bars) narrow = std::min(narrow, std::fabs(b.width));
    const auto wide = [&](double width) { return width > narrow * 1.5; };
    static const char* kPatterns[] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw", "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    const auto digit = [&](const std::string& pattern) -> char {
        for (int d = 0; d < 10; ++d)
            if (pattern == kPatterns[d]) return static_cast<char>('0' + d);
        return '?';
    };
    std::string out;
    for (std::size_t first = 2; first + 5 <= bars.size() - 2; first += 5) {
        std::string barPattern, spacePattern;
        for (std::size_t i = first; i < first + 5; ++i) {
            barPattern += wide(std::fabs(bars[i].width)) ? 'w' : 'n';
            const double space = bars[i + 1].left - (bars[i].left + std::fabs(bars[i].width));
            spacePattern += wide(space) ? 'w' : 'n';
        }
        out += digit(barPattern);
        out += digit(spacePattern);
    }
    return out;
}

TEST(BarcodePdf, BankSlipInterleaved2of5DecodesToItsValue) {
    const std::string slip = "34191790010104351004791020150008291070026000";
    const std::vector<Rect> bars = BarsOfPdf("bcCode_2_5_interleaved", slip);
    EXPECT_EQ(bars.size(), 2 + slip.size() / 2 * 5 + 2);
    EXPECT_EQ(DecodeInterleaved2of5(bars), slip);
    // An odd count of digits is led by a zero, as the slips' readers expect.
    EXPECT_EQ(DecodeInterleaved2of5(BarsOfPdf("bcCode_2_5_interleaved", "12345")), "012345");
}

TEST(BarcodePdf, Code128HasThreeBarsASymbolAndSpansItsModules) {
    // Start B, A, B, C, the check symbol (three bars each, eleven modules)
    // and the stop (four bars, thirteen modules).
    const std::vector<Rect> bars = BarsOfPdf("bcCode128", "ABC");
    ASSERT_EQ(bars.size(), 5u * 3 + 4);
    double module = 1e9;
    for (const Rect& b : bars) module = std::min(module, std::fabs(b.width));
    const double span = bars.back().left + std::fabs(bars.back().width) - bars.front().left;
    EXPECT_NEAR(span / module, 5 * 11 + 13, 0.01);
}

}  // namespace
}  // namespace report
