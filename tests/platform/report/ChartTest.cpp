// Bar charts: the value axis, figures, and charts laid out from small datasets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "platform/report/Chart.h"
#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"

namespace report {
namespace {

// Layout pixels per millimetre at 96 to the inch, so the 10 mm margin used below is 37.8 px.
constexpr double kMm = 96 / 25.4;
// As a double this rounds up to 2^63, one more than the integer, while the minimum below converts
// exactly; the two therefore have the same magnitude on the axis.
constexpr double kInt64Max = static_cast<double>(std::numeric_limits<std::int64_t>::max());
constexpr double kInt64Min = static_cast<double>(std::numeric_limits<std::int64_t>::min());

// Each row gives a range, the number of steps allowed and the axis expected from it. The ends are
// whole multiples of the step and zero lies between them. The infinite and the 1e308 rows are the
// exceptions to covering the values: they expect a finite axis that stops short of the input.
TEST(ChartAxis, RoundStepsCoverTheValuesAndZero) {
    struct Case {
        double min, max;
        // Counts the intervals, not the figures: 0 to 7 by 1 is 7 steps but 8 figures.
        int maxSteps;
        // Zero or less leaves the choice to the function. Otherwise the step is kept when it fits
        // and multiplied when it does not: 3 over 0 to 1000 would need 334 steps, so 3 × 50 = 150
        // is taken, which reaches 1050 in 7 steps.
        double fixedStep;
        AxisScale expected;
    } cases[] = {
        {0, 40, 10, 0, {0, 40, 5}},
        {0, 7, 10, 0, {0, 7, 1}},
        {3, 95, 5, 0, {0, 100, 20}},           // zero is always on the axis
        {-30, 50, 8, 0, {-30, 50, 10}},
        {-5, -1, 5, 0, {-5, 0, 1}},
        {0, 0, 5, 0, {0, 1, 1}},               // nothing but zeros: still an axis
        {0, 0.37, 5, 0, {0, 0.4, 0.1}},
        {0, 101, 10, 0, {0, 120, 20}},         // 11 steps of 10 would be one too many
        {0, kInt64Max, 10, 0, {0, 1e19, 1e18}},
        {kInt64Min, kInt64Max, 10, 0, {-1e19, 1e19, 2e18}},
        {0, std::numeric_limits<double>::infinity(), 5, 0, {0, 1, 1}},
        {-1e308, 1e308, 10, 0, {-1e307, 1e307, 2e306}},  // the widest doubles: a finite axis still
        // The author's step, or its smallest round multiple that fits.
        {0, 40, 10, 7, {0, 42, 7}},
        {0, 1000, 10, 1, {0, 1000, 100}},
        {0, 1000, 10, 3, {0, 1050, 150}},
        {-20, 20, 10, 10, {-20, 20, 10}},
        {0, 40, 10, -5, {0, 40, 5}},           // a negative step is no step
        {0, 40, 10, 1e-300, {0, 40, 5}},       // nor one that cannot be counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " in " << c.maxSteps << " step " << c.fixedStep);
        const AxisScale s = ChooseAxisScale(c.min, c.max, c.maxSteps, c.fixedStep);
        // The tolerance follows the expected step, so one check serves steps of 0.1 and of 2e306.
        // A fixed 1e-9 would mean exact equality near 1e19, where neighbouring doubles are 2048
        // apart.
        EXPECT_NEAR(s.low, c.expected.low, std::fabs(c.expected.step) * 1e-9);
        EXPECT_NEAR(s.high, c.expected.high, std::fabs(c.expected.step) * 1e-9);
        EXPECT_NEAR(s.step, c.expected.step, std::fabs(c.expected.step) * 1e-9);
        EXPECT_LE(s.Steps(), c.maxSteps);
    }
}

// The figure depends on the step as well as on the value: 1e-12 on an axis of step 0.1 is rounding
// residue and must print as a plain 0. Thousands take a point and decimals a comma; 25000 is
// written out, while the rows from a million up are shortened with a unit, and 2e6 reads "2 mi"
// without a trailing ",0".
TEST(ChartAxis, FiguresAreShortAndExact) {
    struct Case {
        double value, step;
        const char* expected;
    } cases[] = {
        {0, 5, "0"},
        {1e-12, 0.1, "0"},
        {35, 5, "35"},
        {-30, 10, "-30"},
        {25000, 5000, "25.000"},
        {0.25, 0.05, "0,25"},
        {0.3, 0.1, "0,3"},
        {1.5e6, 5e5, "1,5 mi"},
        {2e6, 5e5, "2 mi"},
        {2.5e9, 5e8, "2,5 bi"},
        {4e18, 2e18, "4 quint"},
        {-1e19, 2e18, "-10 quint"},
        {1e12, 1e12, "1 tri"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatAxisValue(c.value, c.step), c.expected) << c.value;
}

// One chart of `width` x `height` pixels in a report title, over a dataset
// "T" of category NOME and value TOTAL.
struct ChartRun {
    // The full result; the three lists below are copies of what its first band holds, sorted by
    // type and still in drawing order.
    PreparedReport prepared;
    std::vector<std::string> warnings;
    // Where the chart is expected to be, worked out from margin and size rather than read from the
    // output, so the checks against it are independent of the layout code.
    Rect chart;
    // Holds unfilled shapes too; Filled picks out the bars and the legend's swatches.
    std::vector<ShapeObject> shapes;
    std::vector<TextObject> texts;
    std::vector<LineObject> lines;
};

// Builds a one-chart layout, prepares it and sorts the resulting objects by type. `attributes` is
// pasted as it stands into the chart's tag, so it must be well-formed XML; an empty `series` binds
// the chart to NOME and TOTAL of dataset "T". The landscape paper leaves 277 mm, about 1047 px,
// between 10 mm margins, enough for the widest chart of 1000 px used here.
ChartRun RunChart(const std::vector<std::pair<std::string, Value>>& rows, const std::string& attributes,
                  double width = 600, double height = 300, const std::string& series = "") {
    MemoryDataSet data{{{"NOME", FieldType::Text}, {"TOTAL", FieldType::Integer}}};
    for (const auto& [name, value] : rows) data.AddRow({Value::Text(name), value});
    Report r;
    // The band is as high as the chart and the chart has no Left or Top, so the chart starts at
    // the band's own corner.
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="297" PaperHeight="210"><TfrxReportTitle Name="Title" Height=")" +
                  std::to_string(height) + R"(" Width="1000"><TfrxChartView Name="Grafico" Width=")" + std::to_string(width) +
                  R"(" Height=")" + std::to_string(height) + "\" " + attributes + ">" +
                  (series.empty() ? R"(<TfrxSeriesItem DataSetName="T" XSource="T.&#34;NOME&#34;" YSource="T.&#34;TOTAL&#34;"/>)"
                                  : series) +
                  "</TfrxChartView></TfrxReportTitle></TfrxReportPage></TfrxReport>");
    r.AddDataSet("T", data);
    ChartRun run;
    run.prepared = r.Prepare();
    // EXPECT rather than ASSERT, because a googletest ASSERT needs a function returning void.
    EXPECT_TRUE(r.Errors().empty()) << r.ErrorText();
    run.warnings = r.Warnings();
    // Relies on margins of 10 mm, which the layout above does not set itself; a different default
    // would fail the inside-the-box checks.
    run.chart = {10 * kMm, 10 * kMm, width, height};
    // Keeps the indexing below valid. The lists then stay empty, and the callers' checks on counts
    // report the failure.
    if (run.prepared.pages.empty() || run.prepared.pages[0].bands.empty()) return run;
    for (const PageObject& o : run.prepared.pages[0].bands[0].objects) {
        // get_if gives null for the other types of the variant, so an object lands in at most one
        // list and other kinds are left out.
        if (auto* s = std::get_if<ShapeObject>(&o)) run.shapes.push_back(*s);
        if (auto* t = std::get_if<TextObject>(&o)) run.texts.push_back(*t);
        if (auto* l = std::get_if<LineObject>(&o)) run.lines.push_back(*l);
    }
    return run;
}

// Keeps the drawing order, which is what lets the tests pair bar i with row i. A bar of value zero
// still counts, with no height; with the legend on, its swatches follow the bars.
std::vector<ShapeObject> Filled(const ChartRun& run) {
    std::vector<ShapeObject> out;
    for (const ShapeObject& s : run.shapes)
        if (s.fill != kNoColor) out.push_back(s);
    return out;
}

// The first exact match, or null. The pointer goes into run.texts, so the run must outlive it;
// where the same digits may also be an axis figure, ValueOver is the one to use.
const TextObject* TextSaying(const ChartRun& run, const std::string& text) {
    for (const TextObject& t : run.texts)
        if (t.text == text) return &t;
    return nullptr;
}

// The value printed over `bar` (axis figures with the same digits stand left of the bars).
const TextObject* ValueOver(const ChartRun& run, const Rect& bar, const std::string& text) {
    // Same text and same horizontal centre as the bar; the height is not looked at, so callers
    // check for themselves whether the text is above or below.
    for (const TextObject& t : run.texts)
        if (t.text == text && std::fabs(t.bounds.left + t.bounds.width / 2 - (bar.left + bar.width / 2)) < 1e-6)
            return &t;
    return nullptr;
}

// Sizes below zero are refused explicitly, since the edge tests alone would pass them: left 50 and
// width -20 in a box from 0 to 100 has both edges inside. NaN and infinite values fail as well,
// while zero width or height is accepted, which flat bars and straight lines need.
bool Inside(const Rect& inner, const Rect& outer) {
    constexpr double e = 1e-6;
    return std::isfinite(inner.left) && std::isfinite(inner.top) && std::isfinite(inner.width) &&
           std::isfinite(inner.height) && inner.width >= 0 && inner.height >= 0 && inner.left >= outer.left - e &&
           inner.top >= outer.top - e && inner.left + inner.width <= outer.left + outer.width + e &&
           inner.top + inner.height <= outer.top + outer.height + e;
}

// Boxes that merely touch do not overlap: one ending at 10 and one starting at 10 fail the strict
// comparison, and the small margin absorbs rounding.
bool Overlap(const Rect& a, const Rect& b) {
    constexpr double e = 1e-6;
    return a.left + a.width > b.left + e && b.left + b.width > a.left + e && a.top + a.height > b.top + e &&
           b.top + b.height > a.top + e;
}

// Everything of the chart inside its box, no two texts over each other,
// bars from the zero line in proportion to their values.
void ExpectSoundChart(const ChartRun& run, const std::vector<double>& values) {
    for (const ShapeObject& s : run.shapes) EXPECT_TRUE(Inside(s.bounds, run.chart));
    for (const TextObject& t : run.texts) EXPECT_TRUE(Inside(t.bounds, run.chart)) << t.text;
    // A line's two ends may come in either order, so it is turned into a box with its smaller
    // coordinates first and sizes that are not negative.
    for (const LineObject& l : run.lines)
        EXPECT_TRUE(Inside({std::min(l.x1, l.x2), std::min(l.y1, l.y2), std::fabs(l.x2 - l.x1), std::fabs(l.y2 - l.y1)},
                           run.chart));
    // Compares each pair of texts once; the work grows with the square of their number, so it
    // leans on the chart thinning its texts when there are many bars.
    for (std::size_t i = 0; i < run.texts.size(); ++i)
        for (std::size_t j = i + 1; j < run.texts.size(); ++j)
            EXPECT_FALSE(Overlap(run.texts[i].bounds, run.texts[j].bounds))
                << run.texts[i].text << " / " << run.texts[j].text;
    const std::vector<ShapeObject> bars = Filled(run);
    // One filled shape per value, zeros included. Swatches would be counted too, so callers turn
    // the legend off.
    ASSERT_EQ(bars.size(), values.size());
    // The zero line: the darker horizontal line across the plot.
    double zero = NAN;
    // Found by its colour and by being level; a new axis colour in the chart must be followed
    // here.
    for (const LineObject& l : run.lines)
        if (l.y1 == l.y2 && l.color == 0x404040) zero = l.y1;
    // Still NaN when no such line was drawn.
    ASSERT_TRUE(std::isfinite(zero));
    // Zero means not known yet. The first value other than zero sets the scale and the remaining
    // bars must agree with it; if the values are all zero it stays 0 and each bar must be flat.
    double pixelsPerUnit = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Rect& b = bars[i].bounds;
        // Vertical positions grow downwards: a negative bar has its top on the zero line, the
        // others their bottom.
        EXPECT_NEAR(values[i] < 0 ? b.top : b.top + b.height, zero, 1e-6) << i;
        if (values[i] != 0 && pixelsPerUnit == 0) pixelsPerUnit = b.height / std::fabs(values[i]);
        EXPECT_NEAR(b.height, std::fabs(values[i]) * pixelsPerUnit, 1e-6 * std::max(1.0, b.height)) << i;
        if (i > 0) {
            EXPECT_GT(b.left, bars[i - 1].bounds.left) << "bars in the dataset's order";
        }
    }
}

// Charts with no height to show, with both signs and with the extremes of 64 bits, where the sum
// of the two magnitudes no longer fits an integer.
TEST(ChartLayout, ZeroNegativeAndSixtyFourBitValues) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> values;
        // Some of the figures expected on the axis, not the complete list.
        std::vector<std::string> axisFigures;
    } cases[] = {
        {"zeros", {0, 0, 0}, {"0", "1"}},
        {"negative", {-30, 50, 0, 20}, {"-30", "0", "50"}},
        {"64-bit", {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 1},
         {"-10 quint", "0", "10 quint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, Value>> rows;
        std::vector<double> values;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            rows.emplace_back("Categoria " + std::to_string(i), Value::Integer(c.values[i]));
            // The doubles serve the geometry alone. The printed text is compared with the integer,
            // because 9223372036854775807 would become ...808 on its way through a double.
            values.push_back(static_cast<double>(c.values[i]));
        }
        const ChartRun run = RunChart(rows, R"(Corvexa.Chart.Legend="False")");
        EXPECT_TRUE(run.warnings.empty());
        ExpectSoundChart(run, values);
        const std::vector<ShapeObject> bars = Filled(run);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // Each value printed whole, above its bar (under it when negative).
            const Rect& bar = bars[i].bounds;
            // Looked up by position, since "0" is an axis figure as well as a value in the first
            // two cases.
            const TextObject* value = ValueOver(run, bar, std::to_string(c.values[i]));
            ASSERT_NE(value, nullptr) << c.values[i];
            // The text box touches the bar's end without a gap; a zero takes the second branch and
            // sits on the zero line.
            if (c.values[i] < 0) {
                EXPECT_NEAR(value->bounds.top, bar.top + bar.height, 1e-6);
            } else {
                EXPECT_NEAR(value->bounds.top + value->bounds.height, bar.top, 1e-6);
            }
            EXPECT_NE(TextSaying(run, "Categoria " + std::to_string(i)), nullptr);
        }
        for (const std::string& figure : c.axisFigures) EXPECT_NE(TextSaying(run, figure), nullptr) << figure;
    }
}

