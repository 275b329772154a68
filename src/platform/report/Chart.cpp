#include "platform/report/Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/report/TextMeasure.h"

namespace report {

namespace {

constexpr Color kPalette[] = {0xC47A2E, 0x3A8AE8, 0x4CAF50, 0x3C14DC, 0xB0279C, 0x00A5FF,
                              0x8B8B00, 0x7A7A7A, 0x2F6BFF, 0x9E6B3F, 0x50C8A0, 0xA0A0F0};
constexpr std::size_t kColours = sizeof kPalette / sizeof kPalette[0];
constexpr Color kAxisColour = 0x404040;
constexpr Color kGridColour = 0xD8D8D8;
constexpr double kLabelSizePt = 7;
constexpr double kPadding = 2;
// Bars take this share of their slot, centred in it.
constexpr double kBarShare = 0.85;
// Across labels are thinned only where a slot is narrower than this (a few
// characters); in wider slots they wrap onto two lines and are shortened.
constexpr double kNarrowestHorizontalLabel = 32;
// Texts print a little wider than the measurer's unhinted figures at small
// sizes: fitting leaves them this much room.
constexpr double kWidthSlack = 1.12;

double Finite(double v) { return std::isfinite(v) ? v : 0; }

// The smallest of 1, 2, 5 times a power of ten that is at least `raw` (> 0).
double RoundStepAtLeast(double raw) {
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw * (1 - 1e-12)) return m * power;
    return 10 * power;
}

// The round step after `step` in the 1, 2, 5, 10, ... sequence.
double NextRoundStep(double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-12));
    const double mantissa = step / power;
    if (mantissa < 1.5) return 2 * power;
    if (mantissa < 3.5) return 5 * power;
    return 10 * power;
}

struct Bounds {
    double low, high;
};

Bounds Extend(double lo, double hi, double step) {
    const double low = std::floor(lo / step + 1e-9) * step;
    double high = std::ceil(hi / step - 1e-9) * step;
    if (high <= low) high = low + step;
    return {low, high};
}

double StepCount(double lo, double hi, double step) {
    const Bounds b = Extend(lo, hi, step);
    return std::round((b.high - b.low) / step);
}

// Decimals a step needs to be written exactly (0.25 needs two), at most six.
int DecimalsOf(double step) {
    for (int d = 0; d < 6; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 6;
}

// "1234567,5" → "1.234.567,5"; trailing zeros of the decimals dropped.
std::string GroupThousands(double value, int decimals) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(value));
    std::string text = digits;
    std::string::size_type point = text.find('.');
    std::string integer = text.substr(0, point), fraction = point == std::string::npos ? "" : text.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0) out += '.';
        out += integer[i];
    }
    if (!fraction.empty()) out += ',' + fraction;
    if (value < 0 && out.find_first_not_of("0.,") != std::string::npos) out.insert(0, "-");
    return out;
}

// The longest start of `text` that, with an ellipsis, still `fits`.
template <typename Fits>
std::string Shortened(const std::string& text, Fits fits) {
    if (fits(text)) return text;
    static const std::string kEllipsis = "\xE2\x80\xA6";
    // Cut points at character starts only.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
    std::size_t lo = 0, hi = cuts.size();  // cuts[0..lo) fit
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(text.substr(0, cuts[mid - 1]) + kEllipsis)) lo = mid;
        else hi = mid - 1;
    }
    return lo == 0 ? std::string() : text.substr(0, cuts[lo - 1]) + kEllipsis;
}

// Widest word of a text (where a wrapped line can break no further).
double WidestWord(TextMeasurer& measurer, const Font& font, const std::string& text) {
    double widest = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) widest = std::max(widest, measurer.TextWidth(font, text.substr(start, end - start), false));
        start = end + 1;
    }
    return widest;
}

TextObject ChartText(std::string text, const Font& font, const Rect& bounds, HAlign align) {
    TextObject t;
    t.bounds = bounds;
    t.text = std::move(text);
    t.font = font;
    t.hAlign = align;
    t.vAlign = VAlign::Center;
    t.wordWrap = false;
    t.gapX = t.gapY = 0;
    // Part of a drawing: grid exports leave it out.
    t.value.kind = CellValue::Kind::Drawing;
    return t;
}

