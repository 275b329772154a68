#pragma once
// Gradients and check boxes as page primitives, so that every exporter draws
// them with what it already knows (filled shapes and lines) and the grid
// exports see a check box as a cell.
//
//     LayoutGradient(view.gradient, {x, y, w, h}, ShapeKind::Ellipse, 0, band.objects);
//     LayoutCheckBox(view, checked, {x, y, w, h}, band.objects);
//
// A gradient is drawn as fine bands of colour: as many as the colours differ
// by steps (at most kMaximumGradientBands), none thinner than a pixel.
#include <vector>

#include "platform/report/Layout.h"
#include "platform/report/PreparedPages.h"

namespace report {

inline constexpr int kMaximumGradientBands = 64;

// The gradient filling `area`, cut to the outline of `clip` (a rectangle,
// a round rectangle of corner radius `curve` in pixels, or an ellipse).
void LayoutGradient(const Gradient& gradient, const Rect& area, ShapeKind clip, double curve,
                    std::vector<PageObject>& out);

// The sides of `frame` round `area`, as lines.
void LayoutFrameLines(const Rect& area, const LayoutFrame& frame, std::vector<PageObject>& out);

// A check box: its fill, the mark of its state in the check colour, centred
// in a square, its frame, and for the grid exports a cell "X" when checked
// (empty when not).
void LayoutCheckBox(const View& view, bool checked, const Rect& area, std::vector<PageObject>& out);

// Whether a check box's value checks it: true, a number other than zero, or
// a text meaning yes ("True", "T", "1", "S", "Sim", "Y", "Yes", "X"; any case).
bool ChecksBox(const Value& value);

}  // namespace report
