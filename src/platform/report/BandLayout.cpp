/*
 * Computes from plain geometry, with no state kept between calls, how far stretched views push
 * down those beneath them and where a band too tall for the page is cut.
 */
#include "platform/report/BandLayout.h"

#include <algorithm>
#include <numeric>

namespace report {

std::vector<double> GrowthShifts(const std::vector<PlacedView>& views) {
    std::vector<double> shift(views.size(), 0);
    std::vector<std::size_t> order(views.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Going from top to bottom makes shift[j] final before a lower view adds to it.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return views[a].top < views[b].top; });
    for (std::size_t oi = 0; oi < order.size(); ++oi) {
        const std::size_t i = order[oi];
        const PlacedView& v = views[i];
        if (!v.shifts) continue;
        for (std::size_t oj = 0; oj < oi; ++oj) {
            const std::size_t j = order[oj];
            const PlacedView& u = views[j];
            if (u.top + u.height > v.top + 0.5) continue;                          // not above it
            if (u.left >= v.left + v.width || v.left >= u.left + u.width) continue;  // beside it
            const double grownBy = std::max(0.0, u.printedHeight - u.height);
            // The largest push wins, so neighbours growing 10 and 4 move a view below both by 10,
            // while growths of 10 and then 5 in a chain move the last view by 15.
            shift[i] = std::max(shift[i], shift[j] + grownBy);
        }
    }
    return shift;
}

double NextBandBreak(const std::vector<ObjectSpan>& views, double start, double room) {
    constexpr double kTolerance = 0.01;
    const double limit = start + room;
    double end = limit;
    for (const ObjectSpan& v : views)
        // A view at the piece's very top cannot move further down: it stays.
        if (v.top > start + kTolerance && v.top < limit - kTolerance && v.bottom > limit + kTolerance) end = std::min(end, v.top);
    return end;
}

}  // namespace report