LineObject ChartLine(double x1, double y1, double x2, double y2, Color colour, double width) {
    LineObject line;
    line.x1 = x1;
    line.y1 = y1;
    line.x2 = x2;
    line.y2 = y2;
    line.color = colour;
    line.width = width;
    return line;
}

// [left, right) clipped to [min, max).
Rect Clipped(double left, double right, double top, double height, double min, double max) {
    left = std::max(left, min);
    right = std::min(right, max);
    return {left, top, std::max(0.0, right - left), height};
}

}  // namespace

int AxisScale::Steps() const { return static_cast<int>(std::lround((high - low) / step)); }

AxisScale ChooseAxisScale(double minValue, double maxValue, int maxSteps, double fixedStep) {
    maxSteps = std::max(1, maxSteps);
    // Kept where their difference and its steps stay finite.
    constexpr double kLargest = 1e307;
    const double lo = std::clamp(Finite(minValue), -kLargest, 0.0), hi = std::clamp(Finite(maxValue), 0.0, kLargest);
    const double range = hi - lo;
    if (!(range > 0)) return {0, fixedStep > 0 && std::isfinite(fixedStep) ? fixedStep : 1,
                              fixedStep > 0 && std::isfinite(fixedStep) ? fixedStep : 1};
    double step;
    if (fixedStep > 0 && std::isfinite(fixedStep) && std::isfinite(range / fixedStep)) {
        // The author's step, or the smallest round multiple of it that fits.
        double multiple = 1;
        if (range / fixedStep > maxSteps) multiple = RoundStepAtLeast(range / fixedStep / maxSteps);
        while (StepCount(lo, hi, fixedStep * multiple) > maxSteps) multiple = NextRoundStep(multiple);
        step = fixedStep * multiple;
    } else {
        step = RoundStepAtLeast(range / maxSteps);
        while (StepCount(lo, hi, step) > maxSteps) step = NextRoundStep(step);
    }
    const Bounds b = Extend(lo, hi, step);
    return {b.low, b.high, step};
}

std::string FormatAxisValue(double value, double step) {
    if (!std::isfinite(value)) return {};
    if (std::fabs(value) < std::fabs(step) * 1e-9) return "0";
    static const struct {
        double unit;
        const char* word;
    } kUnits[] = {{1e18, "quint"}, {1e15, "quatri"}, {1e12, "tri"}, {1e9, "bi"}, {1e6, "mi"}};
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e21) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", value);
        std::string out = text;
        std::replace(out.begin(), out.end(), '.', ',');
        return out;
    }
    for (const auto& u : kUnits)
        if (magnitude >= u.unit * (1 - 1e-12))
            return GroupThousands(value / u.unit, std::min(3, DecimalsOf(step / u.unit))) + " " + u.word;
    return GroupThousands(value, DecimalsOf(step));
}

void LayoutEmptyChart(const Rect& bounds, std::vector<PageObject>& out) {
    ShapeObject box;
    box.bounds = bounds;
    box.frame = {kFrameAll, 1, 0x808080};
    out.emplace_back(box);
}

namespace {

// One chart laid out in steps: the room each part takes, then the value
// axis, the bars, their values, the category labels and the legend, in
// the order they are drawn.
class ChartLayout {
public:
    ChartLayout(const std::vector<ChartBar>& bars, const ChartStyle& style, const Rect& bounds, TextMeasurer& measurer,
                std::vector<PageObject>& out)
        : bars_(bars), style_(style), bounds_(bounds), measurer_(measurer), out_(out), n_(bars.size()) {
        font_.sizePt = kLabelSizePt;
        line_ = measurer.LineHeight(font_);
        chartRight_ = bounds.left + bounds.width - kPadding;
        chartBottom_ = bounds.top + bounds.height - kPadding;
    }

