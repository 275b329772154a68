#include "platform/report/Chart.h"

#include <algorithm>
#include <cmath>

#include "platform/report/TextMeasure.h"

namespace report {

namespace {

constexpr Color kPalette[] = {0xC47A2E, 0x3A8AE8, 0x4CAF50, 0x3C14DC, 0xB0279C, 0x00A5FF,
                              0x8B8B00, 0x7A7A7A, 0x2F6BFF, 0x9E6B3F, 0x50C8A0, 0xA0A0F0};
constexpr std::size_t kColours = sizeof kPalette / sizeof kPalette[0];

}  // namespace

void LayoutEmptyChart(const Rect& bounds, std::vector<PageObject>& out) {
    ShapeObject box;
    box.bounds = bounds;
    box.frame = {kFrameAll, 1, 0x808080};
    out.emplace_back(box);
}

// One bar per row in its order, the value above each bar, each bar in its
// own palette colour taking 85 % of its slot, category labels under the
// axis, and a legend on the right.
void LayoutChart(const std::vector<ChartBar>& bars, const ChartStyle& style, const Rect& bounds,
                 TextMeasurer& /*measurer*/, std::vector<PageObject>& out) {
    if (bars.empty()) return;
    const double x = bounds.left;
    double peak = 0;
    for (const auto& b : bars) peak = std::max(peak, b.value.AsNumber());
    if (peak <= 0) peak = 1;
    const bool sideways = std::fabs(std::fmod(style.labelRotation, 180.0)) == 90.0;
    const double legendWidth = style.legend ? std::min(200.0, bounds.width * 0.25) : 0;
    const double plotWidth = std::max(0.0, bounds.width - legendWidth);
    const double valueHeight = 14;
    const double labelHeight = sideways ? std::min(120.0, bounds.height * 0.3) : 14;
    const double plotHeight = std::max(0.0, bounds.height - valueHeight - labelHeight);
    const double slot = plotWidth / static_cast<double>(bars.size());
    const double baseline = bounds.top + valueHeight + plotHeight;
    LineObject axis;
    axis.x1 = x;
    axis.x2 = x + plotWidth;
    axis.y1 = axis.y2 = baseline;
    axis.color = 0x808080;
    out.emplace_back(axis);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double slotLeft = x + slot * static_cast<double>(i);
        const double h = plotHeight * std::max(0.0, bars[i].value.AsNumber()) / peak;
        ShapeObject bar;
        bar.bounds = {slotLeft + slot * 0.075, baseline - h, slot * 0.85, h};
        bar.fill = kPalette[i % kColours];
        bar.frame = {kFrameAll, 0.5, 0x404040};
        out.emplace_back(bar);
        TextObject value;
        value.bounds = {slotLeft, bar.bounds.top - valueHeight, slot, valueHeight};
        bars[i].value.AppendText(value.text);
        value.font.sizePt = 7;
        value.hAlign = HAlign::Center;
        value.wordWrap = false;
        value.gapX = value.gapY = 0;
        value.value.kind = CellValue::Kind::Drawing;
        out.emplace_back(std::move(value));
        TextObject label;
        label.bounds = {slotLeft, baseline, slot, labelHeight};
        label.text = bars[i].category;
        label.font.sizePt = 7;
        label.hAlign = sideways ? HAlign::Right : HAlign::Center;
        label.wordWrap = false;
        label.rotation = style.labelRotation;
        label.gapX = label.gapY = 1;
        label.value.kind = CellValue::Kind::Drawing;
        out.emplace_back(std::move(label));
    }
    if (style.legend) {
        const double rowHeight = std::min(14.0, bounds.height / static_cast<double>(bars.size()));
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const double top = bounds.top + rowHeight * static_cast<double>(i);
            ShapeObject swatch;
            swatch.bounds = {x + plotWidth + 6, top + rowHeight * 0.2, rowHeight * 0.6, rowHeight * 0.6};
            swatch.fill = kPalette[i % kColours];
            swatch.frame = {kFrameAll, 0.5, 0x404040};
            out.emplace_back(swatch);
            TextObject name;
            name.bounds = {x + plotWidth + 6 + rowHeight, top, std::max(0.0, legendWidth - 6 - rowHeight), rowHeight};
            name.text = bars[i].category;
            name.font.sizePt = std::min(7.0, rowHeight * 0.55);
            name.wordWrap = false;
            name.gapX = 1;
            name.gapY = 0;
            name.value.kind = CellValue::Kind::Drawing;
            out.emplace_back(std::move(name));
        }
    }
}

}  // namespace report
