/*
 * Summarises a dataset into a grid of lines by columns and turns that grid into positioned text
 * objects. BuildCrossTab reads the rows once, numbers the line and column keys as they appear,
 * gathers values per meeting cell, then rearranges everything into print order. LayoutCrossTab
 * hands the finished matrix to a GridWriter, which lists lines and columns with their totals, fits
 * the widths, splits the columns into blocks and writes the blocks one under another. Totals are
 * merged from the cells' accumulators while laying out, so the matrix itself holds no totals.
 */
#include "platform/report/CrossTab.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <unordered_map>

#include "platform/report/TextMeasure.h"

namespace report {

// ---- accumulating --------------------------------------------------------------

void CrossAccumulator::Add(double v) {
    // The first value seeds both extremes; otherwise the fields' starting values would compete
    // with the data, and a set of negatives could report a maximum it never contained.
    if (count == 0) min = max = v;
    sum += v;
    min = std::min(min, v);
    max = std::max(max, v);
    ++count;
}

// Combines raw figures, not finished results, which keeps averages weighted: a cell holding 10 and
// 20 merged with one holding 60 gives sum 90 over count 3, so 30, where averaging the two averages
// would give 37.5. An empty side contributes nothing, so its unset extremes never reach the
// result.
void CrossAccumulator::Merge(const CrossAccumulator& other) {
    if (other.count == 0) return;
    if (count == 0) {
        min = other.min;
        max = other.max;
    } else {
        min = std::min(min, other.min);
        max = std::max(max, other.max);
    }
    sum += other.sum;
    count += other.count;
}

// Works from what Add and Merge gathered and may be called repeatedly. None is treated as Sum, and
// Count covers the values added, which leaves out the nulls that BuildCrossTab skips.
Value CrossAccumulator::Result(CrossFunction function) const {
    // No rows meet in this cell: it prints empty, not as a zero that was never counted.
    if (count == 0) return Value();
    switch (function) {
    case CrossFunction::Count: return Value::Integer(count);
    case CrossFunction::Min: return Value::Number(min);
    case CrossFunction::Max: return Value::Number(max);
    case CrossFunction::Average: return Value::Number(sum / static_cast<double>(count));
    case CrossFunction::None:
    case CrossFunction::Sum: break;
    }
    return Value::Number(sum);
}

namespace {

// Keys order as their values do: empty first, numbers and dates by value,
// the rest by text.
int CompareValues(const Value& a, const Value& b) {
    // With one null the difference gives the order: a null against a value is 0 - 1 = -1, so the
    // null comes first. Two nulls compare equal and therefore form one key.
    if (a.IsNull() || b.IsNull()) return static_cast<int>(!a.IsNull()) - static_cast<int>(!b.IsNull());
    const bool numberA = a.IsNumeric() || a.IsDateLike(), numberB = b.IsNumeric() || b.IsDateLike();
    if (numberA && numberB) {
        const double x = a.AsNumber(), y = b.AsNumber();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // When the kinds differ, numbers and dates go before text, so a field of mixed kinds still has
    // one order.
    if (numberA != numberB) return numberA ? -1 : 1;
    return a.AsText().compare(b.AsText());
}

// Compares field by field and lets the first difference decide. It also defines identity in
// KeyIndex: keys of which neither is less than the other share one number, so an integer 1 and a
// decimal 1.0 land on the same line.
struct KeyLess {
    bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (int c = CompareValues(a[i], b[i])) return c < 0;
        return a.size() < b.size();
    }
};

// Resolves names to positions before any row is read, so a missing field stops the build at once.
// The result keeps the order of the names, which decides the nesting of the keys.
std::vector<int> FieldIndices(const IDataSet& ds, const std::vector<std::string>& names, const std::string& dataSetName) {
    std::vector<int> out;
    for (const std::string& name : names) {
        const int index = ds.FieldIndex(name);
        if (index < 0) throw CrossTabException("dataset \"" + dataSetName + "\" has no field \"" + name + "\"");
        out.push_back(index);
    }
    return out;
}

// Distinct keys in the order they came, each with its number.
class KeyIndex {
public:
    // Returns the number of the key, giving a new one the next number, which is the count of keys
    // before it is appended. A known key keeps its first number.
    std::size_t Find(std::vector<Value>&& key) {
        auto [it, added] = ids_.try_emplace(std::move(key), keys_.size());
        if (added) keys_.push_back(&it->first);
        return it->second;
    }
    std::size_t Size() const { return keys_.size(); }
    // The numbers in print order, and the keys in that order.
    std::vector<std::size_t> Order(CrossSort sort, CrossAxis& axis) const {
        // Position i of the result holds the first-sight number of the key printed at i. If B, A,
        // C arrive as 0, 1, 2, ascending order gives {1, 0, 2}. The keys are appended to the axis,
        // so it must come in empty.
        std::vector<std::size_t> order(keys_.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        if (sort != CrossSort::None) {
            // The map is already sorted: walk it.
            order.clear();
            for (const auto& [key, id] : ids_) order.push_back(id);
            if (sort == CrossSort::Descending) std::reverse(order.begin(), order.end());
        }
        for (std::size_t id : order) axis.keys.push_back(*keys_[id]);
        return order;
    }

private:
    // The map owns the keys and the vector points at them by number. Map nodes stay in place as
    // others are inserted, which keeps the pointers valid; a copied KeyIndex would still point
    // into the original's map.
    std::map<std::vector<Value>, std::size_t, KeyLess> ids_;
    std::vector<const std::vector<Value>*> keys_;
};

// With no fields the key is empty and equal for every row, so a cross-tab without row or column
// fields collapses to a single line or column on that axis.
std::vector<Value> ReadKey(const IDataSet& ds, const std::vector<int>& fields) {
    std::vector<Value> key;
    key.reserve(fields.size());
    for (int f : fields) key.push_back(ds.FieldValue(f));
    return key;
}

}  // namespace

// Numbers are handed out before the print order is known, so cells are first stored sparsely by
// number and moved to their final places after the last row. The limit counts lines times columns,
// not multiplied by the cell fields.
CrossTabMatrix BuildCrossTab(const CrossTabSpec& spec, IDataSet& ds, const std::function<void()>& onRow,
                             std::int64_t maximumCells) {
    if (spec.cellFields.empty()) throw CrossTabException("no cell fields to add up");
    const std::vector<int> rowFields = FieldIndices(ds, spec.rowFields, spec.dataSetName);
    const std::vector<int> columnFields = FieldIndices(ds, spec.columnFields, spec.dataSetName);
    const std::vector<int> cellFields = FieldIndices(ds, spec.cellFields, spec.dataSetName);
    const std::size_t fieldCount = cellFields.size();
    KeyIndex rows, columns;
    // Cells as they come, by (line, column) numbers of first sight.
    std::unordered_map<std::uint64_t, std::vector<CrossAccumulator>> sparse;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        if (onRow) onRow();
        const std::size_t row = rows.Find(ReadKey(ds, rowFields));
        const std::size_t column = columns.Find(ReadKey(ds, columnFields));
        // Refused as soon as the grid outgrows the limit, before the rest is read.
        const auto cellsSoFar = static_cast<std::int64_t>(rows.Size()) * static_cast<std::int64_t>(columns.Size());
        // The product counts pairs that never meet too, because the final matrix is dense: 1,000
        // lines by 50 columns are 50,000 cells even when few of them hold data.
        if (cellsSoFar > maximumCells)
            throw CrossTabException("the grid has more than " + std::to_string(maximumCells) + " cells (" +
                                    std::to_string(rows.Size()) + " lines by " + std::to_string(columns.Size()) +
                                    " columns already, and more rows to read); narrow the data it summarises");
        auto& cell = sparse[(static_cast<std::uint64_t>(row) << 32) | column];
        if (cell.empty()) cell.resize(fieldCount);
        for (std::size_t f = 0; f < fieldCount; ++f) {
            const Value& v = ds.FieldValue(cellFields[f]);
            // A null adds neither to the count nor to the extremes. Its line and column are
            // already registered, so they still appear, with an empty cell if nothing else falls
            // there.
            if (v.IsNull()) continue;
            cell[f].Add(v.AsNumber());
        }
    }
    CrossTabMatrix m;
    m.cellFields = fieldCount;
    const std::vector<std::size_t> rowOrder = rows.Order(spec.rowSort, m.rows);
    const std::vector<std::size_t> columnOrder = columns.Order(spec.columnSort, m.columns);
    std::vector<std::size_t> rowPlace(rowOrder.size()), columnPlace(columnOrder.size());
    // Inverts the order, from print position to number into number to print position: {2, 0, 1}
    // gives places 1, 2, 0 for the numbers 0, 1, 2.
    for (std::size_t i = 0; i < rowOrder.size(); ++i) rowPlace[rowOrder[i]] = i;
    for (std::size_t i = 0; i < columnOrder.size(); ++i) columnPlace[columnOrder[i]] = i;
    // Pairs that never met keep a default accumulator here, so the matrix has an entry for every
    // combination.
    m.cells.resize(rowOrder.size() * columnOrder.size() * fieldCount);
    for (auto& [key, accumulators] : sparse) {
        const std::size_t row = rowPlace[key >> 32], column = columnPlace[key & 0xFFFFFFFFu];
        for (std::size_t f = 0; f < fieldCount; ++f)
            m.cells[(row * columnOrder.size() + column) * fieldCount + f] = accumulators[f];
    }
    return m;
}

// ---- laying out ----------------------------------------------------------------

namespace {


// One printed cell before it has its place.
struct GridCell {
    // Points at a style inside the CrossTabSpec, so a cell must not outlive it. Put dereferences
    // it without a test; whoever makes a cell has to set it.
    const CrossCellStyle* style = nullptr;
    std::string text;
    CellValue value;
};

// Keeps references to the spec, the matrix and the measurer, which must outlive it. Hiding a
// header sets its level count here to zero, but grouping in Lines and DataColumns still follows
// the spec's fields, so subtotals remain when headers are hidden.
class GridWriter {
public:
    GridWriter(const CrossTabSpec& spec, const CrossTabMatrix& m, TextMeasurer& measurer)
        : spec_(spec), m_(m), measurer_(measurer), rowLevels_(spec.showRowHeader ? spec.rowFields.size() : 0),
          columnLevels_(spec.showColumnHeader ? spec.columnFields.size() : 0),
          fieldNames_(spec.showColumnHeader && m.cellFields > 1), headerRows_(columnLevels_ + (fieldNames_ ? 1 : 0)) {}