// Fourteen bars are two more than the palette's twelve colours, so the repetition shows within one
// chart.
TEST(ChartLayout, BarsTakeTheirShareOfTheSlotInPaletteColours) {
    std::vector<std::pair<std::string, Value>> rows;
    for (int i = 0; i < 14; ++i) rows.emplace_back("C" + std::to_string(i), Value::Integer(i + 1));
    const ChartRun run = RunChart(rows, R"(Corvexa.Chart.Legend="False")");
    const std::vector<ShapeObject> bars = Filled(run);
    ASSERT_EQ(bars.size(), 14u);
    // From one bar's left edge to the next is one slot, whatever the gaps; a slot of 40 px would
    // hold a bar of 34.
    const double slot = bars[1].bounds.left - bars[0].bounds.left;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_NEAR(bars[i].bounds.width, 0.85 * slot, 1e-6);
        if (i > 0) {
            EXPECT_NE(bars[i].fill, bars[i - 1].fill);
        }
    }
    // A fixed palette: the colours come round again, the same for every chart.
    EXPECT_EQ(bars[0].fill, bars[12].fill);
    // A chart of another size over the same rows: the colour depends on the bar's place, not on
    // the dimensions.
    EXPECT_EQ(Filled(RunChart(rows, R"(Corvexa.Chart.Legend="False")", 300, 200))[5].fill, bars[5].fill);
}

