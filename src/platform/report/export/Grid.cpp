/*
 * Turns absolutely positioned texts into spreadsheet rows and columns, and values, formats and
 * colours into the forms spreadsheets read. AddPage filters a page's texts, shifts them into one
 * report-wide vertical axis, collects their left and right edges and keeps them in memory or in a
 * scratch file. Once all pages are in, ForEachRow reads the texts back in order of their tops,
 * groups them into rows and finds their columns among the clustered edges. ColumnWidths clusters
 * the same edges, so its columns match the cell indexes, provided no page is added in between.
 */
#include "platform/report/export/Grid.h"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/report/PageSpool.h"

#include "platform/base/Text.h"

namespace report::exportgrid {
namespace {

// Edges closer than this (pixels) are one boundary: layouts place columns by
// hand and neighbours are often off by a fraction of a pixel.
constexpr double kEdgeTolerance = 1.0;
// A vertical gap at least this high becomes an empty row when asked for.
constexpr double kEmptyLineMinimum = 4.0;

// Sorted, clustered boundaries; Index() finds the boundary nearest a value.
class Boundaries {
public:
    // `values` in ascending order; repeated values change nothing.
    template <typename Sorted>
    explicit Boundaries(const Sorted& values) {
        // Distance is measured from the start of the cluster, not from the previous value, so a
        // chain of close edges cannot merge without limit: 10, 10.8 and 11.6 give the boundaries
        // 10 and 11.6.
        for (double v : values) {
            if (edges_.empty() || v - clusterStart_ > kEdgeTolerance) {
                edges_.push_back(v);
                clusterStart_ = v;
            }
        }
    }
    // Takes the first boundary not more than the tolerance below the value, or the next one if
    // that is nearer. With boundaries 10 and 11.6, the value 11 goes to 11.6 (0.6 away) rather
    // than 10. A value beyond the end gets the last index; with no boundaries the result is -1.
    int Index(double value) const {
        auto it = std::lower_bound(edges_.begin(), edges_.end(), value - kEdgeTolerance);
        if (it == edges_.end()) return static_cast<int>(edges_.size()) - 1;
        std::size_t i = static_cast<std::size_t>(it - edges_.begin());
        // The cluster holding value starts at most kEdgeTolerance below it.
        if (i + 1 < edges_.size() && std::abs(edges_[i + 1] - value) < std::abs(edges_[i] - value))
            ++i;
        return static_cast<int>(i);
    }
    const std::vector<double>& Edges() const { return edges_; }

private:
    std::vector<double> edges_;
    double clusterStart_ = 0;
};

bool HasStyle(const TextObject& t) { return t.fill != kNoColor || t.frame.lines != 0; }

}  // namespace

bool IsDataBand(BandKind kind) {
    return kind == BandKind::MasterData || kind == BandKind::DetailData ||
           kind == BandKind::SubdetailData;
}

std::string PlainText(const TextObject& text) {
    std::string result;
    if (text.markup) {
        char* plain = nullptr;
        // On success pango allocates `plain`, which must be released with g_free. No error object
        // is requested, so a failed parse leaves nothing to free.
        if (pango_parse_markup(text.text.c_str(), static_cast<int>(text.text.size()), 0, nullptr,
                               &plain, nullptr, nullptr)) {
            result = plain;
            g_free(plain);
        } else {
            result = text.text;  // not valid markup: shown as written, like the PDF does
        }
    } else {
        result = text.text;
    }
    // Paragraph breaks of the layouts are CR LF; spreadsheets want LF alone.
    std::string out;
    out.reserve(result.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        // CR LF and a lone CR both become one LF, so "a\r\nb" gives "a\nb".
        if (result[i] == '\r') {
            out += '\n';
            if (i + 1 < result.size() && result[i + 1] == '\n') ++i;
        } else {
            out += result[i];
        }
    }
    return out;
}

// ---- GridBuilder ------------------------------------------------------------

struct GridBuilder::Item {
    // Positions on the page at first; AddPage then moves top and bottom to the report-wide axis,
    // while left and right stay as they are.
    double top, bottom, left, right;
    int page;
    // Running number over the whole report, used to keep print order between texts with the same
    // left edge.
    std::size_t order;
    // Points into the caller's page or at `owned`. Moving an Item keeps it valid, as the owned
    // text stays at its place on the heap.
    const TextObject* object;
    std::unique_ptr<TextObject> owned;  // texts read back from the file
};

GridBuilder::GridBuilder(const GridOptions& options, const std::string* scratchFolder) : options_(options) {
    if (scratchFolder) file_ = std::make_unique<corvexa::ScratchFile>(*scratchFolder, "grid");
}

// Defined here because destroying the vector of Items needs the complete type, which the header
// only declares.
GridBuilder::~GridBuilder() = default;

void GridBuilder::AddPage(const PreparedPage& page) {
    if (pages_ == 0) firstPageLandscape_ = page.landscape;
    // Pages without any placed text are counted too, so the index stays the page's position in the
    // report.
    const int pageIndex = pages_++;
    std::vector<Item> placed;
    double minTop = 1e300, maxBottom = -1e300;
    for (const PreparedBand& band : page.bands) {
        const bool dataBand = !options_.dataOnly || IsDataBand(band.kind);
        for (const PageObject& object : band.objects) {
            const auto* text = std::get_if<TextObject>(&object);
            // With dataOnly, a text outside the data bands still passes when it is marked as a
            // data cell.
            if (!dataBand && !(text && text->dataCell)) continue;
            if (text && text->value.kind == CellValue::Kind::Drawing) continue;
            if (!text || text->bounds.width <= 0) continue;
            if (text->text.empty() && !(options_.keepStyledEmpty && HasStyle(*text))) continue;
            placed.push_back({text->bounds.top, text->bounds.top + text->bounds.height, text->bounds.left,
                              text->bounds.left + text->bounds.width, pageIndex, order_++, text, nullptr});
            minTop = std::min(minTop, text->bounds.top);
            maxBottom = std::max(maxBottom, text->bounds.top + text->bounds.height);
        }
    }
    if (placed.empty()) return;
    // Pages follow one another: the page's first text starts where the
    // previous page's last text ended. So every text of a page sorts after
    // the texts of the pages before it, and sorting page by page orders the
    // whole report.
    for (Item& item : placed) {
        // With an offset of 700 and the page's first text at 40, that text moves to 700 and one at
        // 55 to 715. The page's top and bottom margins vanish this way.
        item.top += pageOffset_ - minTop;
        item.bottom += pageOffset_ - minTop;
        // Only placed texts add edges, so filtered ones create no columns. The set keeps the edges
        // sorted and distinct, as Boundaries expects.
        edges_.insert(item.left);
        edges_.insert(item.right);
    }
    pageOffset_ += maxBottom - minTop;
    // Stable, so texts with equal tops stay in print order.
    std::stable_sort(placed.begin(), placed.end(), [](const Item& a, const Item& b) { return a.top < b.top; });
    if (!file_) {
        for (Item& item : placed) items_.push_back(std::move(item));
        return;
    }
    std::string record;
    for (const Item& item : placed) {
        // A record is an 8-byte length, four doubles, the order number and the encoded text. The
        // length starts as zeros and is filled in once the record is complete; it does not count
        // itself. ForEachRow reads the fields in this same order, so both must change together.
        record.assign(sizeof(std::uint64_t), '\0');
        for (double v : {item.top, item.bottom, item.left, item.right}) record.append(reinterpret_cast<const char*>(&v), sizeof v);
        const std::uint64_t order = item.order;
        record.append(reinterpret_cast<const char*>(&order), sizeof order);
        EncodeTextObject(*item.object, record);
        const std::uint64_t size = record.size() - sizeof(std::uint64_t);
        std::memcpy(record.data(), &size, sizeof size);
        buffer_ += record;
        // Saves a file write per text; what is left in the buffer is written by ForEachRow.
        if (buffer_.size() >= 65536) {
            file_->Write(buffer_);
            buffer_.clear();
        }
    }
    // Which page the texts read back came from.
    pageOfItems_.emplace_back(stored_, pageIndex);
    // Must follow the entry above, which needs the index of this page's first text.
    stored_ += placed.size();
}

// Boundaries 0, 50 and 120 give the widths 50 and 70. If all edges fall into one cluster there is
// still one column, of width 1, so that the texts have a place.
std::vector<double> GridBuilder::ColumnWidths() const {
    Boundaries columns(edges_);
    const auto& edges = columns.Edges();
    std::vector<double> widths;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) widths.push_back(edges[i + 1] - edges[i]);
    if (widths.empty() && !edges.empty()) widths.push_back(1);
    return widths;
}