    CrossTabGrid Lay(double left, double top, double maxWidth);

private:
    // A column of the grid: the line headers' columns first, then one per
    // (column key, cell field), each group of an outer column field followed
    // by its totals, then the grand totals.
    struct GridColumn {
        std::size_t headerLevel = 0;   // line header columns: which row field
        bool isHeader = false;
        bool isTotal = false;
        // An index into the matrix's column keys in print order; for a total it is the first key
        // of its range, and keyTo is one past the last.
        std::size_t key = 0, field = 0;
        double width = 0;
        // Totals: of the column keys key..keyTo, which share their first
        // `level` keys (level 0: every column).
        std::size_t keyTo = 0;
        std::size_t level = 0;
    };
    std::vector<GridColumn> DataColumns() const;

    double Measure(const CrossCellStyle& style, const std::string& text);
    GridCell ValueCell(const CrossCellStyle& style, const Value& v) const;
    Value Total(std::size_t rowFrom, std::size_t rowTo, std::size_t columnFrom, std::size_t columnTo, std::size_t field) const;
    CrossFunction FunctionOf(std::size_t field) const {
        return field < spec_.functions.size() ? spec_.functions[field] : CrossFunction::Sum;
    }
    void Put(CrossTabGrid& grid, const GridCell& cell, double x, double y, double width, double height) const;
    // The text of line `line` in grid column `column`: a line header, a cell or a total.
    // A line of the grid: one line of the matrix, or the total of the lines
    // from..to that share their first `level` keys (level 0: every line).
    struct Line {
        // Matrix lines in print order, with `to` one past the last, so a plain line r is r..r + 1.
        std::size_t from = 0, to = 0;
        int level = -1;       // -1: a line of the matrix
    };
    std::vector<Line> Lines() const;
    // What line `line` prints in grid column `column`: a header, a cell or a total.
    GridCell LineCell(const Line& line, const GridColumn& column) const;

