#pragma once
// Vertical bar charts laid out as page objects: bars as filled rectangles,
// values, category labels, axis figures and the legend as texts, the axis
// and its grid as lines. The band engine reads the chart's dataset into
// ChartBar rows; everything about the drawing happens here, so that the
// exporters only see plain primitives (vector paths and real text in PDF).
//
//     std::vector<ChartBar> bars{{"Obras", Value::Integer(40)}, {"Saúde", Value::Integer(10)}};
//     ChartStyle style;
//     style.labelRotation = 90;
//     LayoutChart(bars, style, {left, top, width, height}, measurer, band.objects);
#include <cstddef>
#include <string>
#include <vector>

#include "platform/report/PreparedPages.h"
#include "platform/report/Value.h"

namespace report {

class TextMeasurer;

struct ChartBar {
    std::string category;
    Value value;
};

struct ChartStyle {
    bool legend = true;          // categories listed with their colours, on the right
    double labelRotation = 0;    // category labels: 0 across, 90 turned upwards (nearest of the two)
    double axisStep = 0;         // the value axis' step; 0 chooses a round one
};

// More rows than this and a chart is not drawn (an empty box and a warning):
// its bars would be thinner than a printer's dot on any paper.
inline constexpr std::size_t kMaximumChartBars = 10000;

// The value axis: from `low` to `high` in steps of `step`, zero included.
struct AxisScale {
    double low = 0, high = 1, step = 1;
    int Steps() const;
};

// A scale over the values' range (and zero) with at most `maxSteps` steps
// of 1, 2 or 5 times a power of ten. A positive `fixedStep` is used as it is
// unless it would need more than `maxSteps` steps; then it is multiplied by
// the smallest of 2, 5, 10, 20, 50, ... that fits.
AxisScale ChooseAxisScale(double minValue, double maxValue, int maxSteps, double fixedStep = 0);

// An axis figure: "." between thousands and a decimal comma as far as the
// step needs; from a million on, a short figure and its word ("2,5 mi",
// "4 bi", "9 quint") so that 64-bit values stay readable.
std::string FormatAxisValue(double value, double step);

// Appends the chart's objects, all inside `bounds`, to `out`. Category
// labels and values too many to print side by side are thinned: every bar
// is drawn, every k-th bar carries its label so that no two labels overlap.
void LayoutChart(const std::vector<ChartBar>& bars, const ChartStyle& style, const Rect& bounds,
                 TextMeasurer& measurer, std::vector<PageObject>& out);

// The box printed where a chart cannot be drawn (its data cannot be read).
void LayoutEmptyChart(const Rect& bounds, std::vector<PageObject>& out);

}  // namespace report
