/*
 * Checks two band layout calculations against tables of cases: how far views move down when those
 * above them print taller than designed, and where a band is cut when it runs past the room left
 * on a page. The tests share no state, and a failing row is reported by its name.
 */
#include <gtest/gtest.h>

#include "platform/report/BandLayout.h"

namespace report {
namespace {

TEST(GrowthShifts, ViewsMoveByTheGrowthAboveThem) {
    // left, top, width, height, printed height, shifts
    struct Case {
        const char* name;
        std::vector<PlacedView> views;
        // Matched to the views by index, not by height on the page. In the chain case the view
        // listed first lies lowest: the top view grows by 10, the middle one by 5, so the lowest
        // moves by 15.
        std::vector<double> shifts;
    } cases[] = {
        {"nothing grew", {{0, 0, 100, 20, 20, true}, {0, 20, 100, 20, 20, true}}, {0, 0}},
        {"a view under a grown one moves by its growth", {{0, 0, 100, 20, 35, true}, {0, 20, 100, 20, 20, true}}, {0, 15}},
        {"a view beside it stays", {{0, 0, 100, 20, 35, true}, {100, 20, 50, 20, 20, true}}, {0, 0}},
        {"a view overlapping it vertically is not under it", {{0, 0, 100, 20, 35, true}, {50, 10, 100, 20, 20, true}}, {0, 0}},
        {"growth adds up down a chain",
         {{0, 40, 100, 20, 20, true}, {0, 0, 100, 20, 30, true}, {0, 20, 100, 20, 25, true}},
         {15, 0, 10}},
        {"the larger of two growths above wins",
         {{0, 0, 50, 20, 60, true}, {50, 0, 50, 20, 30, true}, {0, 20, 100, 10, 10, true}},
         {0, 0, 40}},
        {"a view that does not shift keeps its place, and passes its own growth on",
         {{0, 0, 100, 20, 40, true}, {0, 20, 100, 20, 30, false}, {0, 40, 100, 20, 20, true}},
         {0, 0, 20}},
        {"shrinking is no growth", {{0, 0, 100, 20, 5, true}, {0, 20, 100, 20, 20, true}}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(GrowthShifts(c.views), c.shifts) << c.name;
}

}  // namespace
}  // namespace report

namespace report {
namespace {

TEST(NextBandBreak, ViewsCrossingTheLineMoveWholeToTheNextPage) {
    struct Case {
        const char* name;
        std::vector<ObjectSpan> views;
        // The line lies at start + room, and end is where the piece stops. From 250 with room 150
        // the line is at 400, so a view from 380 to 420 pulls the end up to 380. A view that
        // begins at start cannot be pushed on, as the piece would be empty, so the cut stays at
        // 400.
        double start, room, end;
    } cases[] = {
        {"nothing in the way", {{0, 20}, {300, 320}}, 0, 200, 200},
        {"a view crossing the line starts the next piece", {{0, 20}, {190, 230}}, 0, 200, 190},
        {"the highest of several crossing views", {{150, 260}, {180, 230}, {0, 20}}, 0, 200, 150},
        {"a later piece", {{250, 270}, {380, 420}}, 250, 150, 380},
        {"a view starting the piece and taller than a page stays", {{250, 900}, {300, 320}}, 250, 150, 400},
        {"views of earlier pieces are not looked at", {{100, 500}}, 250, 150, 400},
        {"a view ending on the line fits", {{100, 200}}, 0, 200, 200},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(NextBandBreak(c.views, c.start, c.room), c.end) << c.name;
}

}  // namespace
}  // namespace report