    void Lay() {
        // The chart's whole box, drawn as nothing: a band broken over pages
        // moves objects by their extent, and the chart moves as its box.
        ShapeObject area;
        area.bounds = bounds_;
        area.frame = {0, 0, kNoColor};
        out_.emplace_back(area);
        MeasureBars();
        if (!PlanHeights() || !PlanAxis()) {
            // No room for bars: the chart's place is still shown.
            LayoutEmptyChart(bounds_, out_);
            return;
        }
        LayAxisAndBars();
        PlanLabels();
        LayValues();
        LayLabels();
        if (legendWidth_ > 0) LayLegend();
    }

private:
    double Y(double v) const { return scaleBottom_ - (v - scale_.low) / (scale_.high - scale_.low) * (scaleBottom_ - scaleTop_); }
    auto ShortenedTo(double width) const {
        return [this, width](const std::string& t) { return measurer_.TextWidth(font_, t, false) * kWidthSlack <= width; };
    }

    void MeasureBars() {
        values_.resize(n_);
        valueTexts_.resize(n_);
        for (std::size_t i = 0; i < n_; ++i) {
            values_[i] = Finite(bars_[i].value.AsNumber());
            bars_[i].value.AppendText(valueTexts_[i]);
            minValue_ = std::min(minValue_, values_[i]);
            maxValue_ = std::max(maxValue_, values_[i]);
            widestCategory_ = std::max(widestCategory_, measurer_.TextWidth(font_, bars_[i].category, false));
        }
        // The legend: as wide as its longest name, at most 30 % of the chart.
        rowHeight_ = line_ + 2;
        swatch_ = line_ * 0.7;
        if (style_.legend && bounds_.height - 2 * kPadding >= rowHeight_) {
            legendWidth_ = std::min(widestCategory_ * kWidthSlack + swatch_ + 8, bounds_.width * 0.3);
            if (legendWidth_ < swatch_ + 3 * line_) legendWidth_ = 0;
        }
        plotRight_ = chartRight_ - (legendWidth_ > 0 ? legendWidth_ + 4 : 0);
    }

    // Heights, from the bottom: category labels, room for values under
    // negative bars (or half an axis figure), the scale, a line for values
    // above the highest bar.
    bool PlanHeights() {
        const double sine = std::sin(style_.labelRotation * std::numbers::pi / 180);
        sideways_ = std::fabs(sine) >= 0.5;
        labelRotation_ = sideways_ ? (sine > 0 ? 90 : 270) : 0;
        // Labels across that do not fit their slot wrap onto a second line (the
        // slot is reckoned here before the value axis takes its width).
        twoLines_ = !sideways_ && widestCategory_ + 4 > (plotRight_ - bounds_.left - 40) / static_cast<double>(n_);
        labelHeight_ = sideways_ ? std::min(widestCategory_ * kWidthSlack + 4, bounds_.height * 0.4)
                                 : (twoLines_ ? 2 * line_ : line_) + 2;
        scaleTop_ = bounds_.top + kPadding + line_;
        scaleBottom_ = chartBottom_ - labelHeight_ - (minValue_ < 0 ? line_ : line_ / 2);
        return scaleBottom_ - scaleTop_ >= 4;
    }

    bool PlanAxis() {
        scale_ = ChooseAxisScale(minValue_, maxValue_,
                                 static_cast<int>(std::clamp((scaleBottom_ - scaleTop_) / (2 * line_), 1.0, 10.0)),
                                 style_.axisStep);
        for (int i = 0; i <= scale_.Steps(); ++i) {
            figures_.push_back(FormatAxisValue(scale_.low + scale_.step * i, scale_.step));
            axisWidth_ = std::max(axisWidth_, measurer_.TextWidth(font_, figures_.back(), false));
        }
        axisLeft_ = bounds_.left + kPadding;
        plotLeft_ = axisLeft_ + axisWidth_ + 4;
        return plotRight_ - plotLeft_ >= 4;
    }