TEST(ChartLayout, TheAuthorsAxisStep) {
    const ChartRun run = RunChart({{"A", Value::Integer(40)}, {"B", Value::Integer(12)}},
                                  R"(Corvexa.Chart.Legend="False" Corvexa.Chart.AxisStep="7")");
    // Forty is not a multiple of 7, so the axis goes on to 42, which takes six steps.
    for (const char* figure : {"0", "7", "14", "21", "28", "35", "42"}) EXPECT_NE(TextSaying(run, figure), nullptr) << figure;
    // 5 would be a figure if the author's step were ignored, as 0 to 40 divides into eights of 5.
    EXPECT_EQ(TextSaying(run, "5"), nullptr);
    ExpectSoundChart(run, {40, 12});
}

TEST(ChartLayout, ThousandsOfCategoriesDrawEveryBarAndThinTheLabels) {
    std::vector<std::pair<std::string, Value>> rows;
    std::vector<double> values;
    for (int i = 0; i < 5000; ++i) {
        // Values run from 0 to 96 and start again, so zero bars occur throughout the chart; at
        // 1000 px a bar has less than 0.2 px.
        rows.emplace_back("Bairro " + std::to_string(i), Value::Integer(i % 97));
        values.push_back(i % 97);
    }
    for (const char* rotation : {"0", "90"}) {
        SCOPED_TRACE(rotation);
        const ChartRun run = RunChart(rows, std::string(R"(Corvexa.Chart.Legend="False" Corvexa.Chart.LabelRotation=")") +
                                                rotation + "\"", 1000, 400);
        EXPECT_TRUE(run.warnings.empty());
        ExpectSoundChart(run, values);
        // Labels of every k-th bar, under their own bar.
        const std::vector<ShapeObject> bars = Filled(run);
        std::vector<int> labelled;
        for (const TextObject& t : run.texts)
            if (t.text.rfind("Bairro ", 0) == 0) {
                // The row number follows the seven characters of "Bairro " and leads back to the
                // bar the label belongs to.
                const int index = std::stoi(t.text.substr(7));
                labelled.push_back(index);
                const Rect& bar = bars[static_cast<std::size_t>(index)].bounds;
                // The label's box must reach past its bar on both sides, which ties the text to
                // that bar and not to a neighbour.
                EXPECT_LE(t.bounds.left, bar.left);
                EXPECT_GE(t.bounds.left + t.bounds.width, bar.left + bar.width);
            }
        // Also guarantees the two entries from which the distance is taken below.
        ASSERT_GE(labelled.size(), 5u);
        EXPECT_LT(labelled.size(), 1000u);
        // The distance between the first two labels must hold for the whole row, starting from bar
        // 0: with 200 the labels are 0, 200, 400 and so on.
        const int every = labelled[1] - labelled[0];
        for (std::size_t i = 0; i < labelled.size(); ++i) EXPECT_EQ(labelled[i], static_cast<int>(i) * every);
    }
}