    // Each column as wide as its widest text needs, within the spec's bounds.
    void FitColumns(std::vector<GridColumn>& header, std::vector<GridColumn>& data, const std::vector<Line>& lines);
    double RowHeight();
    // Blocks of data columns that fit beside the line headers; a column
    // key's cell fields stay together.
    std::vector<std::pair<std::size_t, std::size_t>> Blocks(const std::vector<GridColumn>& data, double headerWidth,
                                                            double maxWidth) const;
    // One block: where it starts and which data columns it holds.
    struct BlockPlace {
        std::size_t from = 0, to = 0;
        double left = 0;
        std::vector<double> xs;   // left of each data column of the block
        bool withHeaders = false;
    };
    void LayColumnHeaders(CrossTabGrid& grid, const BlockPlace& place, const std::vector<GridColumn>& header,
                          const std::vector<GridColumn>& data, double& y, double height);
    void LayHeaderRow(CrossTabGrid& grid, const BlockPlace& place, const std::vector<GridColumn>& data, std::size_t level,
                      double y, double height);

    const CrossTabSpec& spec_;
    const CrossTabMatrix& m_;
    TextMeasurer& measurer_;
    const std::size_t rowLevels_, columnLevels_;
    const bool fieldNames_;           // a row of cell field names under the column keys
    const std::size_t headerRows_;
    // Text widths already measured, one map per style because the same text can differ in width
    // between fonts. The slot order is the one of the list in Measure, and the array size must
    // match that list.
    std::unordered_map<std::string, double> widths_[6];
};

// Finds the style by address, not by content, so callers must pass a style that is a member of
// spec_. A copy would fall through to slot 5 and share the corner's cached widths.
double GridWriter::Measure(const CrossCellStyle& style, const std::string& text) {
    const CrossCellStyle* styles[] = {&spec_.cell, &spec_.rowHeader, &spec_.columnHeader,
                                      &spec_.rowTotal, &spec_.columnTotal, &spec_.corner};
    std::size_t slot = 0;
    while (slot < 5 && styles[slot] != &style) ++slot;
    auto [it, added] = widths_[slot].try_emplace(text, 0.0);
    if (added) it->second = text.empty() ? 0.0 : measurer_.TextWidth(style.font, text, false);
    return it->second;
}

GridCell GridWriter::ValueCell(const CrossCellStyle& style, const Value& v) const {
    GridCell cell;
    cell.style = &style;
    // A null keeps its style and has no text, so Put still draws the cell with its frame and fill.
    if (v.IsNull()) return cell;
    AppendFormatted(cell.text, v, style.displayKind, style.displayFormat);
    cell.value = ToCellValue(v);
    return cell;
}

// Both ranges exclude their end. The cells are merged anew at each call, so the cost grows with
// the area covered; an empty range gives a null value.
Value GridWriter::Total(std::size_t rowFrom, std::size_t rowTo, std::size_t columnFrom, std::size_t columnTo,
                        std::size_t field) const {
    CrossAccumulator total;
    for (std::size_t r = rowFrom; r < rowTo; ++r)
        for (std::size_t c = columnFrom; c < columnTo; ++c) total.Merge(m_.At(r, c, field));
    return total.Result(FunctionOf(field));
}

std::vector<GridWriter::Line> GridWriter::Lines() const {
    const std::size_t count = m_.rows.keys.size(), levels = spec_.rowFields.size();
    auto samePrefix = [&](std::size_t a, std::size_t b, std::size_t keys) {
        for (std::size_t i = 0; i < keys; ++i)
            if (!(m_.rows.keys[a][i] == m_.rows.keys[b][i])) return false;
        return true;
    };
    std::vector<Line> lines;
    std::vector<std::size_t> groupStart(levels + 1, 0);
    for (std::size_t r = 0; r < count; ++r) {
        // A group is a run of neighbouring lines. Without sorting, an outer key that comes back
        // after another one starts a new group with its own total.
        for (std::size_t k = 1; k < levels; ++k)
            if (r == 0 || !samePrefix(r - 1, r, k)) groupStart[k] = r;
        lines.push_back({r, r + 1, -1});
        if (!spec_.showRowTotal) continue;
        // The groups of the outer fields that end here, innermost first.
        for (std::size_t k = levels; k-- > 1;)
            if (r + 1 == count || !samePrefix(r, r + 1, k)) lines.push_back({groupStart[k], r + 1, static_cast<int>(k)});
    }
    // Added even when there are no lines; it then covers 0..0 and its values print empty.
    if (spec_.showRowTotal) lines.push_back({0, count, 0});
    return lines;
}

// Used twice for the same cell, by FitColumns to measure it and by Lay to print it, so the width
// is taken from exactly the text that is printed.
GridCell GridWriter::LineCell(const Line& line, const GridColumn& column) const {
    const bool total = line.level >= 0;
    if (column.isHeader) {
        GridCell cell;
        if (total) {
            // The label stands in the column of the first key the lines do not share.
            cell.style = &spec_.rowTotal;
            if (column.headerLevel == static_cast<std::size_t>(line.level))
                cell.text = spec_.rowTotal.text.empty() ? "Total" : spec_.rowTotal.text;
            return cell;
        }
        cell.style = &spec_.rowHeader;
        const std::vector<Value>& key = m_.rows.keys[line.from];
        // An outer level prints once for the lines that share it.
        bool sameAsAbove = line.from > 0;
        for (std::size_t l = 0; l <= column.headerLevel && sameAsAbove; ++l)
            sameAsAbove = m_.rows.keys[line.from - 1][l] == key[l];
        // The innermost column prints its key on every line, while an outer one is left blank
        // below its first line. Comparing the keys up to this level, and not this one alone, makes
        // (B,1,x) after (A,1,y) print its 1 again.
        if (column.headerLevel + 1 < key.size() && sameAsAbove) return cell;
        key[column.headerLevel].AppendText(cell.text);
        cell.value = ToCellValue(key[column.headerLevel]);
        return cell;
    }
    // Where a total line crosses a total column the line's style wins, and the value is taken over
    // both ranges at once.
    if (column.isTotal)
        return ValueCell(total ? spec_.rowTotal : spec_.columnTotal, Total(line.from, line.to, column.key, column.keyTo, column.field));
    if (total) return ValueCell(spec_.rowTotal, Total(line.from, line.to, column.key, column.key + 1, column.field));
    return ValueCell(spec_.cell, m_.At(line.from, column.key, column.field).Result(FunctionOf(column.field)));
}

void GridWriter::Put(CrossTabGrid& grid, const GridCell& cell, double x, double y, double width, double height) const {
    const CrossCellStyle& s = *cell.style;
    TextObject t;
    t.bounds = {x, y, width, height};
    t.text = cell.text;
    t.font = s.font;
    t.gapX = spec_.gapX;
    t.gapY = spec_.gapY;
    t.frame = {s.frameLines, s.frameWidth, s.frameColor};
    t.value = cell.value;
    // The format goes along only where there is a non-text value to apply it to; the text itself
    // was already formatted in ValueCell.
    if (s.displayKind != DisplayKind::Text && cell.value.kind != CellValue::Kind::Text) t.displayFormat = s.displayFormat;
    t.fill = s.fill;
    t.hAlign = s.hAlign;
    t.vAlign = s.vAlign;
    // RowHeight allows for a single line of text, so a wrapped second line would have no room.
    t.wordWrap = false;
    t.dataCell = true;
    grid.objects.emplace_back(std::move(t));
}

// The counterpart of Lines for the other axis, except that every key and every total yields one
// column per cell field, side by side. Blocks and LayHeaderRow depend on those fields being
// adjacent.
std::vector<GridWriter::GridColumn> GridWriter::DataColumns() const {
    const std::size_t count = m_.columns.keys.size(), levels = spec_.columnFields.size(), fields = m_.cellFields;
    auto samePrefix = [&](std::size_t a, std::size_t b, std::size_t keys) {
        for (std::size_t i = 0; i < keys; ++i)
            if (!(m_.columns.keys[a][i] == m_.columns.keys[b][i])) return false;
        return true;
    };
    std::vector<GridColumn> data;
    auto totals = [&](std::size_t from, std::size_t to, std::size_t level) {
        // Filled by position, so the order of GridColumn's members matters here and in the plain
        // columns below. The width starts at 0 and is set by FitColumns.
        for (std::size_t f = 0; f < fields; ++f) data.push_back({0, false, true, from, f, 0, to, level});
    };
    std::vector<std::size_t> groupStart(levels + 1, 0);
    for (std::size_t c = 0; c < count; ++c) {
        for (std::size_t k = 1; k < levels; ++k)
            if (c == 0 || !samePrefix(c - 1, c, k)) groupStart[k] = c;
        // The level is the full number of column fields, one more than the deepest subtotal can
        // have.
        for (std::size_t f = 0; f < fields; ++f) data.push_back({0, false, false, c, f, 0, c + 1, levels});
        if (!spec_.showColumnTotal) continue;
        // The groups of the outer fields that end here, innermost first.
        for (std::size_t k = levels; k-- > 1;)
            if (c + 1 == count || !samePrefix(c, c + 1, k)) totals(groupStart[k], c + 1, k);
    }
    if (spec_.showColumnTotal) totals(0, count, 0);
    return data;
}

void GridWriter::FitColumns(std::vector<GridColumn>& header, std::vector<GridColumn>& data, const std::vector<Line>& lines) {
    auto fit = [&](GridColumn& column, const CrossCellStyle& style, const std::string& text) {
        // Room for the gap on both sides and one unit to spare. Widths only grow here, so the
        // order in which texts are offered does not matter.
        column.width = std::max(column.width, Measure(style, text) + 2 * spec_.gapX + 1);
    };
    for (GridColumn& column : header) {
        if (spec_.showCorner) fit(column, spec_.corner, spec_.rowFields[column.headerLevel]);
        for (const Line& line : lines) fit(column, spec_.rowHeader, LineCell(line, column).text);
    }
    std::string keyText;
    for (GridColumn& column : data) {
        if (column.isTotal) fit(column, spec_.columnTotal, spec_.columnTotal.text.empty() ? "Total" : spec_.columnTotal.text);
        else if (columnLevels_ > 0) {
            keyText.clear();
            m_.columns.keys[column.key][columnLevels_ - 1].AppendText(keyText);
            // With several cell fields the key spans several columns, and demanding its full width
            // from each would make them too wide. Outer keys are not measured at all, for the same
            // reason.
            if (m_.cellFields == 1) fit(column, spec_.columnHeader, keyText);
        }
        if (fieldNames_) fit(column, spec_.columnHeader, spec_.cellFields[column.field]);
        for (const Line& line : lines) {
            const GridCell cell = LineCell(line, column);
            fit(column, *cell.style, cell.text);
        }
    }
    // The limits apply after the measuring. The inner max keeps the upper bound from falling below
    // the lower, which std::clamp requires: a minimum of 40 with a maximum of 30 gives 40
    // everywhere.
    for (auto* columns : {&header, &data})
        for (GridColumn& column : *columns) column.width = std::clamp(column.width, spec_.minWidth, std::max(spec_.minWidth, spec_.maxWidth));
}

// One height serves header rows, lines and totals alike, taken from the tallest font. A line
// height of 9.2 with a gap of 1 gives 11.2, rounded up to 12.
double GridWriter::RowHeight() {
    double lineHeight = 0;
    for (const CrossCellStyle* s : {&spec_.cell, &spec_.rowHeader, &spec_.columnHeader, &spec_.rowTotal, &spec_.columnTotal, &spec_.corner})
        lineHeight = std::max(lineHeight, measurer_.LineHeight(s->font));
    return std::ceil(lineHeight + 2 * spec_.gapY);
}

// Fills each block greedily. With headers of 100, a limit of 300 and groups of 80, the first block
// takes two groups (260), as a third would reach 340. Without repeated headers the next block
// starts from 0 and takes three (240).
std::vector<std::pair<std::size_t, std::size_t>> GridWriter::Blocks(const std::vector<GridColumn>& data, double headerWidth,
                                                                    double maxWidth) const {
    std::vector<std::pair<std::size_t, std::size_t>> blocks;   // data column ranges
    for (std::size_t from = 0; from < data.size();) {
        double width = (blocks.empty() || spec_.repeatHeaders) ? headerWidth : 0;
        std::size_t to = from;
        while (to < data.size()) {
            std::size_t groupEnd = to;
            double groupWidth = 0;
            // The level has to match as well: totals of two nested groups can start at the same
            // key and stand next to each other, yet they are separate groups.
            while (groupEnd < data.size() && data[groupEnd].key == data[to].key && data[groupEnd].isTotal == data[to].isTotal &&
                   data[groupEnd].level == data[to].level)
                groupWidth += data[groupEnd++].width;
            // The first group of a block is accepted even if it is wider than the limit; otherwise
            // the block would stay empty and the outer loop would never advance. The 0.01 absorbs
            // rounding in the summed widths.
            if (to > from && width + groupWidth > maxWidth + 0.01) break;
            width += groupWidth;
            to = groupEnd;
        }
        blocks.emplace_back(from, to);
        from = to;
    }
    // With no data columns one empty block remains, so the line headers are still printed.
    if (blocks.empty()) blocks.emplace_back(0, 0);
    return blocks;
}

// Column headers: an outer level spans the columns that share it.
void GridWriter::LayColumnHeaders(CrossTabGrid& grid, const BlockPlace& place, const std::vector<GridColumn>& header,
                                  const std::vector<GridColumn>& data, double& y, double height) {
    // Moves the caller's y down one row per level, which leaves it where the first line of the
    // block belongs. With no header rows nothing is written and y stays.
    for (std::size_t level = 0; level < headerRows_; ++level) {
        grid.lineStarts.push_back(grid.objects.size());
        // The corner cells are written once, with the first row, and are tall enough to cover all
        // the header rows beside the column keys.
        if (place.withHeaders && level == 0 && spec_.showCorner) {
            double cx = place.left;
            for (const GridColumn& column : header) {
                Put(grid, {&spec_.corner, spec_.rowFields[column.headerLevel], {}}, cx, y, column.width,
                    height * static_cast<double>(headerRows_));
                cx += column.width;
            }
        }
        LayHeaderRow(grid, place, data, level, y, height);
        y += height;
    }
}

// Walks the block's columns in spans, each pass writing one cell and jumping to the end of its
// span. Spans stop at the block's edge, so a key cut by a block break prints its header again in
// the next block.
void GridWriter::LayHeaderRow(CrossTabGrid& grid, const BlockPlace& place, const std::vector<GridColumn>& data,
                              std::size_t level, double y, double height) {
    // The names row follows the key rows. It is tested first below, so total columns also get
    // their field's name there.
    const bool namesRow = fieldNames_ && level == columnLevels_;
    const std::size_t from = place.from, to = place.to;
    for (std::size_t d = from; d < to;) {
        std::size_t end = d + 1;
        GridCell cell{&spec_.columnHeader, {}, {}};
        const GridColumn& column = data[d];
        if (namesRow) {
            cell.text = spec_.cellFields[column.field];
        } else if (column.isTotal && column.level <= level) {
            // The label stands in the row of the first key the
            // columns do not share and spans the rows under it.
            if (column.level < level) { ++d; continue; }
            while (end < to && data[end].isTotal && data[end].level == column.level && data[end].key == column.key) ++end;
            cell.style = &spec_.columnTotal;
            cell.text = spec_.columnTotal.text.empty() ? "Total" : spec_.columnTotal.text;
            double width = 0;
            for (std::size_t k = d; k < end; ++k) width += data[k].width;
            // Covers the key rows from this one down: with three column levels, a total of level 1
            // is two rows tall. The names row below is not included.
            Put(grid, cell, place.xs[d - from], y, width, height * static_cast<double>(columnLevels_ - level));
            d = end;
            continue;
        } else {
            // A key of this row spans its columns and their groups' totals.
            const std::vector<Value>& key = m_.columns.keys[column.key];
            auto sharesLevel = [&](std::size_t other) {
                // A deeper subtotal belongs under this key, but one at or above this row's level
                // has its own label. In row 0 a level 1 subtotal stays under its outer key, while
                // the grand total ends the span.
                if (data[other].isTotal && data[other].level <= level) return false;
                const std::vector<Value>& otherKey = m_.columns.keys[data[other].key];
                for (std::size_t l = 0; l <= level; ++l)
                    if (!(otherKey[l] == key[l])) return false;
                return true;
            };
            while (end < to && sharesLevel(end)) ++end;
            // The column may itself be a deeper subtotal when a block break falls just before it;
            // its first key supplies the outer key to print.
            key[level].AppendText(cell.text);
            cell.value = ToCellValue(key[level]);
        }
        double width = 0;
        for (std::size_t k = d; k < end; ++k) width += data[k].width;
        Put(grid, cell, place.xs[d - from], y, width, height);
        d = end;
    }
}

// The order of the steps matters: widths must be final before they are added up and split into
// blocks, and the blocks are needed before any cell can be placed.
CrossTabGrid GridWriter::Lay(double left, double top, double maxWidth) {
    // Every grid column and what its widest text needs.
    std::vector<GridColumn> header(rowLevels_), data = DataColumns();
    for (std::size_t l = 0; l < rowLevels_; ++l) {
        header[l].isHeader = true;
        header[l].headerLevel = l;
    }
    const std::vector<Line> lines = Lines();
    FitColumns(header, data, lines);
    const double height = RowHeight();
    double headerWidth = 0;
    for (const GridColumn& column : header) headerWidth += column.width;
    const std::vector<std::pair<std::size_t, std::size_t>> blocks = Blocks(data, headerWidth, maxWidth);

    CrossTabGrid grid;
    double y = top;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        BlockPlace place;
        place.from = blocks[b].first;
        place.to = blocks[b].second;
        place.left = left;
        // The same condition as in Blocks, which reserved the header width by it; if the two
        // differed, a block could exceed the limit.
        place.withHeaders = b == 0 || spec_.repeatHeaders;
        if (b > 0) y += height;   // a blank line between blocks
        double x = left + (place.withHeaders ? headerWidth : 0);
        for (std::size_t d = place.from; d < place.to; ++d) {
            place.xs.push_back(x);
            x += data[d].width;
        }
        grid.width = std::max(grid.width, x - left);
        CrossTabGrid::Block block;
        // Indices into grid.objects: first..end are the block's header cells and end..linesEnd its
        // lines, each range excluding its end. They hold because objects are only appended.
        block.first = grid.objects.size();
        LayColumnHeaders(grid, place, header, data, y, height);
        block.end = grid.objects.size();
        // The lines with their totals.
        for (const Line& line : lines) {
            // Records the index of the row's first object, as LayColumnHeaders does for header
            // rows, so the list covers both kinds in print order.
            grid.lineStarts.push_back(grid.objects.size());
            double cx = left;
            if (place.withHeaders)
                for (const GridColumn& column : header) {
                    Put(grid, LineCell(line, column), cx, y, column.width, height);
                    cx += column.width;
                }
            for (std::size_t d = place.from; d < place.to; ++d)
                Put(grid, LineCell(line, data[d]), place.xs[d - place.from], y, data[d].width, height);
            y += height;
        }
        block.linesEnd = grid.objects.size();
        // A block that wrote no header cells is not listed, though its lines are in the grid all
        // the same.
        if (block.end > block.first) grid.blocks.push_back(block);
    }
    grid.height = y - top;
    return grid;
}

}  // namespace

// The matrix must have been built from the same fields as the spec, since the keys are indexed by
// the spec's row and column field counts. The writer lives for this call alone, and its cached
// widths go with it.
CrossTabGrid LayoutCrossTab(const CrossTabSpec& spec, const CrossTabMatrix& matrix, double left, double top,
                            double maxWidth, TextMeasurer& measurer) {
    GridWriter writer(spec, matrix, measurer);
    return writer.Lay(left, top, maxWidth);
}

}  // namespace report