// Can run only once: texts in memory are moved out, and the file is read to its end. Only the
// texts of the current row and the next one are held when reading from the file.
void GridBuilder::ForEachRow(const std::function<void(const GridRow&)>& emit) {
    const Boundaries columns(edges_);
    const std::vector<double> widths = ColumnWidths();
    const int columnCount = static_cast<int>(widths.size());

    // The texts in order, one at a time, from memory or from the file.
    std::size_t next = 0, pageMarker = 0;
    std::string record;
    if (file_) {
        // The rest of the buffer has to reach the file before it is rewound for reading.
        file_->Write(buffer_);
        buffer_.clear();
        file_->Rewind();
    }
    const std::size_t total = file_ ? stored_ : items_.size();
    const auto read = [&]() -> std::optional<Item> {
        if (next >= total) return std::nullopt;
        if (!file_) return std::move(items_[next++]);
        while (pageMarker + 1 < pageOfItems_.size() && pageOfItems_[pageMarker + 1].first <= next) ++pageMarker;
        std::uint64_t size = 0;
        file_->ReadExactly(reinterpret_cast<char*>(&size), sizeof size);
        record.resize(size);
        file_->ReadExactly(record.data(), size);
        Item item{};
        double* fields[] = {&item.top, &item.bottom, &item.left, &item.right};
        std::size_t at = 0;
        for (double* field : fields) {
            std::memcpy(field, record.data() + at, sizeof(double));
            at += sizeof(double);
        }
        std::uint64_t order = 0;
        std::memcpy(&order, record.data() + at, sizeof order);
        at += sizeof order;
        item.order = order;
        // The marker stands on the last entry whose first text is not after this one. With entries
        // (0, 0) and (3, 2), texts 0 to 2 belong to page 0 and text 3 to page 2; page 1 placed
        // nothing.
        item.page = pageOfItems_[pageMarker].second;
        // The decoded text lives as long as its Item, that is until the row is cleared for the
        // next one. This is why a cell's object must not be kept after the call.
        item.owned = std::make_unique<TextObject>(DecodeTextObject(record, at));
        item.object = item.owned.get();
        ++next;
        return item;
    };

    std::optional<Item> peek = read();
    if (!peek) return;
    // Starting at the first text's top means no empty row comes before it.
    double previousBottom = peek->top;
    std::vector<Item> row;
    while (peek) {
        row.clear();
        const double rowTop = peek->top;
        double rowBottom = rowTop;
        // Tops are compared with the row's first text: 100 and 100.6 share a row, 101.4 starts a
        // new one.
        while (peek && peek->top - rowTop <= kEdgeTolerance) {
            rowBottom = std::max(rowBottom, peek->bottom);
            row.push_back(std::move(*peek));
            peek = read();
        }
        if (options_.emptyLines && rowTop - previousBottom >= kEmptyLineMinimum) {
            GridRow gap;
            gap.height = rowTop - previousBottom;
            gap.page = row.front().page;
            emit(gap);
        }
        // The last row has no successor and ends at its own lowest text.
        const double nextTop = peek ? peek->top : rowBottom;
        GridRow out;
        out.page = row.front().page;
        // Without empty lines a row reaches down to the next one, so the
        // sheet keeps the report's proportions.
        out.height = options_.emptyLines ? std::max(1.0, std::min(rowBottom, nextTop) - rowTop)
                                         : std::max(1.0, nextTop - rowTop);
        // The merging and span steps below rely on cells coming in column order.
        std::sort(row.begin(), row.end(), [](const Item& a, const Item& b) {
            return a.left != b.left ? a.left < b.left : a.order < b.order;
        });
        for (const Item& item : row) {
            int column = columns.Index(item.left);
            const int last = columns.Index(item.right);
            // A text that starts at the last boundary has no column to its right and goes into the
            // last one.
            if (column >= columnCount) column = columnCount - 1;
            std::string plain = PlainText(*item.object);
            if (!out.cells.empty() && out.cells.back().column == column) {
                // Overlapping texts share the cell; nothing is dropped.
                GridCell& cell = out.cells.back();
                // The first text in the cell keeps its object and span, so style and typed value
                // come from it; later ones add only their words.
                if (!plain.empty()) {
                    if (!cell.plainText.empty()) cell.plainText += ' ';
                    cell.plainText += plain;
                }
                continue;
            }
            GridCell cell;
            cell.object = item.object;
            cell.plainText = std::move(plain);
            cell.column = column;
            // From boundary 1 to boundary 3 is a span of 2; a text narrower than the tolerance
            // still takes one column.
            cell.columnSpan = std::max(1, last - column);
            out.cells.push_back(std::move(cell));
        }
        // A span never reaches into the next cell of the row.
        for (std::size_t c = 0; c + 1 < out.cells.size(); ++c)
            out.cells[c].columnSpan = std::min(out.cells[c].columnSpan, out.cells[c + 1].column - out.cells[c].column);
        emit(out);
        // The maximum keeps a tall text of an earlier row in account, so the space beside it is
        // not taken for a gap.
        previousBottom = std::max(previousBottom, rowBottom);
    }
}

