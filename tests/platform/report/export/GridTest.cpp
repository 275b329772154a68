/*
 * Checks how BuildGrid turns positioned texts into rows and columns, and how values, dates and
 * colours are formatted for export. Box edges become column borders, and texts at the same height
 * share a row. The pages are built by hand, so the expected counts follow from the coordinates.
 * Cells form a sparse list: a cell's index in its row is not its column.
 */
#include "platform/report/export/Grid.h"

#include <gtest/gtest.h>

#include "Fixtures.h"

namespace report {
namespace {

using namespace report::testing;
using exportgrid::BuildGrid;
using exportgrid::GridOptions;

PreparedReport TwoPageList() {
    PreparedReport report;
    for (int p = 0; p < 2; ++p) {
        PreparedPage page;
        // The band ends at 68 but its text at 58; the expected gap height below depends on that
        // difference.
        page.bands.push_back(Band(BandKind::PageHeader, 38, 30, {Text(38, 38, 300, 20, "Cabeçalho")}));
        for (int r = 0; r < 2; ++r) {
            // Rows start at 80 and 100 and are 20 high, so they touch and no gap arises between
            // them.
            const double top = 80 + r * 20;
            page.bands.push_back(Band(BandKind::MasterData, top, 20,
                                      {Text(38, top, 100, 20, "Linha " + std::to_string(p * 2 + r)),
                                       // a neighbour off by half a pixel is the same column edge
                                       Number(138.5, top, 100, p * 2 + r, std::to_string(p * 2 + r))}));
        }
        page.bands.push_back(Band(BandKind::PageFooter, 1000, 20, {Text(238, 1000, 100, 20, "Rodapé")}));
        report.pages.push_back(std::move(page));
    }
    return report;
}

TEST(Grid, PlacesTextsByPositionAcrossPages) {
    const auto grid = BuildGrid(TwoPageList(), GridOptions{});
    // Columns: 38 | 138 | 238 | 338 ; rows: header, 2 data, footer per page.
    ASSERT_EQ(grid.columnWidths.size(), 3u);
    // Exactly 100 means the merged edge stays at 138; averaging it with 138.5 would give 100.25.
    EXPECT_DOUBLE_EQ(grid.columnWidths[0], 100);
    ASSERT_EQ(grid.rows.size(), 8u);
    EXPECT_EQ(grid.rows[0].cells.at(0).plainText, "Cabeçalho");
    // The header runs from 38 to 338, across all three columns.
    EXPECT_EQ(grid.rows[0].cells.at(0).columnSpan, 3);
    EXPECT_EQ(grid.rows[1].cells.at(1).column, 1);
    EXPECT_EQ(grid.rows[3].cells.at(0).column, 2);  // footer in the third column
    // With four rows a page, row 5 is the second page's first data row, numbered 1 * 2 + 0 = 2.
    EXPECT_EQ(grid.rows[5].cells.at(0).plainText, "Linha 2");
    EXPECT_EQ(grid.rows[5].page, 1);
}

TEST(Grid, DataOnlyDropsOtherBandsAndEmptyLinesInsertGaps) {
    GridOptions dataOnly;
    dataOnly.dataOnly = true;
    auto grid = BuildGrid(TwoPageList(), dataOnly);
    ASSERT_EQ(grid.rows.size(), 4u);
    EXPECT_EQ(grid.rows[2].cells.at(0).plainText, "Linha 2");

    GridOptions gaps;
    gaps.emptyLines = true;
    grid = BuildGrid(TwoPageList(), gaps);
    // header -> gap -> two rows -> gap -> footer, on each page
    ASSERT_EQ(grid.rows.size(), 12u);
    EXPECT_TRUE(grid.rows[1].cells.empty());
    // Measured from the bottom of the header text, 38 + 20 = 58, to the first row at 80; from the
    // band's end at 68 it would be 12.
    EXPECT_NEAR(grid.rows[1].height, 22, 1e-9);
}

TEST(Grid, MarkupIsStrippedAndOverlappingTextsShareACell) {
    PreparedReport report;
    PreparedPage page;
    TextObject rich = Text(0, 0, 100, 20, "<b>Não</b> &amp; sim");
    rich.markup = true;
    // The unclosed tag makes this invalid markup, so the text is kept literally, tag included.
    TextObject broken = Text(0, 30, 100, 20, "<b>aberto");
    broken.markup = true;
    page.bands.push_back(Band(BandKind::MasterData, 0, 60,
                              {rich, Text(0, 0, 50, 20, "Município"), broken}));
    report.pages.push_back(page);
    const auto grid = BuildGrid(report, GridOptions{});
    ASSERT_EQ(grid.rows.size(), 2u);
    ASSERT_EQ(grid.rows[0].cells.size(), 1u);
    // Both texts start at the same corner, so they are joined in object order with a blank between
    // them.
    EXPECT_EQ(grid.rows[0].cells[0].plainText, "Não & sim Município");
    EXPECT_EQ(grid.rows[1].cells[0].plainText, "<b>aberto");
}

TEST(Grid, NumberFormatsAndDates) {
    struct Case { CellValue::Kind kind; const char* format; const char* expected; };
    // Printf-style formats become spreadsheet patterns: n groups thousands, f does not, and the
    // digit after the point sets the decimals. %g yields an empty string, a ready spreadsheet
    // pattern passes through, and nn for minutes becomes mm.
    const Case cases[] = {
        {CellValue::Kind::Number, "%2.2n", "#,##0.00"},
        {CellValue::Kind::Number, "%2.0n", "#,##0"},
        {CellValue::Kind::Number, "%2.3f", "0.000"},
        {CellValue::Kind::Number, "%g", ""},
        {CellValue::Kind::Number, "#,##0.00", "#,##0.00"},
        {CellValue::Kind::Integer, "", ""},
        {CellValue::Kind::Date, "", "dd/mm/yyyy"},
        {CellValue::Kind::DateTime, "dd/mm/yyyy hh:nn", "dd/mm/yyyy hh:mm"},
    };
    for (const Case& c : cases) {
        TextObject t = Text(0, 0, 10, 10, "x");
        t.value.kind = c.kind;
        t.displayFormat = c.format;
        EXPECT_EQ(exportgrid::SpreadsheetNumberFormat(t), c.expected) << c.format;
    }
    // Day 0 is 1899-12-30 and the fraction is the time of day, so .5 is noon.
    EXPECT_EQ(exportgrid::IsoDateTime(45306.5), "2024-01-15T12:00:00.000");
    EXPECT_EQ(exportgrid::IsoDateTime(1), "1899-12-31T00:00:00.000");
    // The number holds blue, green, red from high byte to low, so 60 30 20 comes out reversed.
    EXPECT_EQ(exportgrid::HexColor(0x00603020), "#203060");
}

}  // namespace
}  // namespace report

namespace report {
namespace {

using namespace report::testing;

TEST(Grid, DrawingsKeepOutAndTheirBandsOtherObjectsKeepTheirCells) {
    PreparedReport report;
    PreparedPage page;
    TextObject bar = Text(0, 0, 100, 20, "Aberto");
    // This kind alone keeps the text out of the grid; as an ordinary text it would add a second
    // cell to the first row.
    bar.value.kind = CellValue::Kind::Drawing;
    page.bands.push_back(Band(BandKind::MasterData, 0, 60, {bar, Text(120, 0, 80, 20, "Secretaria"), Text(0, 30, 80, 20, "Total")}));
    report.pages.push_back(page);
    const auto grid = BuildGrid(report, GridOptions{});
    ASSERT_EQ(grid.rows.size(), 2u);
    ASSERT_EQ(grid.rows[0].cells.size(), 1u);
    EXPECT_EQ(grid.rows[0].cells[0].plainText, "Secretaria");
    EXPECT_EQ(grid.rows[1].cells[0].plainText, "Total");
}

}  // namespace
}  // namespace report