TEST(ChartLayout, TurnedLabelsStayInsideTheChart) {
    std::vector<std::pair<std::string, Value>> rows;
    std::vector<double> values;
    for (int i = 0; i < 12; ++i) {
        // The number is at the end, where the shortening cuts, so the labels are counted below
        // instead of being looked up by name.
        rows.emplace_back("Secretaria Municipal de Desenvolvimento Urbano e Obras Públicas " + std::to_string(i),
                          Value::Integer(10 * i));
        values.push_back(10 * i);
    }
    const ChartRun run = RunChart(rows, R"(Corvexa.Chart.Legend="False" Corvexa.Chart.LabelRotation="90")", 500, 250);
    ExpectSoundChart(run, values);
    int turned = 0;
    for (const TextObject& t : run.texts)
        if (t.rotation == 90) {
            ++turned;
            // Shortened to fit: the end of a long name gives way to an ellipsis.
            EXPECT_NE(t.text.find("\xE2\x80\xA6"), std::string::npos) << t.text;
            // Turned by 90 degrees, the text's length runs along the height of its box; it may
            // take 40 % of the chart, here 100 px of 250.
            EXPECT_LE(t.bounds.height, 250 * 0.4 + 1e-6);
        }
    // Without the count the loop would also pass if no label had been turned.
    EXPECT_EQ(turned, 12);
}

