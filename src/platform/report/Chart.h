#pragma once
// Vertical bar charts laid out as page objects: bars as filled rectangles,
// values, category labels and the legend as texts, the axis as lines. The
// band engine reads the chart's dataset into ChartBar rows; everything about
// the drawing happens here, so that the exporters only see plain primitives.
//
//     std::vector<ChartBar> bars{{"Obras", Value::Integer(40)}, {"Saúde", Value::Integer(10)}};
//     ChartStyle style;
//     style.labelRotation = 90;
//     LayoutChart(bars, style, {left, top, width, height}, measurer, band.objects);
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
    bool legend = true;          // categories listed with their colours
    double labelRotation = 0;    // degrees for the category labels (90: upwards)
};

// Appends the chart's objects, all inside `bounds`, to `out`.
void LayoutChart(const std::vector<ChartBar>& bars, const ChartStyle& style, const Rect& bounds,
                 TextMeasurer& measurer, std::vector<PageObject>& out);

// The box printed where a chart cannot be drawn (its data cannot be read).
void LayoutEmptyChart(const Rect& bounds, std::vector<PageObject>& out);

}  // namespace report
