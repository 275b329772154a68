#pragma once
// Places the printed texts of prepared pages into a grid of rows and columns
// for the spreadsheet-like exports. Column boundaries are the distinct left
// and right edges of the texts, rows the distinct tops; pages follow one
// another without gaps.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ScratchFile.h"
#include "platform/report/PreparedPages.h"

namespace report::exportgrid {

struct GridOptions {
    bool dataOnly = false;          // only texts of data bands, and data cells printed elsewhere
    bool emptyLines = false;        // a vertical gap between rows becomes an empty row
    bool keepStyledEmpty = true;    // empty texts with a frame or fill still take a cell
};

struct GridCell {
    const TextObject* object = nullptr;
    std::string plainText;          // the text without markup, paragraphs joined by "\n"
    int column = 0;
    int columnSpan = 1;
};

struct GridRow {
    double height = 0;              // pixels
    int page = 0;                   // index of the page the row came from
    std::vector<GridCell> cells;    // ordered by column, no overlaps
};

struct Grid {
    std::vector<double> columnWidths;  // pixels
    std::vector<GridRow> rows;
};

Grid BuildGrid(const PreparedReport& report, const GridOptions& options);

// The grid built page by page, for exports that must not hold every page:
// each page's texts are placed as the page comes, and the rows come out once
// every page is in (the columns depend on every text). Rows equal BuildGrid's.
//
//   GridBuilder grid(options, &folder);      // texts kept in a temporary file
//   grid.AddPage(page);                      // the page may be dropped afterwards
//   grid.ForEachRow([&](const GridRow& row) { ... });   // once
//
// Without a folder the builder refers to the pages' texts, which must then
// outlive it.
class GridBuilder {
public:
    explicit GridBuilder(const GridOptions& options, const std::string* scratchFolder = nullptr);
    ~GridBuilder();
    GridBuilder(const GridBuilder&) = delete;
    GridBuilder& operator=(const GridBuilder&) = delete;

    void AddPage(const PreparedPage& page);
    int PageCount() const { return pages_; }
    bool FirstPageLandscape() const { return firstPageLandscape_; }
    // Empty when no text was placed.
    std::vector<double> ColumnWidths() const;
    // Each row in order; a cell's object lives only during the call.
    void ForEachRow(const std::function<void(const GridRow&)>& emit);

private:
    struct Item;
    GridOptions options_;
    std::unique_ptr<corvexa::ScratchFile> file_;
    std::string buffer_;
    std::vector<Item> items_;
    std::set<double> edges_;
    // For texts in the file: (index of its first text, page index) per page.
    std::vector<std::pair<std::size_t, int>> pageOfItems_;
    std::size_t stored_ = 0;
    int pages_ = 0;
    std::size_t order_ = 0;
    double pageOffset_ = 0;
    bool firstPageLandscape_ = false;
};

bool IsDataBand(BandKind kind);

// Plain text of a prepared text: markup removed when the text carries markup.
std::string PlainText(const TextObject& text);

// The spreadsheet number format for a value printed with a display format
// of the layouts ("%2.2n", "dd/mm/yyyy hh:nn", "#,##0.00"); empty means General.
std::string SpreadsheetNumberFormat(const TextObject& text);

// Whether the cell should hold the typed value rather than the printed text.
bool HasTypedValue(const TextObject& text);

// Date and time of a serial day number (days since 1899-12-30) as
// "YYYY-MM-DDThh:mm:ss.000".
std::string IsoDateTime(double serial);

// "#RRGGBB" of a layout colour.
std::string HexColor(Color color);

}  // namespace report::exportgrid
