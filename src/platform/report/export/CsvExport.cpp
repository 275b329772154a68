// CSV of the grid: one line per row, fields separated by the chosen
// character, Windows-1252 bytes.
#include <cstdint>

#include "platform/base/Text.h"
#include "platform/report/export/Exporters.h"
#include "platform/report/export/Grid.h"

namespace report {

namespace {

// Control characters carry no meaning outside the report; line breaks and
// tabs become a blank so that words do not run together.
std::string StripSystemSymbols(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool lastWasBlank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!lastWasBlank && !out.empty()) out += ' ';
            lastWasBlank = true;
            continue;
        }
        if (c < 0x20 || c == 0x7F) continue;
        // C1 controls U+0080..U+009F, encoded C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out += static_cast<char>(c);
        lastWasBlank = c == ' ';
    }
    while (!out.empty() && out.back() == ' ' && lastWasBlank) {
        out.pop_back();
        lastWasBlank = false;
    }
    return out;
}

void AppendField(std::string& out, const std::string& field, const CsvOptions& options) {
    bool quote = options.forceQuotes;
    if (!quote) {
        for (char c : field) {
            if (c == options.separator || c == '"' || c == '\r' || c == '\n') {
                quote = true;
                break;
            }
        }
    }
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string ExportCsv(const PreparedReport& report, const CsvOptions& options) {
    if (options.separator == '"' || options.separator == '\r' || options.separator == '\n' ||
        options.separator == '\0')
        throw ExportException("CSV separator must not be a quote, a line break or NUL");
    exportgrid::GridOptions gridOptions;
    gridOptions.dataOnly = options.dataOnly;
    gridOptions.keepStyledEmpty = false;
    const exportgrid::Grid grid = exportgrid::BuildGrid(report, gridOptions);

    std::string out;
    for (const exportgrid::GridRow& row : grid.rows) {
        int column = 0;
        for (const exportgrid::GridCell& cell : row.cells) {
            for (; column < cell.column; ++column) out += options.separator;
            const std::string text =
                options.stripSystemSymbols ? StripSystemSymbols(cell.plainText) : cell.plainText;
            AppendField(out, corvexa::Utf8ToWindows1252(text), options);
        }
        for (; column + 1 < static_cast<int>(grid.columnWidths.size()); ++column) out += options.separator;
        out += "\r\n";
    }
    return out;
}

}  // namespace report
