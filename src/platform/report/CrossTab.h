#pragma once
// Cross-tabs: a dataset summarised as a grid, one line per distinct value of
// the row fields, one column per distinct value of the column fields, and in
// each cell the cell fields' totals over the rows that meet there.
//
//   CrossTabMatrix m = BuildCrossTab(spec, dataSet, [&] { CountStep(); });
//   CrossTabGrid grid = LayoutCrossTab(spec, m, {x, y, maxWidth}, measurer);
//   // grid.objects: the cells, positioned from (x, y); grid.rowBreaks: where
//   // a page may break.
//
// A cross-tab too large to print is refused before its cells are laid out
// (CrossTabException naming the figures and the limit).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/report/DataSet.h"
#include "platform/report/Errors.h"
#include "platform/report/PreparedPages.h"
#include "platform/report/Value.h"

namespace report {

CORVEXA_DECLARE_EXCEPTION(CrossTabException, ReportException);

class TextMeasurer;

// The most cells (lines × columns, before totals) one cross-tab prints: a
// few hundred pages of cells. Larger ones are refused with an error.
inline constexpr std::int64_t kMaximumCrossTabCells = 100'000;

enum class CrossFunction { None, Sum, Min, Max, Average, Count };
enum class CrossSort { Ascending, Descending, None };

// How one kind of cell looks: taken from the layout's first memo of its kind.
struct CrossCellStyle {
    Font font;
    unsigned frameLines = kFrameAll;
    double frameWidth = 1;
    Color frameColor = 0;
    Color fill = kNoColor;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Center;
    DisplayKind displayKind = DisplayKind::Text;
    std::string displayFormat;
    std::string text;        // headers of totals: the label ("Total", "Grand Total")
};

struct CrossTabSpec {
    std::string dataSetName;           // the data-bound form's dataset
    bool scriptFilled = false;         // the form a script fills cell by cell
    std::vector<std::string> rowFields, columnFields, cellFields;
    std::vector<CrossFunction> functions;   // one per cell field; Sum when missing
    CrossSort rowSort = CrossSort::Ascending, columnSort = CrossSort::Ascending;
    bool showRowTotal = true;          // a total line under the lines, and under each group of an outer row field
    bool showColumnTotal = true;       // a total column right of the columns
    bool showRowHeader = true, showColumnHeader = true, showCorner = true;
    bool repeatHeaders = true;         // columns too wide: each block repeats the line headers
    double minWidth = 0, maxWidth = 200, gapX = 3, gapY = 3;
    CrossCellStyle cell, rowHeader, columnHeader, rowTotal, columnTotal, corner;
};

// One axis of the grid: the distinct keys in print order.
struct CrossAxis {
    std::vector<std::vector<Value>> keys;
};

// What a cell's rows add up to.
struct CrossAccumulator {
    double sum = 0, min = 0, max = 0;
    std::int64_t count = 0;
    void Add(double v);
    void Merge(const CrossAccumulator& other);
    Value Result(CrossFunction function) const;
};

struct CrossTabMatrix {
    CrossAxis rows, columns;
    std::size_t cellFields = 0;
    // rows × columns × cellFields accumulators, row-major.
    std::vector<CrossAccumulator> cells;
    const CrossAccumulator& At(std::size_t row, std::size_t column, std::size_t field) const {
        return cells[(row * columns.keys.size() + column) * cellFields + field];
    }
};

// Reads the whole dataset (from its first row) into the matrix. `onRow` is
// called once per row read (the engine counts its steps there). Throws
// CrossTabException when a field is unknown or the grid is too large.
CrossTabMatrix BuildCrossTab(const CrossTabSpec& spec, IDataSet& dataSet, const std::function<void()>& onRow,
                             std::int64_t maximumCells = kMaximumCrossTabCells);

struct CrossTabGrid {
    std::vector<PageObject> objects;
    // Object indices where a new grid line starts: a page may break there.
    std::vector<std::size_t> lineStarts;
    // Each block's column headers (objects first..end) and the objects of
    // its lines (end..linesEnd): a page that goes on with the lines starts
    // with the headers again.
    struct Block {
        std::size_t first = 0, end = 0, linesEnd = 0;
    };
    std::vector<Block> blocks;
    double width = 0, height = 0;
};

// Lays the matrix out from (left, top). Columns wider than `maxWidth` in all
// continue in further blocks printed under the first one, each with its
// column headers and (when asked) the line headers again.
CrossTabGrid LayoutCrossTab(const CrossTabSpec& spec, const CrossTabMatrix& matrix, double left, double top,
                            double maxWidth, TextMeasurer& measurer);

}  // namespace report
