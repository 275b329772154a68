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
    // Folds a run of line breaks and tabs into one blank, also after a space already written: "a
    // \r\nb" gives "a b". Ordinary spaces are copied one for one, and breaks before the first kept
    // character give nothing.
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
            // Skips the second byte too; left behind, it would break the UTF-8 that the later
            // conversion reads.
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

// Quotes a field only where its content would be read as structure, or where forceQuotes asks for
// it. Inner quotes are doubled: a"b becomes "a""b".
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

// Both entry points call this before they take a page, so a bad separator fails before any byte is
// written.
void CheckCsvOptions(const CsvOptions& options) {
    if (options.separator == '"' || options.separator == '\r' || options.separator == '\n' ||
        options.separator == '\0')
        throw ExportException("CSV separator must not be a quote, a line break or NUL");
}

exportgrid::GridOptions CsvGridOptions(const CsvOptions& options) {
    exportgrid::GridOptions gridOptions;
    gridOptions.dataOnly = options.dataOnly;
    // CSV cannot show a frame or fill, so an empty text with a style takes no cell.
    gridOptions.keepStyledEmpty = false;
    return gridOptions;
}

// Every row of the grid, handed out in pieces of about 64 KB.
void WriteCsv(exportgrid::GridBuilder& grid, const CsvOptions& options, const WriteBytes& write) {
    // The column count depends on the edges of every placed text, so this must run after the last
    // AddPage.
    const int columnCount = static_cast<int>(grid.ColumnWidths().size());
    std::string out;
    grid.ForEachRow([&](const exportgrid::GridRow& row) {
        // Counts the separators written so far in the row. With four columns and texts a and b in
        // columns 0 and 2 the line is "a;;b;"; the further columns of a wide cell stay empty.
        int column = 0;
        for (const exportgrid::GridCell& cell : row.cells) {
            for (; column < cell.column; ++column) out += options.separator;
            const std::string text =
                options.stripSystemSymbols ? StripSystemSymbols(cell.plainText) : cell.plainText;
            // Stripping comes before the conversion because it looks for C1 controls in their
            // UTF-8 form; in Windows-1252 most of the bytes 80..9F are printable.
            AppendField(out, corvexa::Utf8ToWindows1252(text), options);
        }
        for (; column + 1 < columnCount; ++column) out += options.separator;
        out += "\r\n";
        if (out.size() >= 65536) {
            write(out);
            out.clear();
        }
    });
    write(out);
}

// Pages only fill the grid's scratch file; all output happens in Finish, which works once because
// reading the rows uses up the grid. CSV has no place for title and author.
class CsvStream final : public StreamingExport {
public:
    CsvStream(const CsvOptions& options, const std::string& scratchFolder, WriteBytes write)
        : options_(options), grid_(CsvGridOptions(options), &scratchFolder), write_(std::move(write)) {}
    void AddPage(PreparedPage page) override { grid_.AddPage(page); }
    void Finish(const std::string&, const std::string&) override { WriteCsv(grid_, options_, write_); }

private:
    CsvOptions options_;
    exportgrid::GridBuilder grid_;
    WriteBytes write_;
};

}  // namespace

std::string ExportCsv(const PreparedReport& report, const CsvOptions& options) {
    CheckCsvOptions(options);
    // Without a scratch folder the grid points into `report`, which outlives it here.
    exportgrid::GridBuilder grid(CsvGridOptions(options));
    for (const PreparedPage& page : report.pages) grid.AddPage(page);
    std::string out;
    WriteCsv(grid, options, [&](std::string_view bytes) { out += bytes; });
    return out;
}

std::unique_ptr<StreamingExport> StreamCsv(const CsvOptions& options, const std::string& scratchFolder, WriteBytes write) {
    CheckCsvOptions(options);
    return std::make_unique<CsvStream>(options, scratchFolder, std::move(write));
}

}  // namespace report
