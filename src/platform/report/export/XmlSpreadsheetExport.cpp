// Excel 2003 XML spreadsheet of the grid: one worksheet with every row.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "platform/base/Text.h"
#include "platform/base/XmlText.h"
#include "platform/report/export/Exporters.h"
#include "platform/report/export/Grid.h"

namespace report {

namespace {

// 96 pixels and 72 points both make an inch, so 20 pixels become 15 points.
constexpr double kPointsPerPixel = 72.0 / 96.0;

// `attribute` adds the escaping of quotes, which text needs inside a double-quoted attribute
// value; element text passes false.
void AppendEscaped(std::string& out, const std::string& text, bool attribute) {
    corvexa::AppendXmlEscaped(out, text, {.quote = attribute, .xml10Characters = true});
}

// Fifteen significant digits keep 0.1 as "0.1" instead of showing its binary rounding error, and
// the longest finite result, 22 characters, fits the buffer.
std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::string Points(double pixels) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", pixels * kPointsPerPixel);
    return buffer;
}

// Collects the distinct cell styles while rows are produced and writes them out afterwards. The
// XML text of a style is its own key, so cells that look alike share one id. Write must follow the
// last IdFor call, or cells would refer to styles that are not in the document. The options are
// held by reference and must outlive the table.
class StyleTable {
public:
    explicit StyleTable(const XmlOptions& options) : options_(options) {}

    // The style id of a cell, creating its definition on first use.
    const std::string& IdFor(const TextObject& text, bool typed) {
        std::string definition = Definition(text, typed);
        // One lookup both finds and inserts: the id stays empty just until the next line fills it
        // in for a new definition.
        auto [it, inserted] = ids_.try_emplace(std::move(definition), std::string());
        // The new entry is already counted here, so the first style is "s21" and the second "s22";
        // entries are never removed, so no number comes twice.
        if (inserted) it->second = "s" + std::to_string(ids_.size() + 20);
        // Map nodes do not move when others are inserted, so the reference outlasts later calls.
        return it->second;
    }

    void Write(std::string& out) const {
        out += "<Styles>\n<Style ss:ID=\"Default\" ss:Name=\"Normal\"><Alignment ss:Vertical=\"Top\"/>"
               "<Font ss:FontName=\"Arial\" ss:Size=\"10\"/></Style>\n";
        // The order is that of the definition texts, not of the ids; cells refer to styles by id,
        // so the order carries no meaning.
        for (const auto& [definition, id] : ids_) {
            out += "<Style ss:ID=\"" + id + "\">";
            out += definition;
            out += "</Style>\n";
        }
        out += "</Styles>\n";
    }

private:
    // Builds the inner XML of a style as alignment, borders, font, interior and number format, in
    // that fixed order. Equal looks must give equal text here, since the text decides whether a
    // style is shared.
    std::string Definition(const TextObject& t, bool typed) const {
        std::string d;
        if (options_.exportStyles) {
            // Indexed by the enum values, so both lists must keep the order of their enumerators.
            static constexpr const char* kHorizontal[] = {"Left", "Right", "Center", "Justify"};
            static constexpr const char* kVertical[] = {"Top", "Center", "Bottom"};
            d += "<Alignment ss:Horizontal=\"";
            d += kHorizontal[static_cast<int>(t.hAlign)];
            d += "\" ss:Vertical=\"";
            d += kVertical[static_cast<int>(t.vAlign)];
            d += "\"";
            if (t.wordWrap) d += " ss:WrapText=\"1\"";
            // The angle is rounded to whole degrees: 44.6 is written as 45.
            if (t.rotation != 0) d += " ss:Rotate=\"" + Number(std::round(t.rotation)) + "\"";
            d += "/>";
            if (t.frame.lines != 0 && t.frame.color != kNoColor) {
                static constexpr struct { unsigned bit; const char* name; } kSides[] = {
                    {kFrameLeft, "Left"}, {kFrameRight, "Right"}, {kFrameTop, "Top"}, {kFrameBottom, "Bottom"}};
                // Frame widths fall into three weights: 1.0 gives 1, 1.5 gives 2, and 2.5 or more
                // gives 3.
                const int weight = t.frame.width < 1.5 ? 1 : t.frame.width < 2.5 ? 2 : 3;
                d += "<Borders>";
                for (const auto& side : kSides) {
                    if (!(t.frame.lines & side.bit)) continue;
                    d += "<Border ss:Position=\"";
                    d += side.name;
                    d += "\" ss:LineStyle=\"Continuous\" ss:Weight=\"" + std::to_string(weight) +
                         "\" ss:Color=\"" + exportgrid::HexColor(t.frame.color) + "\"/>";
                }
                d += "</Borders>";
            }
            d += "<Font ss:FontName=\"";
            AppendEscaped(d, t.font.name, true);
            d += "\" ss:Size=\"" + Number(t.font.sizePt) + "\"";
            if (t.font.color != kNoColor) d += " ss:Color=\"" + exportgrid::HexColor(t.font.color) + "\"";
            if (t.font.style & kBold) d += " ss:Bold=\"1\"";
            if (t.font.style & kItalic) d += " ss:Italic=\"1\"";
            if (t.font.style & kUnderline) d += " ss:Underline=\"Single\"";
            if (t.font.style & kStrikeOut) d += " ss:StrikeThrough=\"1\"";
            d += "/>";
            // Backgrounds depend on both switches: with exportStyles off this line is not reached.
            if (options_.exportBackgrounds && t.fill != kNoColor)
                d += "<Interior ss:Color=\"" + exportgrid::HexColor(t.fill) + "\" ss:Pattern=\"Solid\"/>";
        }
        // Stands outside the exportStyles branch, so numbers and dates keep their format in an
        // export without styles. Two cells that differ just in number format get separate styles.
        if (typed) {
            const std::string format = exportgrid::SpreadsheetNumberFormat(t);
            if (!format.empty()) {
                d += "<NumberFormat ss:Format=\"";
                AppendEscaped(d, format, true);
                d += "\"/>";
            }
        }
        return d;
    }