TEST(ChartLayout, TheLegendListsWhatFitsAndCountsTheRest) {
    std::vector<std::pair<std::string, Value>> rows;
    for (int i = 0; i < 40; ++i) rows.emplace_back("Canal " + std::to_string(i), Value::Integer(i));
    const ChartRun run = RunChart(rows, "", 600, 200);
    int named = 0;
    // Category labels under the bars carry the same names; the left alignment tells the legend's
    // entries from them.
    for (const TextObject& t : run.texts)
        if (t.text.rfind("Canal ", 0) == 0 && t.hAlign == HAlign::Left) ++named;
    // Both bounds matter: the entry counting the rest exists only if some names were left out.
    // With 12 named it would read "… +28".
    ASSERT_GT(named, 5);
    ASSERT_LT(named, 40);
    EXPECT_NE(TextSaying(run, "\xE2\x80\xA6 +" + std::to_string(40 - named)), nullptr);
    // One swatch per named entry next to the bars, in the bars' colours.
    const std::vector<ShapeObject> filled = Filled(run);
    ASSERT_EQ(filled.size(), 40u + static_cast<std::size_t>(named));
    // The swatches come after the 40 bars in drawing order, so entry i is shape 40 + i. The entry
    // for the rest has no swatch.
    for (int i = 0; i < named; ++i) EXPECT_EQ(filled[40 + static_cast<std::size_t>(i)].fill, filled[static_cast<std::size_t>(i)].fill);
    EXPECT_TRUE(Filled(RunChart(rows, R"(Corvexa.Chart.Legend="False")", 600, 200)).size() == 40u);
}

