/*
 * Turns gradients, frames and check boxes into plain shapes, lines and one text cell, appended to
 * the caller's list in painting order. Gradients become overlapping bands or nested rings, each a
 * frameless shape from Fill in a colour from Mix, so later objects must be drawn over earlier
 * ones. HalfChord narrows straight bands to the clip's outline. Nothing is kept between calls.
 */
#include "platform/report/Decorations.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Text.h"

namespace report {
namespace {

// Blends the three 8-bit channels separately, with t from 0 (from) to 1 (to). A channel going from
// 0 to 255 at t = 0.5 gives 127.5, rounded to 128.
Color Mix(Color from, Color to, double t) {
    Color out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        out |= static_cast<Color>(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
}

// The largest difference in a single channel, which is how many distinct shades a blend can show;
// 0 means the colours are the same.
int ColourSteps(Color a, Color b) {
    int steps = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        steps = std::max(steps, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return steps;
}

void Fill(std::vector<PageObject>& out, const Rect& r, ShapeKind kind, double curve, Color color) {
    if (r.width <= 0 || r.height <= 0) return;
    ShapeObject shape;
    shape.bounds = r;
    shape.kind = kind;
    shape.curve = curve;
    shape.fill = color;
    // No frame, or each band and ring would show an outline.
    shape.frame = {0, 0, kNoColor};
    out.emplace_back(shape);
}

// Half the extent of `clip` across the line at `offset` from its middle
// (along an axis of half-length `half`, the other axis' half-length `across`).
double HalfChord(ShapeKind clip, double curve, double half, double across, double offset) {
    offset = std::min(std::fabs(offset), half);
    // With half 50, across 20 and offset 30 this gives 20 * sqrt(1 - 0.36) = 16. The max keeps
    // rounding from taking the root of a negative number.
    if (clip == ShapeKind::Ellipse) return half > 0 ? across * std::sqrt(std::max(0.0, 1 - (offset / half) * (offset / half))) : 0;
    if (clip == ShapeKind::RoundRectangle) {
        // Without a positive curve the radius is a quarter of the shorter side; in either case it
        // cannot exceed half of a side.
        const double radius = std::min({curve > 0 ? curve : std::min(half, across) / 2, half, across});
        const double intoCorner = offset - (half - radius);
        if (intoCorner <= 0) return across;
        // With half 50, across 20, radius 10 and offset 48, the point lies 8 into the corner: 20 -
        // 10 + sqrt(100 - 64) = 16.
        return across - radius + std::sqrt(std::max(0.0, radius * radius - intoCorner * intoCorner));
    }
    return across;
}

void LinearBands(const Gradient& g, const Rect& area, ShapeKind clip, double curve, bool alongX, bool mirrored,
                 int bands, std::vector<PageObject>& out) {
    const double length = alongX ? area.width : area.height;
    const double across = alongX ? area.height : area.width;
    const double step = length / bands;
    for (int i = 0; i < bands; ++i) {
        const double from = i * step;
        // Each band reaches a little into the next one: no seam where they meet.
        const double to = i + 1 < bands ? from + step + 0.5 : length;
        const double middle = (i + 0.5) / bands;
        // Mirrored, the blend rises to the middle and falls again: four bands have t = 0.25, 0.75,
        // 0.75, 0.25.
        const double t = mirrored ? 1 - std::fabs(2 * middle - 1) : middle;
        // The band's extent across: the clip's widest chord within the band.
        const double nearest = std::clamp(length / 2, from, std::min(to, length)) - length / 2;
        // `nearest` is the band's point closest to the middle, as an offset from it; it is 0 for a
        // band that holds the middle.
        const double half = HalfChord(clip, curve, length / 2, across / 2, nearest);
        const Rect r = alongX ? Rect{area.left + from, area.top + across / 2 - half, std::min(to, length) - from, 2 * half}
                              : Rect{area.left + across / 2 - half, area.top + from, 2 * half, std::min(to, length) - from};
        Fill(out, r, ShapeKind::Rectangle, 0, Mix(g.begin, g.end, t));
    }
}

}  // namespace

void LayoutGradient(const Gradient& g, const Rect& area, ShapeKind clip, double curve, std::vector<PageObject>& out) {
    if (area.width <= 0 || area.height <= 0) return;
    const int steps = ColourSteps(g.begin, g.end);
    if (steps == 0) {
        Fill(out, area, clip, curve, g.begin);
        return;
    }
    // A difference of 3 steps has 4 shades, hence the one added.
    int bands = std::min(steps + 1, kMaximumGradientBands);
    switch (g.style) {
    case GradientStyle::Horizontal:
    case GradientStyle::HorizCenter:
        // Whole pixels limit the count, so a width of 10.7 gives at most 10 bands; an area under a
        // pixel wide still gets one.
        bands = std::max(1, std::min(bands, static_cast<int>(area.width)));
        LinearBands(g, area, clip, curve, true, g.style == GradientStyle::HorizCenter, bands, out);
        return;
    case GradientStyle::Vertical:
    case GradientStyle::VertCenter:
        bands = std::max(1, std::min(bands, static_cast<int>(area.height)));
        LinearBands(g, area, clip, curve, false, g.style == GradientStyle::VertCenter, bands, out);
        return;
    case GradientStyle::Elliptic:
    case GradientStyle::Rectangle: {
        // Rings from the outline in: the begin colour outside, the end colour
        // in the middle. The whole outline is filled first, so the corners
        // outside an ellipse's first ring carry the begin colour.
        bands = std::max(1, std::min(bands, static_cast<int>(std::min(area.width, area.height) / 2)));
        const ShapeKind ring = g.style == GradientStyle::Elliptic ? ShapeKind::Ellipse : clip;
        Fill(out, area, clip, curve, g.begin);
        for (int i = 1; i <= bands; ++i) {
            // Dividing by bands + 1 keeps the last ring from shrinking to nothing, while its
            // colour still reaches the end colour. With 4 bands the shrinks are 0.2 to 0.8 and the
            // blends 0.25 to 1.
            const double shrink = static_cast<double>(i) / (bands + 1);
            const double dx = area.width / 2 * shrink, dy = area.height / 2 * shrink;
            Fill(out, {area.left + dx, area.top + dy, area.width - 2 * dx, area.height - 2 * dy}, ring,
                 curve * (1 - shrink), Mix(g.begin, g.end, static_cast<double>(i) / bands));
        }
        return;
    }
    }
}

void LayoutFrameLines(const Rect& a, const LayoutFrame& frame, std::vector<PageObject>& out) {
    if (frame.typ == 0 || frame.width <= 0 || frame.color == kNoColor) return;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        out.emplace_back(LineObject{x1, y1, x2, y2, frame.width, frame.color});
    };
    const double right = a.left + a.width, bottom = a.top + a.height;
    if (frame.typ & kFrameLeft) line(a.left, a.top, a.left, bottom);
    if (frame.typ & kFrameRight) line(right, a.top, right, bottom);
    if (frame.typ & kFrameTop) line(a.left, a.top, right, a.top);
    if (frame.typ & kFrameBottom) line(a.left, bottom, right, bottom);
}

void LayoutCheckBox(const View& view, bool checked, const Rect& a, std::vector<PageObject>& out) {
    if (view.fill != kNoColor) Fill(out, a, ShapeKind::Rectangle, 0, view.fill);
    const CheckMark mark = checked ? view.checkMark : view.uncheckMark;
    const double side = std::min(a.width, a.height);
    if (mark != CheckMark::None && side > 0) {
        // The mark in a square in the middle, a fifth of it left free round it.
        const double x = a.left + (a.width - side) / 2, y = a.top + (a.height - side) / 2;
        // A side of 20 leaves 4 free on each edge, a mark of 12 and a heavy line of 2.5. The line
        // coordinates below run from 0 to 1 within the mark.
        const double inset = side / 5, size = side - 2 * inset;
        const double heavy = std::max(1.0, side / 8);
        const auto line = [&](double x1, double y1, double x2, double y2, double width) {
            out.emplace_back(LineObject{x + inset + x1 * size, y + inset + y1 * size, x + inset + x2 * size,
                                        y + inset + y2 * size, width, view.checkColor});
        };
        switch (mark) {
        case CheckMark::Cross:
            line(0, 0, 1, 1, heavy);
            line(0, 1, 1, 0, heavy);
            break;
        case CheckMark::LineCross:
            line(0, 0, 1, 1, 1);
            line(0, 1, 1, 0, 1);
            break;
        case CheckMark::Check:
            line(0, 0.55, 0.35, 0.9, heavy);
            line(0.35, 0.9, 1, 0.1, heavy);
            break;
        case CheckMark::Minus:
            line(0, 0.5, 1, 0.5, heavy);
            break;
        case CheckMark::None: break;
        }
    }
    LayoutFrameLines(a, view.frame, out);
    // The cell is added even when unchecked, with no text, so the grid still has a cell in this
    // place.
    TextObject cell;
    cell.bounds = a;
    cell.gridOnly = true;
    cell.hAlign = HAlign::Center;
    cell.font = view.font;
    if (checked) {
        cell.text.push_back('X');
        cell.value.kind = CellValue::Kind::Text;
    }
    out.emplace_back(std::move(cell));
}

bool ChecksBox(const Value& value) {
    // Values other than text follow their own truth value; a text outside the list, an empty one
    // included, leaves the box unchecked.
    if (!value.IsText()) return value.AsBool();
    const std::string text = corvexa::Trim(value.TextRef());
    for (const char* yes : {"true", "t", "1", "s", "sim", "y", "yes", "x"})
        if (corvexa::EqualsIgnoringCase(text, yes)) return true;
    return false;
}

}  // namespace report