    // Grid and figures of the value axis, the axis, the bars, each in its
    // own colour (an outline only where it can be seen), the zero line.
    void LayAxisAndBars() {
        for (int i = 0; i <= scale_.Steps(); ++i) {
            const double at = Y(scale_.low + scale_.step * i);
            out_.emplace_back(ChartLine(plotLeft_ - 3, at, plotRight_, at, kGridColour, 0.5));
            out_.emplace_back(ChartText(std::move(figures_[static_cast<std::size_t>(i)]), font_,
                                        {axisLeft_, at - line_ / 2, axisWidth_, line_}, HAlign::Right));
        }
        const double zero = Y(0);
        out_.emplace_back(ChartLine(plotLeft_, scaleTop_, plotLeft_, scaleBottom_, kAxisColour, 1));
        slot_ = (plotRight_ - plotLeft_) / static_cast<double>(n_);
        const double barWidth = slot_ * kBarShare;
        for (std::size_t i = 0; i < n_; ++i) {
            const double at = Y(values_[i]);
            ShapeObject bar;
            bar.bounds = {plotLeft_ + slot_ * static_cast<double>(i) + slot_ * (1 - kBarShare) / 2, std::min(at, zero),
                          barWidth, std::fabs(zero - at)};
            bar.fill = kPalette[i % kColours];
            bar.frame = barWidth >= 4 ? Frame{kFrameAll, 0.5, kAxisColour} : Frame{0, 0, kNoColor};
            out_.emplace_back(bar);
        }
        out_.emplace_back(ChartLine(plotLeft_, zero, plotRight_, zero, kAxisColour, 1));
    }

    // Category labels under the scale, every k-th when they do not all fit.
    void PlanLabels() {
        labelTop_ = scaleBottom_ + (minValue_ < 0 ? line_ : line_ / 2);
        double wanted = line_ + 1;
        if (!sideways_) {
            double widestWord = 0;
            if (twoLines_)
                for (const ChartBar& bar : bars_) widestWord = std::max(widestWord, WidestWord(measurer_, font_, bar.category));
            wanted = std::min((twoLines_ ? std::max(widestCategory_ / 2, widestWord) : widestCategory_) * kWidthSlack + 4,
                              std::max(slot_, kNarrowestHorizontalLabel));
        }
        every_ = static_cast<std::size_t>(std::clamp(std::ceil(wanted / slot_ - 1e-9), 1.0, static_cast<double>(n_)));
        labelSpan_ = slot_ * static_cast<double>(every_);
    }

    double WidestValue(const Font& valueFont) const {
        double widest = 0;
        for (const std::string& text : valueTexts_)
            widest = std::max(widest, measurer_.TextWidth(valueFont, text, false) * kWidthSlack + 2);
        return widest;
    }

    // Values above their bars (under a negative one): in a smaller size
    // where that makes them fit their slots, else on the labelled bars
    // only, every k-th of those as far as keeps them apart. Each is centred
    // on its bar in a box as wide as the bars it stands for, inside the plot.
    void LayValues() {
        Font valueFont = font_;
        double widestValue = 0;
        for (double size : {kLabelSizePt, kLabelSizePt - 1, kLabelSizePt - 2}) {
            valueFont.sizePt = size;
            widestValue = WidestValue(valueFont);
            if (widestValue <= slot_) break;
        }
        std::size_t valueEvery = 1;
        if (widestValue > slot_) {
            valueFont.sizePt = kLabelSizePt;
            widestValue = WidestValue(valueFont);
            valueEvery = every_;
            while (static_cast<double>(valueEvery) * slot_ < widestValue) valueEvery += every_;
        }
        const double valueLine = measurer_.LineHeight(valueFont);
        const double valueSpan = slot_ * static_cast<double>(valueEvery);
        for (std::size_t i = 0; i < n_; i += valueEvery) {
            if (valueTexts_[i].empty()) continue;
            const double centre = plotLeft_ + slot_ * (static_cast<double>(i) + 0.5);
            const double half = std::min(valueSpan, std::max(slot_, widestValue)) / 2;
            const double at = Y(values_[i]);
            Rect box = Clipped(centre - half, centre + half, values_[i] < 0 ? at : at - valueLine, valueLine, plotLeft_,
                               plotRight_);
            out_.emplace_back(ChartText(valueTexts_[i], valueFont, box, HAlign::Center));
        }
    }