TEST(ChartLayout, ChartsThatCannotBeDrawnAreAnEmptyBoxWithAWarning) {
    const std::string series = R"(<TfrxSeriesItem DataSetName="%D" XSource="%D.&#34;%X&#34;" YSource="%D.&#34;%Y&#34;"/>)";
    auto seriesOf = [&](const std::string& d, const std::string& x, const std::string& y) {
        std::string s = series;
        // Replaces each placeholder until none is left; 2 is the placeholder's length. A value
        // that contained its own placeholder would keep the loop going for ever.
        for (auto [key, value] : {std::pair{"%D", d}, std::pair{"%X", x}, std::pair{"%Y", y}})
            for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, 2, value);
        return s;
    };
    std::vector<std::pair<std::string, Value>> many;
    // The bound is inclusive, which makes one row more than the limit. The warning expected below
    // spells the limit out as 10000, so the two change together.
    for (std::size_t i = 0; i <= kMaximumChartBars; ++i) many.emplace_back("R", Value::Integer(1));
    struct Case {
        std::string series;
        std::vector<std::pair<std::string, Value>> rows;
        std::string warning;
    } cases[] = {
        {seriesOf("Nada", "NOME", "TOTAL"), {{"A", Value::Integer(1)}}, R"(Chart "Grafico": unknown dataset "Nada")"},
        {seriesOf("T", "NOME", "VALOR"), {{"A", Value::Integer(1)}}, R"(Chart "Grafico": dataset "T" has no field "VALOR")"},
        {seriesOf("T", "CATEGORIA", "TOTAL"), {{"A", Value::Integer(1)}}, R"(dataset "T" has no field "CATEGORIA")"},
        {"", many, R"(Chart "Grafico": dataset "T" has more than 10000 rows)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        const ChartRun run = RunChart(c.rows, "", 400, 200, c.series);
        ASSERT_EQ(run.warnings.size(), 1u);
        EXPECT_NE(run.warnings[0].find(c.warning), std::string::npos) << run.warnings[0];
        // What remains is a single frame of the chart's full width, unfilled and without texts, so
        // a faulty binding stays visible on the page.
        ASSERT_EQ(run.shapes.size(), 1u);
        EXPECT_EQ(run.shapes[0].fill, kNoColor);
        EXPECT_EQ(run.shapes[0].frame.lines, static_cast<unsigned>(kFrameAll));
        EXPECT_NEAR(run.shapes[0].bounds.width, 400, 1e-9);
        EXPECT_TRUE(run.texts.empty());
    }
}

}  // namespace
}  // namespace report
