#pragma once
// The geometry steps of printing a band, kept free of the engine's state so
// that each can be checked on its own.
#include <vector>

namespace report {

// A printed view of a band: where the layout placed it and how tall it came
// out (taller than designed when its text stretched it).
struct PlacedView {
    double left = 0, top = 0, width = 0, height = 0;
    double printedHeight = 0;
    bool shifts = true;      // false: it keeps its place whatever grows above it
};

// How far each view moves down: by the growth of the views above it that
// share part of its width, added up along chains of such views. Views are
// given in any order; the result is in the same order.
std::vector<double> GrowthShifts(const std::vector<PlacedView>& views);

// What one view of a band printed covers, from the band's top.
struct ObjectSpan {
    double top = 0, bottom = 0;
};

// Where the piece of a band that starts at `start` ends when `room` is left
// on the page: at start + room, or higher, at the top of a view that would
// cross that line, so that the view moves whole to the next page. A view
// taller than a whole page is left where it is (the piece ends at
// start + room). Views above `start` belong to earlier pieces.
double NextBandBreak(const std::vector<ObjectSpan>& views, double start, double room);

}  // namespace report
