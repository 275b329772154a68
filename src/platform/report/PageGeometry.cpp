/*
 * Column positions and final paper sizes are worked out here, with paper and margins in
 * millimetres and printed objects in pixels. PageColumnLefts turns the layout's stored list or
 * column width into left edges, while FitEndlessPage measures bands already prepared and so has to
 * run after they are placed. Both start from the paper as oriented and limit their results to the
 * largest page side.
 */
#include "platform/report/PageGeometry.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/report/LayoutXml.h"

namespace report {

namespace {

// The paper as it lies: width and height swapped for landscape pages.
std::pair<double, double> OrientedPaperMm(const Page& page) {
    double width = page.paperWidth, height = page.paperHeight;
    // Swaps only when the width is the shorter side: 210 x 297 becomes 297 x 210, while a page
    // already stored wide stays as it is.
    if (page.landscape && width < height) std::swap(width, height);
    return {width, height};
}

double RightEdge(const PageObject& object) {
    if (const auto* t = std::get_if<TextObject>(&object)) return t->bounds.left + t->bounds.width;
    if (const auto* s = std::get_if<ShapeObject>(&object)) return s->bounds.left + s->bounds.width;
    if (const auto* i = std::get_if<ImageObject>(&object)) return i->bounds.left + i->bounds.width;
    const auto& line = std::get<LineObject>(object);
    // A line may run in either direction, so its right end is the larger x.
    return std::max(line.x1, line.x2);
}

}  // namespace

std::vector<double> PageColumnLefts(const Page& page) {
    std::vector<double> lefts;
    // An empty result stands for a page without columns.
    if (page.columns < 2) return lefts;
    const int count = std::min(page.columns, kMaximumPageColumns);
    double width = page.columnWidth;
    if (width <= 0) {
        // Without a stored width the columns share the printable width: 210 mm with margins of 10
        // on both sides gives two columns 95 mm each. Margins wider than the paper give 0, not a
        // negative width.
        const double printable = OrientedPaperMm(page).first - page.leftMargin - page.rightMargin;
        width = std::max(0.0, printable) / count;
    }
    std::vector<double> stored;
    std::string_view text = page.columnPositions;
    while (!text.empty() && static_cast<int>(stored.size()) < count) {
        // Splitting at either character leaves an empty piece inside "\r\n", which does not end
        // the list.
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        double mm;
        if (ParseLayoutNumber(line, mm)) stored.push_back(mm);
        else if (!line.empty()) break;  // an unreadable list: the widths decide
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    lefts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Stored positions come first and the width fills in the rest: with 0 and 70 stored and a
        // width of 60, the third column stands at 120 mm.
        const double mm = static_cast<std::size_t>(i) < stored.size() ? stored[static_cast<std::size_t>(i)] : width * i;
        // Within the largest paper: a column stored off it stands at its edge.
        lefts.push_back(std::clamp(mm, 0.0, kMaximumPageSideMm) * kPixelsPerMm);
    }
    return lefts;
}

void FitEndlessPage(const Page& page, PreparedPage& prepared, std::size_t firstBand) {
    auto [width, height] = OrientedPaperMm(page);
    if (page.endlessHeight) {
        // Starting at the top margin means a page without bands is still as high as its two
        // margins.
        double bottom = page.topMargin * kPixelsPerMm;
        for (std::size_t b = firstBand; b < prepared.bands.size(); ++b)
            bottom = std::max(bottom, prepared.bands[b].top + prepared.bands[b].height);
        // The height can shrink below the stored paper: a lowest band ending at 120 mm with a
        // bottom margin of 10 gives 130 mm.
        height = std::min(bottom / kPixelsPerMm + page.bottomMargin, kMaximumPageSideMm);
    }
    if (page.endlessWidth) {
        double right = 0;
        for (std::size_t b = firstBand; b < prepared.bands.size(); ++b)
            for (const PageObject& object : prepared.bands[b].objects) right = std::max(right, RightEdge(object));
        // Unlike the height, the width only grows from the stored paper, up to the limit, and it
        // follows the objects, not the bands.
        width = std::min(std::max(width, right / kPixelsPerMm + page.rightMargin), kMaximumPageSideMm);
    }
    prepared.paperWidthMm = width;
    prepared.paperHeightMm = height;
    // The sizes are as the paper lies; the exporters turn a landscape page
    // only when its width is the shorter side.
    prepared.landscape = width > height;
}

}  // namespace report
