// A bar chart read back from its PDF: the bars as filled rectangles of the
// content stream, the values and labels as the document's own text.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "PdfReadBack.h"

namespace report {
namespace {

using testing_support::FilledRect;
using testing_support::FilledRectangles;
using testing_support::PdfWord;

constexpr double kPixelsPerPoint = 96.0 / 72.0;

TEST(ChartPdf, BarsAndValuesReadBackEqualTheData) {
    struct Row {
        const char* category;
        std::int64_t value;
    } rows[] = {{"Obras", 40}, {"Saúde", 10}, {"Educação", 25}, {"Cultura", 0}, {"Esportes", -15}, {"Turismo", 33}};
    MemoryDataSet data{{{"NOME", FieldType::Text}, {"TOTAL", FieldType::Integer}}};
    for (const Row& row : rows) data.AddRow({Value::Text(row.category), Value::Integer(row.value)});
    Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="320" Width="718">
      <TfrxChartView Name="Grafico" Left="20" Width="640" Height="320" Corvexa.Chart.Legend="False">
        <TfrxSeriesItem DataSetName="D" XSource="D.&#34;NOME&#34;" YSource="D.&#34;TOTAL&#34;"/>
      </TfrxChartView></TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    r.AddDataSet("D", data);
    const PreparedReport prepared = r.Prepare();
    ASSERT_TRUE(r.Errors().empty()) << r.ErrorText();
    const std::string pdf = Export(prepared, ExportFormat::Pdf);

    // The zero bar has no area and is not drawn; the others are, in order.
    std::vector<FilledRect> bars = FilledRectangles(pdf);
    ASSERT_EQ(bars.size(), 5u);
    std::vector<double> heights;
    for (const FilledRect& bar : bars) heights.push_back(bar.bounds.height);
    const double perUnit = heights[0] / 40;
    std::size_t drawn = 0;
    for (const Row& row : rows) {
        if (row.value == 0) continue;
        SCOPED_TRACE(row.category);
        const FilledRect& bar = bars[drawn++];
        EXPECT_NEAR(bar.bounds.height, std::fabs(static_cast<double>(row.value)) * perUnit, 0.02);
        if (drawn > 1) {
            EXPECT_NE(bar.fill, bars[drawn - 2].fill);
        }
    }
    // The negative bar hangs from the zero line the others stand on.
    EXPECT_NEAR(bars[3].bounds.top, bars[0].bounds.top + bars[0].bounds.height, 0.02);

    // Values and labels are text, each centred on its bar (the zero bar's
    // place is halfway between its neighbours).
    const std::vector<PdfWord> words = testing_support::PdfWords(pdf, kPixelsPerPoint);
    const auto nearest = [&](const std::string& text, double centre) {
        const PdfWord* best = nullptr;
        for (const PdfWord& w : words)
            if (w.text == text && (!best || std::fabs((w.left + w.right) / 2 - centre) <
                                                std::fabs((best->left + best->right) / 2 - centre)))
                best = &w;
        return best;
    };
    const auto centreOf = [](const Rect& b) { return b.left + b.width / 2; };
    drawn = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.category);
        const double centre = row.value == 0 ? (centreOf(bars[drawn - 1].bounds) + centreOf(bars[drawn].bounds)) / 2
                                             : centreOf(bars[drawn].bounds);
        const PdfWord* value = nearest(std::to_string(row.value), centre);
        const PdfWord* label = nearest(row.category, centre);
        ASSERT_NE(value, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_NEAR((value->left + value->right) / 2, centre, 1.5);
        EXPECT_NEAR((label->left + label->right) / 2, centre, 1.5);
        if (row.value == 0) continue;
        const Rect& bar = bars[drawn++].bounds;
        if (row.value > 0) {
            EXPECT_LE(value->bottom, bar.top + 1);
        } else {
            EXPECT_GE(value->top, bar.top + bar.height - 1);
        }
    }
}

}  // namespace
}  // namespace report
