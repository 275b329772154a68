#pragma once
// Where the columns of a page stand, and the paper of a page that grows with
// what it holds (an endless page).
//
//   std::vector<double> lefts = report::PageColumnLefts(page);  // empty: one column
//   ...bands placed at margin + lefts[column]...
//   report::FitEndlessPage(page, prepared, 0);                  // once the page is full
#include <cstddef>
#include <vector>

#include "platform/report/Layout.h"

namespace report {

// The longest page side that PDF readers take: 200 inches (14 400 points).
// An endless page that would grow past it goes on on a new page.
inline constexpr double kMaximumPageSideMm = 14400.0 / 72 * 25.4;
inline constexpr double kMaximumPageSidePx = kMaximumPageSideMm * kPixelsPerMm;

// More page columns than this are not laid out (they would stand off the paper).
inline constexpr int kMaximumPageColumns = 64;

// Each page column's left edge in pixels right of the left margin: the
// stored positions, else one column width apart (the printable width shared
// out when no width is stored). Empty for a page of one column.
std::vector<double> PageColumnLefts(const Page& page);

// Sets the paper of a finished endless page from its bands (those from
// `firstBand` on): as tall as its lowest band and the bottom margin, as wide
// as its rightmost object and the right margin but never narrower than its
// paper; both within kMaximumPageSideMm.
void FitEndlessPage(const Page& page, PreparedPage& prepared, std::size_t firstBand);

}  // namespace report
