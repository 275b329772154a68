#include "platform/report/export/Grid.h"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/base/Text.h"

namespace report::exportgrid {
namespace {

// Edges closer than this (pixels) are one boundary: layouts place columns by
// hand and neighbours are often off by a fraction of a pixel.
constexpr double kEdgeTolerance = 1.0;
// A vertical gap at least this high becomes an empty row when asked for.
constexpr double kEmptyLineMinimum = 4.0;

struct Placed {
    const TextObject* object;
    double top, bottom, left, right;
    int page;
    std::size_t order;
};

// Sorted, clustered boundaries; Index() finds the boundary nearest a value.
class Boundaries {
public:
    explicit Boundaries(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        for (double v : values) {
            if (edges_.empty() || v - clusterStart_ > kEdgeTolerance) {
                edges_.push_back(v);
                clusterStart_ = v;
            }
        }
    }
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
        if (result[i] == '\r') {
            out += '\n';
            if (i + 1 < result.size() && result[i + 1] == '\n') ++i;
        } else {
            out += result[i];
        }
    }
    return out;
}

Grid BuildGrid(const PreparedReport& report, const GridOptions& options) {
    std::vector<Placed> placed;
    double pageOffset = 0;
    std::size_t order = 0;
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        double minTop = 1e300, maxBottom = -1e300;
        std::size_t firstOnPage = placed.size();
        for (const PreparedBand& band : report.pages[p].bands) {
            if (options.dataOnly && !IsDataBand(band.kind)) continue;
            for (const PageObject& object : band.objects) {
                const auto* text = std::get_if<TextObject>(&object);
                if (text && text->value.kind == CellValue::Kind::Drawing) continue;
                if (!text || text->bounds.width <= 0) continue;
                if (text->text.empty() && !(options.keepStyledEmpty && HasStyle(*text))) continue;
                placed.push_back({text, text->bounds.top, text->bounds.top + text->bounds.height,
                                  text->bounds.left, text->bounds.left + text->bounds.width,
                                  static_cast<int>(p), order++});
                minTop = std::min(minTop, text->bounds.top);
                maxBottom = std::max(maxBottom, text->bounds.top + text->bounds.height);
            }
        }
        if (placed.size() == firstOnPage) continue;
        // Pages follow one another: the page's first text starts where the
        // previous page's last text ended.
        for (std::size_t i = firstOnPage; i < placed.size(); ++i) {
            placed[i].top += pageOffset - minTop;
            placed[i].bottom += pageOffset - minTop;
        }
        pageOffset += maxBottom - minTop;
    }

    Grid grid;
    if (placed.empty()) return grid;

    std::vector<double> horizontal;
    horizontal.reserve(placed.size() * 2);
    for (const Placed& p : placed) {
        horizontal.push_back(p.left);
        horizontal.push_back(p.right);
    }
    Boundaries columns(std::move(horizontal));
    const auto& edges = columns.Edges();
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) grid.columnWidths.push_back(edges[i + 1] - edges[i]);
    if (grid.columnWidths.empty()) grid.columnWidths.push_back(1);

    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.top < b.top;
    });
    std::size_t i = 0;
    double previousBottom = placed.front().top;
    while (i < placed.size()) {
        const double rowTop = placed[i].top;
        std::size_t end = i;
        double rowBottom = rowTop;
        while (end < placed.size() && placed[end].top - rowTop <= kEdgeTolerance) {
            rowBottom = std::max(rowBottom, placed[end].bottom);
            ++end;
        }
        if (options.emptyLines && rowTop - previousBottom >= kEmptyLineMinimum) {
            GridRow gap;
            gap.height = rowTop - previousBottom;
            gap.page = placed[i].page;
            grid.rows.push_back(std::move(gap));
        }
        const double nextTop = end < placed.size() ? placed[end].top : rowBottom;
        GridRow row;
        row.page = placed[i].page;
        // Without empty lines a row reaches down to the next one, so the
        // sheet keeps the report's proportions.
        row.height = options.emptyLines ? std::max(1.0, std::min(rowBottom, nextTop) - rowTop)
                                        : std::max(1.0, (end < placed.size() ? nextTop : rowBottom) - rowTop);
        std::sort(placed.begin() + static_cast<std::ptrdiff_t>(i),
                  placed.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const Placed& a, const Placed& b) {
                      return a.left != b.left ? a.left < b.left : a.order < b.order;
                  });
        for (std::size_t k = i; k < end; ++k) {
            int column = columns.Index(placed[k].left);
            int last = columns.Index(placed[k].right);
            if (column >= static_cast<int>(grid.columnWidths.size()))
                column = static_cast<int>(grid.columnWidths.size()) - 1;
            std::string plain = PlainText(*placed[k].object);
            if (!row.cells.empty() && row.cells.back().column == column) {
                // Overlapping texts share the cell; nothing is dropped.
                GridCell& cell = row.cells.back();
                if (!plain.empty()) {
                    if (!cell.plainText.empty()) cell.plainText += ' ';
                    cell.plainText += plain;
                }
                continue;
            }
            GridCell cell;
            cell.object = placed[k].object;
            cell.plainText = std::move(plain);
            cell.column = column;
            cell.columnSpan = std::max(1, last - column);
            row.cells.push_back(std::move(cell));
        }
        // A span never reaches into the next cell of the row.
        for (std::size_t c = 0; c + 1 < row.cells.size(); ++c)
            row.cells[c].columnSpan =
                std::min(row.cells[c].columnSpan, row.cells[c + 1].column - row.cells[c].column);
        grid.rows.push_back(std::move(row));
        previousBottom = std::max(previousBottom, rowBottom);
        i = end;
    }
    return grid;
}

bool HasTypedValue(const TextObject& text) {
    using K = CellValue::Kind;
    const K kind = text.value.kind;
    return (kind == K::Integer || kind == K::Number || kind == K::Date || kind == K::DateTime) &&
           !text.text.empty() && std::isfinite(text.value.number);
}

namespace {

// "%2.2n" style formats: thousands separators for n and m, fixed decimals for f.
std::string FromPrintfFormat(const std::string& format) {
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
            return format;
        default:
            return {};
    }
}

std::string IsoDateTime(double serial) {
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    double wholeDays = std::floor(serial);
    long long seconds = std::llround((serial - wholeDays) * 86400.0);
    long long days = static_cast<long long>(wholeDays) - 25569;  // 1899-12-30 -> 1970-01-01
    if (seconds >= 86400) { seconds -= 86400; ++days; }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) ++year;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.000", year, month, day,
                  seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return buffer;
}

std::string HexColor(Color color) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return buffer;
}

}  // namespace report::exportgrid