    const XmlOptions& options_;
    std::map<std::string, std::string> ids_;
};

// Drops the forbidden characters rather than replacing them: "A/B: 2024" becomes "AB 2024". The
// limit counts code points that were kept, not bytes, so a multi-byte character is never cut in
// half.
std::string SheetName(const std::string& title) {
    // Sheet names: at most 31 characters, none of : \ / ? * [ ].
    std::string name;
    std::size_t pos = 0, count = 0;
    while (pos < title.size() && count < 31) {
        const std::size_t start = pos;
        // NextCodePoint moves pos past the character, which leaves its bytes between start and
        // pos.
        const char32_t cp = corvexa::NextCodePoint(title, pos);
        if (cp < 0x20 || cp == ':' || cp == '\\' || cp == '/' || cp == '?' || cp == '*' || cp == '[' ||
            cp == ']' || cp == 0xFFFD)
            continue;
        name.append(title, start, pos - start);
        ++count;
    }
    // A title that is empty, or made up of dropped characters, still needs a sheet name.
    return name.empty() ? "Plan1" : name;
}

exportgrid::GridOptions XmlGridOptions(const XmlOptions& options) {
    exportgrid::GridOptions gridOptions;
    gridOptions.dataOnly = options.dataOnly;
    gridOptions.emptyLines = options.emptyLines;
    return gridOptions;
}

// The rows of the table, kept in memory or, for a streamed export, in a
// temporary file: the styles they use come first in the document.
class TableText {
public:
    // A null folder means no file: the text then stays in memory until CopyTo.
    explicit TableText(const std::string* scratchFolder) {
        if (scratchFolder) file_ = std::make_unique<corvexa::ScratchFile>(*scratchFolder, "table");
    }
    std::string& Text() { return text_; }
    // Called after each row. Small rows gather until 64 KiB are waiting, which spares a file write
    // per row; without a file it does nothing.
    void Spill() {
        if (file_ && text_.size() >= 65536) {
            file_->Write(text_);
            text_.clear();
        }
    }
    // The last step for the table: with a file, the text is moved out of memory and read back in
    // chunks, so the whole table is never held at once.
    void CopyTo(const WriteBytes& write) {
        if (!file_) {
            write(text_);
            return;
        }
        // The rows still below the spill threshold must reach the file before it is rewound, or
        // the end of the table would be missing.
        file_->Write(text_);
        text_.clear();
        file_->Rewind();
        std::vector<char> chunk(65536);
        while (const std::size_t got = file_->Read(chunk.data(), chunk.size())) write(std::string_view(chunk.data(), got));
    }

private:
    std::string text_;
    std::unique_ptr<corvexa::ScratchFile> file_;
};

// Needs all pages in the grid already. The rows are turned into text first, which fills the style
// table and the row count; then the head with styles and columns is written, then the stored rows,
// then the closing part.
void WriteXmlSpreadsheet(exportgrid::GridBuilder& grid, const XmlOptions& options, const std::string& title,
                         const std::string& reportAuthor, TableText& table, const WriteBytes& write) {
    const std::vector<double> columnWidths = grid.ColumnWidths();
    StyleTable styles(options);
    std::size_t rowCount = 0;
    grid.ForEachRow([&](const exportgrid::GridRow& row) {
        ++rowCount;
        std::string& text = table.Text();
        text += "<Row ss:Height=\"" + Points(row.height) + "\"";
        // A row without cells is still written and counted, so it keeps its height and the rows
        // below keep their position.
        if (row.cells.empty()) {
            text += "/>\n";
            table.Spill();
            return;
        }
        text += ">";
        // The column where a cell without ss:Index would land. After a cell at column 0 spanning 2
        // it is 2, so a cell at column 3 has to state its place, as index 4 because the file
        // counts from 1.
        int nextColumn = 0;
        for (const exportgrid::GridCell& cell : row.cells) {
            const TextObject& t = *cell.object;
            const bool typed = exportgrid::HasTypedValue(t);
            text += "<Cell";
            if (cell.column != nextColumn) text += " ss:Index=\"" + std::to_string(cell.column + 1) + "\"";
            // MergeAcross counts the additional columns: a span of 3 is written as 2.
            if (cell.columnSpan > 1) text += " ss:MergeAcross=\"" + std::to_string(cell.columnSpan - 1) + "\"";
            text += " ss:StyleID=\"" + styles.IdFor(t, typed) + "\">";
            nextColumn = cell.column + cell.columnSpan;
            // Typed cells carry the value itself, so the spreadsheet can calculate with it; others
            // carry their text. A cell with neither is written with its style alone, which keeps
            // borders and fill.
            if (typed) {
                const bool date = t.value.kind == CellValue::Kind::Date || t.value.kind == CellValue::Kind::DateTime;
                text += date ? "<Data ss:Type=\"DateTime\">" + exportgrid::IsoDateTime(t.value.number)
                             : "<Data ss:Type=\"Number\">" + Number(t.value.number);
                text += "</Data>";
            } else if (!cell.plainText.empty()) {
                text += "<Data ss:Type=\"String\">";
                AppendEscaped(text, cell.plainText, false);
                text += "</Data>";
            }
            text += "</Cell>";
        }
        text += "</Row>\n";
        table.Spill();
    });

    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
           "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n"
           "<DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">";
    if (!title.empty()) {
        out += "<Title>";
        AppendEscaped(out, title, false);
        out += "</Title>";
    }
    // An author set in the options wins over the one of the report; if both are empty the element
    // is left out.
    const std::string& author = options.author.empty() ? reportAuthor : options.author;
    if (!author.empty()) {
        out += "<Author>";
        AppendEscaped(out, author, false);
        out += "</Author>";
    }
    out += "</DocumentProperties>\n";
    styles.Write(out);
    out += "<Worksheet ss:Name=\"";
    AppendEscaped(out, SheetName(title), true);
    // An empty grid still declares one column.
    out += "\">\n<Table ss:ExpandedColumnCount=\"" + std::to_string(std::max<std::size_t>(1, columnWidths.size())) +
           "\" ss:ExpandedRowCount=\"" + std::to_string(rowCount) +
           "\" x:FullColumns=\"1\" x:FullRows=\"1\">\n";
    for (double width : columnWidths) out += "<Column ss:Width=\"" + Points(width) + "\"/>\n";
    // The head goes out before the table text, and `out` is then reused for the closing part.
    write(out);
    table.CopyTo(write);
    out = "</Table>\n<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">"
          "<PageSetup><Layout x:Orientation=\"";
    out += grid.FirstPageLandscape() ? "Landscape" : "Portrait";
    out += "\"/></PageSetup></WorksheetOptions>\n</Worksheet>\n</Workbook>\n";
    write(out);
}

// Gathers pages in the grid and sends no bytes before Finish, because styles and column widths
// depend on all pages. It keeps its own copy of the options, which the style table refers to
// during Finish.
class XmlSpreadsheetStream final : public StreamingExport {
public:
    XmlSpreadsheetStream(const XmlOptions& options, const std::string& scratchFolder, WriteBytes write)
        : options_(options), grid_(XmlGridOptions(options), &scratchFolder), table_(&scratchFolder),
          write_(std::move(write)) {}
    void AddPage(PreparedPage page) override { grid_.AddPage(page); }
    void Finish(const std::string& title, const std::string& author) override {
        WriteXmlSpreadsheet(grid_, options_, title, author, table_, write_);
    }

private:
    XmlOptions options_;
    exportgrid::GridBuilder grid_;
    TableText table_;
    WriteBytes write_;
};

}  // namespace

// Runs the same writer as the streamed export but without a scratch folder, so grid, table and
// result are all held in memory.
std::string ExportXmlSpreadsheet(const PreparedReport& report, const XmlOptions& options) {
    exportgrid::GridBuilder grid(XmlGridOptions(options));
    for (const PreparedPage& page : report.pages) grid.AddPage(page);
    TableText table(nullptr);
    std::string out;
    WriteXmlSpreadsheet(grid, options, report.title, report.author, table,
                        [&](std::string_view bytes) { out += bytes; });
    return out;
}

// The caller adds the pages and then calls Finish; `write` receives the document in several
// pieces, in order.
std::unique_ptr<StreamingExport> StreamXmlSpreadsheet(const XmlOptions& options, const std::string& scratchFolder,
                                                      WriteBytes write) {
    return std::make_unique<XmlSpreadsheetStream>(options, scratchFolder, std::move(write));
}

}  // namespace report
