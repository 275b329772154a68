#pragma once
// Vertical bands: bands that print left to right instead of down the page.
// A vertical band holds no views of its own. The views of a horizontal band
// that lie within a vertical band's strip (its `left` and `width`) are that
// band's cells for the horizontal band: they print once per column, each
// column shifted right by the strip's width. A vertical data band gives one
// column per row of its dataset, a vertical header one column before them,
// a vertical footer one after them; a horizontal data band crossed with a
// vertical one makes a hand-made cross-tab.
//
//   std::vector<VerticalStrip> strips = VerticalStrips(page);      // by their left
//   int strip = StripOfView(strips, band, view);                     // -1: an ordinary view
//   std::vector<VerticalSlice> slices = PlanVerticalColumns(strips, rows, printableWidth);
//   // each slice prints as its own run of pages, its columns at their x
//
// Columns that do not fit the page's width go on to the next slice: the whole
// page is printed again with them (down first, then across), each slice
// starting with the vertical headers of the columns it continues.
#include <cstdint>
#include <vector>

#include "platform/report/Layout.h"

namespace report {

enum class StripRole { Header, Data, Footer };

struct VerticalStrip {
    Band* band = nullptr;
    StripRole role = StripRole::Data;
};

// The vertical bands of `page`, left to right. Kinds that have no vertical
// form (titles, page bands, group bands) are left out; `skipped` gets them.
std::vector<VerticalStrip> VerticalStrips(Page& page, std::vector<const Band*>* skipped = nullptr);

// The strip whose cell `view` of the horizontal band `band` is (its whole
// width inside the strip), or -1.
int StripOfView(const std::vector<VerticalStrip>& strips, const Band& band, const View& view);

// One column a strip prints: the dataset row of a data strip's column (-1
// for a header or a footer), where it starts from the left margin and its
// width, all in pixels.
struct VerticalColumn {
    std::size_t strip = 0;
    std::int64_t row = -1;
    double x = 0;
    double width = 0;
};

// The columns printed together on one run of pages, and for each strip
// the rows of its dataset printed on the runs before (totals of a vertical
// footer count them too).
struct VerticalSlice {
    std::vector<VerticalColumn> columns;
    std::vector<std::int64_t> rowsBefore;
};

// A data strip stored without width (its application sets the width at run
// time) shares the room to the right margin among its columns, each at
// least this wide.
inline constexpr double kMinimumSharedColumnWidth = 40;

// Lays the columns out: `rows[i]` is the row count of strip i's dataset
// (ignored for headers and footers). A strip starts where its design places
// it, or right after the columns of the strip before it; a column that would
// cross `printableWidth` starts a new slice. There is always at least one
// slice (empty when the page has no vertical bands).
std::vector<VerticalSlice> PlanVerticalColumns(const std::vector<VerticalStrip>& strips,
                                               const std::vector<std::int64_t>& rows, double printableWidth);

// The width a strip's columns print with: its own, or for a data strip
// stored without width the share described above.
double StripColumnWidth(const std::vector<VerticalStrip>& strips, const std::vector<std::int64_t>& rows,
                        std::size_t strip, double printableWidth);

}  // namespace report
