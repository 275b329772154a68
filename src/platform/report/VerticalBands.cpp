/*
 * Turns a page's vertical bands into strips ordered from left to right and lays their columns out
 * in slices that fit the printable width. VerticalStrips comes first: the other functions look at
 * neighbours in its list and name a strip by its index there, which is also its index in `rows`.
 * PlanVerticalColumns takes widths from StripColumnWidth and moves one running x across the
 * strips, while StripOfView only ties a view to a strip.
 */
#include "platform/report/VerticalBands.h"

#include <algorithm>

namespace report {

namespace {

// Positions in layouts are fractions of a pixel written in decimal.
constexpr double kTolerance = 0.5;

}  // namespace

// The strips point at the page's own bands, which must stay in place while the strips are in use.
std::vector<VerticalStrip> VerticalStrips(Page& page, std::vector<const Band*>* skipped) {
    std::vector<VerticalStrip> strips;
    for (Band& b : page.bands) {
        if (!b.vertical) continue;
        switch (b.kind) {
        case BandKind::Header: strips.push_back({&b, StripRole::Header}); break;
        case BandKind::Footer: strips.push_back({&b, StripRole::Footer}); break;
        case BandKind::MasterData:
        case BandKind::DetailData:
        case BandKind::SubdetailData: strips.push_back({&b, StripRole::Data}); break;
        default:
            if (skipped) skipped->push_back(&b);
            break;
        }
    }
    // Stable, so bands with the same left keep their page order; which strip follows which decides
    // headers and footers later.
    std::stable_sort(strips.begin(), strips.end(),
                     [](const VerticalStrip& a, const VerticalStrip& b) { return a.band->left < b.band->left; });
    return strips;
}

int StripOfView(const std::vector<VerticalStrip>& strips, const Band& band, const View& view) {
    const double left = band.left + view.left, right = left + view.width;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        const Band& s = *strips[i].band;
        if (left >= s.left - kTolerance && right <= s.left + s.width + kTolerance) return static_cast<int>(i);
    }
    return -1;
}

double StripColumnWidth(const std::vector<VerticalStrip>& strips, const std::vector<std::int64_t>& rows,
                        std::size_t strip, double printableWidth) {
    const VerticalStrip& s = strips[strip];
    if (s.band->width > 0 || s.role != StripRole::Data) return std::max(0.0, s.band->width);
    // A strip beyond the end of `rows` counts as having no rows.
    const std::int64_t count = strip < rows.size() ? rows[strip] : 0;
    if (count <= 0) return 0;
    // The room to the right margin, less the footers that close this strip's columns.
    double room = printableWidth - s.band->left;
    // With 700 printable, a strip at 100, a footer of 80 and 4 rows, each column gets (600 - 80) /
    // 4 = 130; with 20 rows the share of 26 is raised to 40.
    for (std::size_t k = strip + 1; k < strips.size() && strips[k].role == StripRole::Footer; ++k)
        room -= std::max(0.0, strips[k].band->width);
    return std::max(kMinimumSharedColumnWidth, room / static_cast<double>(count));
}

std::vector<VerticalSlice> PlanVerticalColumns(const std::vector<VerticalStrip>& strips,
                                               const std::vector<std::int64_t>& rows, double printableWidth) {
    std::vector<VerticalSlice> slices(1);
    if (strips.empty()) return slices;
    slices.back().rowsBefore.assign(strips.size(), 0);
    const double start = strips.front().band->left;
    double x = start;
    int openHeader = -1;   // the header whose columns follow: printed again on a new slice
    for (std::size_t i = 0; i < strips.size(); ++i) {
        const VerticalStrip& s = strips[i];
        const double width = StripColumnWidth(strips, rows, i, printableWidth);
        // Keeps the gap of the design between strips; overlapping strips add nothing, so x never
        // moves back.
        if (i > 0) {
            const Band& before = *strips[i - 1].band;
            x += std::max(0.0, s.band->left - (before.left + before.width));
        }
        // A header stays open only for the data strip right after it and that strip's footers.
        if (s.role == StripRole::Header) openHeader = static_cast<int>(i);
        else if (s.role == StripRole::Data && (i == 0 || strips[i - 1].role != StripRole::Header)) openHeader = -1;
        const std::int64_t count = s.role == StripRole::Data ? (i < rows.size() ? rows[i] : 0) : 1;
        for (std::int64_t row = 0; row < count; ++row) {
            // A column wider than the page still prints, alone or after its header, because an
            // empty slice is never broken. With a header of 100, rows of 80 and 500 printable,
            // rows 0 to 4 end at 500 and row 5 opens a new slice.
            if (x + width > printableWidth + 0.01 && !slices.back().columns.empty()) {
                // Running totals: the counts of the slice before plus its own data columns;
                // repeated headers have row -1 and are not counted.
                std::vector<std::int64_t> before = slices.back().rowsBefore;
                for (const VerticalColumn& c : slices.back().columns)
                    if (c.row >= 0) ++before[c.strip];
                slices.push_back({{}, std::move(before)});
                x = start;
                if (openHeader >= 0 && static_cast<std::size_t>(openHeader) != i) {
                    const double headerWidth = StripColumnWidth(strips, rows, static_cast<std::size_t>(openHeader), printableWidth);
                    slices.back().columns.push_back({static_cast<std::size_t>(openHeader), -1, x, headerWidth});
                    x += headerWidth;
                }
            }
            slices.back().columns.push_back({i, s.role == StripRole::Data ? row : -1, x, width});
            x += width;
        }
        if (s.role == StripRole::Footer) openHeader = -1;
    }
    return slices;
}

}  // namespace report