    // The labels, shortened with an ellipsis where they still do not fit.
    void LayLabels() {
        for (std::size_t i = 0; i < n_; i += every_) {
            const double centre = plotLeft_ + slot_ * (static_cast<double>(i) + 0.5);
            const Rect box = Clipped(centre - labelSpan_ / 2, centre + labelSpan_ / 2, labelTop_, labelHeight_,
                                     bounds_.left, plotRight_);
            const double room = (sideways_ ? box.height : box.width) - 2;
            std::string label =
                twoLines_ ? Shortened(bars_[i].category,
                                      [&](const std::string& t) {
                                          return WidestWord(measurer_, font_, t) * kWidthSlack <= room &&
                                                 measurer_.TextHeight(font_, t, room / kWidthSlack, true, false) <=
                                                     2 * line_ + 0.01;
                                      })
                          : Shortened(bars_[i].category, ShortenedTo(room));
            if (label.empty()) continue;
            TextObject t = ChartText(std::move(label), font_, box,
                                     sideways_ ? (labelRotation_ == 90 ? HAlign::Right : HAlign::Left) : HAlign::Center);
            t.rotation = labelRotation_;
            t.vAlign = VAlign::Top;
            t.wordWrap = twoLines_;
            t.gapX = 1;
            out_.emplace_back(std::move(t));
        }
    }

    // The legend: as many names as fit, then how many more there are.
    void LayLegend() {
        const double legendLeft = plotRight_ + 4;
        const std::size_t rows =
            static_cast<std::size_t>(std::min((bounds_.height - 2 * kPadding) / rowHeight_, static_cast<double>(n_)));
        const std::size_t shown = n_ <= rows ? n_ : rows - 1;
        const double textLeft = legendLeft + swatch_ + 4, textWidth = chartRight_ - textLeft;
        for (std::size_t i = 0; i < shown; ++i) {
            const double top = bounds_.top + kPadding + rowHeight_ * static_cast<double>(i);
            ShapeObject mark;
            mark.bounds = {legendLeft, top + (rowHeight_ - swatch_) / 2, swatch_, swatch_};
            mark.fill = kPalette[i % kColours];
            mark.frame = {kFrameAll, 0.5, kAxisColour};
            out_.emplace_back(mark);
            out_.emplace_back(ChartText(Shortened(bars_[i].category, ShortenedTo(textWidth)), font_,
                                        {textLeft, top, textWidth, rowHeight_}, HAlign::Left));
        }
        if (shown < n_)
            out_.emplace_back(ChartText("\xE2\x80\xA6 +" + std::to_string(n_ - shown), font_,
                                        {legendLeft, bounds_.top + kPadding + rowHeight_ * static_cast<double>(shown),
                                         chartRight_ - legendLeft, rowHeight_},
                                        HAlign::Left));
    }

    const std::vector<ChartBar>& bars_;
    const ChartStyle& style_;
    const Rect& bounds_;
    TextMeasurer& measurer_;
    std::vector<PageObject>& out_;
    const std::size_t n_;
    Font font_;
    double line_ = 0, chartRight_ = 0, chartBottom_ = 0;
    std::vector<double> values_;
    std::vector<std::string> valueTexts_;
    double minValue_ = 0, maxValue_ = 0, widestCategory_ = 0;
    double legendWidth_ = 0, rowHeight_ = 0, swatch_ = 0, plotRight_ = 0;
    bool sideways_ = false, twoLines_ = false;
    double labelRotation_ = 0, labelHeight_ = 0, scaleTop_ = 0, scaleBottom_ = 0;
    AxisScale scale_;
    std::vector<std::string> figures_;
    double axisWidth_ = 0, axisLeft_ = 0, plotLeft_ = 0, slot_ = 0;
    std::size_t every_ = 1;
    double labelTop_ = 0, labelSpan_ = 0;
};

}  // namespace

void LayoutChart(const std::vector<ChartBar>& bars, const ChartStyle& style, const Rect& bounds,
                 TextMeasurer& measurer, std::vector<PageObject>& out) {
    if (bars.empty()) return;
    for (double v : {bounds.left, bounds.top, bounds.width, bounds.height})
        if (!std::isfinite(v) || std::fabs(v) > 1e7) return;  // no page is this large: nothing to draw on
    ChartLayout(bars, style, bounds, measurer, out).Lay();
}

}  // namespace report