// The cells point at the texts inside `report`, so the report must outlive the returned grid.
Grid BuildGrid(const PreparedReport& report, const GridOptions& options) {
    GridBuilder builder(options);
    for (const PreparedPage& page : report.pages) builder.AddPage(page);
    Grid grid;
    grid.columnWidths = builder.ColumnWidths();
    builder.ForEachRow([&](const GridRow& row) { grid.rows.push_back(row); });
    return grid;
}

// A value printed as an empty text stays empty in the sheet, and infinity or NaN, which a number
// cell cannot hold, falls back to the printed text.
bool HasTypedValue(const TextObject& text) {
    using K = CellValue::Kind;
    const K kind = text.value.kind;
    return (kind == K::Integer || kind == K::Number || kind == K::Date || kind == K::DateTime) &&
           !text.text.empty() && std::isfinite(text.value.number);
}

namespace {

// "%2.2n" style formats: thousands separators for n and m, fixed decimals for f.
std::string FromPrintfFormat(const std::string& format) {
    // Starts after the '%', which the caller has checked. "%2.2n" skips the width 2, reads 2
    // decimals and gives "#,##0.00"; "%.0f" gives "0".
    std::size_t pos = 1;
    int decimals = -1;
    while (pos < format.size() && (std::isdigit(static_cast<unsigned char>(format[pos])) || format[pos] == '-'))
        ++pos;
    if (pos < format.size() && format[pos] == '.') {
        ++pos;
        decimals = 0;
        while (pos < format.size() && std::isdigit(static_cast<unsigned char>(format[pos])))
            decimals = decimals * 10 + (format[pos++] - '0');
    }
    if (pos >= format.size()) return {};
    const char kind = corvexa::LowerAscii(format[pos]);
    // Without a precision, n, m and f get two decimals and the other kinds none.
    if (decimals < 0) decimals = (kind == 'n' || kind == 'm' || kind == 'f') ? 2 : 0;
    const std::string fraction = decimals > 0 ? "." + std::string(static_cast<std::size_t>(decimals), '0') : "";
    switch (kind) {
        case 'n': case 'm': return "#,##0" + fraction;
        case 'f': return "0" + fraction;
        case 'd': return "0";
        case 'e': return "0" + fraction + "E+00";
        default: return {};  // %g and anything else: General
    }
}

// Date formats of the layouts name minutes "nn"; spreadsheets read "mm"
// after hours as minutes.
std::string FromDateFormat(const std::string& format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // Only a pair is replaced: "hh:nn" becomes "hh:mm", while a single n is copied.
        if ((c == 'n' || c == 'N') && i + 1 < format.size() && (format[i + 1] == 'n' || format[i + 1] == 'N')) {
            out += "mm";
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string SpreadsheetNumberFormat(const TextObject& text) {
    using K = CellValue::Kind;
    const std::string& format = text.displayFormat;
    switch (text.value.kind) {
        case K::Date:
            return format.empty() ? "dd/mm/yyyy" : FromDateFormat(format);
        case K::DateTime:
            return format.empty() ? "dd/mm/yyyy hh:mm:ss" : FromDateFormat(format);
        case K::Integer:
        case K::Number:
            if (format.empty()) return {};
            if (format[0] == '%') return FromPrintfFormat(format);
            // Without a leading '%' the format is passed on unchanged as spreadsheet notation.
            return format;
        default:
            return {};
    }
}

std::string IsoDateTime(double serial) {
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    double wholeDays = std::floor(serial);
    // The floor above keeps the time part positive before the epoch too: -0.25 is day -1 at 18:00.
    long long seconds = std::llround((serial - wholeDays) * 86400.0);
    long long days = static_cast<long long>(wholeDays) - 25569;  // 1899-12-30 -> 1970-01-01
    // Rounding can reach a full day: 0.999999 gives 86400 seconds, which becomes 00:00:00 of the
    // next day instead of 24:00:00.
    if (seconds >= 86400) { seconds -= 86400; ++days; }
    // Counts from 0000-03-01, so that a leap day is the last day of its year. Serial 25569 gives
    // 719468 here, then era 4, year 1969, day 306 and month number 10 from March, which is
    // 1970-01-01.
    days += 719468;
    // Integer division rounds towards zero; the shift makes negative days round down to their era.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they need one more.
    if (month <= 2) ++year;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.000", year, month, day,
                  seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return buffer;
}

// Red is in the lowest byte: 0x336699 gives "#996633". Bits above the lower 24 are ignored.
std::string HexColor(Color color) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return buffer;
}

}  // namespace report::exportgrid
