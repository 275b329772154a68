/*
 * Exports made-up reports to XLS and reads the bytes back with Python's xlrd, so the checks rest
 * on an independent reader. A workbook test builds a PreparedReport and, where a file is expected,
 * passes the export through ReadBack, which turns it into text to compare, along with whatever the
 * test's own script lines print about styles and layout. The last test leaves workbooks aside and
 * checks the compound file container by hashing the stream that comes out.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "platform/report/export/CompoundFile.h"
#include "platform/report/export/Exporters.h"

namespace report {
namespace {

using namespace report::testing;

// Reads a workbook with python3-xlrd and prints, per sheet, its name and
// rows as "type:value" cells separated by "|" (types: s text, n number,
// d date, b blank); then the lines a script appends.
std::string ReadBack(const std::string& xls, const std::string& extra = {}) {
    // The file has to exist until the command ends, hence the local. The script sits between
    // single quotes for the shell, so neither it nor extra may contain one. Error output is merged
    // in, so a warning also breaks an exact comparison.
    TempFile file(".xls", xls);
    // With formatting_info xlrd reports styled cells without a value as blank (b); cells never
    // written come out as empty (e).
    return RunCommandChecked(
        "/usr/bin/python3 -c '\n"
        "import sys, xlrd\n"
        "book = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "for sheet in book.sheets():\n"
        "    print(\"#\", sheet.name, sheet.nrows)\n"
        "    for r in range(sheet.nrows):\n"
        "        cells = []\n"
        "        for c in sheet.row(r):\n"
        "            t = {0: \"e\", 1: \"s\", 2: \"n\", 3: \"d\", 6: \"b\"}[c.ctype]\n"
        "            v = c.value\n"
        "            if t == \"d\": v = \"%04d-%02d-%02d\" % xlrd.xldate_as_tuple(v, book.datemode)[:3]\n"
        "            elif t == \"n\": v = repr(v)\n"
        "            cells.append(t + \":\" + v)\n"
        "        print(\"|\".join(cells))\n" +
        extra + "' " + file.Path() + " 2>&1");
}

PreparedReport Listing() {
    PreparedReport report;
    report.title = "Relatório: Processos";
    for (int p = 0; p < 2; ++p) {
        PreparedPage page;
        page.bands.push_back(Band(BandKind::PageHeader, 0, 20, {Text(0, 0, 300, 20, "Cabeçalho da página")}));
        // Spans 0 to 300, the width of the three columns below it, so it must become one merged
        // cell over all three.
        TextObject heading = Text(0, 40, 300, 20, "Município de São João");
        heading.font.style = kBold | kItalic;
        heading.font.sizePt = 12;
        heading.font.color = 0x000000FF;  // red
        heading.fill = 0x00E0E0E0;
        heading.frame.lines = 15;
        heading.hAlign = HAlign::Center;
        page.bands.push_back(Band(BandKind::MasterData, 40, 20, {heading}));
        TextObject date = Text(200, 60, 100, 20, "15/01/2024");
        date.value = {CellValue::Kind::Date, 45306};
        TextObject integer = Text(100, 60, 100, 20, "7");
        integer.value = {CellValue::Kind::Integer, 7.0 + p};
        page.bands.push_back(Band(BandKind::MasterData, 60, 20,
                                  {Text(0, 60, 100, 20, "Não"), integer, date}));
        // The printed text x shows that the value is what gets exported, and 1e12 + 0.5 needs a
        // full double to come back unchanged.
        page.bands.push_back(Band(BandKind::MasterData, 80, 20,
                                  {Number(0, 80, 100, 1234.56, "1.234,56", "%2.2n"),
                                   Number(100, 80, 100, 0.1, "0,10"), Number(200, 80, 100, 1e12 + 0.5, "x")}));
        page.bands.push_back(Band(BandKind::PageFooter, 1000, 20, {Text(0, 1000, 300, 20, "Página 1 de 2")}));
        report.pages.push_back(page);
    }
    return report;
}

TEST(XlsExport, DataBandsOnlyWithTypedValuesAndStyles) {
    const std::string out = ReadBack(
        ExportXls(Listing(), XlsOptions{}),
        "s = book.sheet_by_index(0)\n"
        "xf = book.xf_list[s.cell_xf_index(0, 0)]\n"
        "f = book.font_list[xf.font_index]\n"
        "print(f.bold, f.italic, f.height, book.colour_map[f.colour_index], f.name)\n"
        "print(xf.alignment.hor_align, xf.border.top_line_style, xf.border.bottom_line_style,\n"
        "      book.colour_map[xf.background.pattern_colour_index])\n"
        "print(s.merged_cells, book.format_map[book.xf_list[s.cell_xf_index(2, 0)].format_key].format_str)\n"
        "print(s.colinfo_map[0].width, s.rowinfo_map[0].height)\n");
    // Two pages with three data bands each give 6 rows. The colon is gone from the sheet name, as
    // Excel forbids it there. Heights are in twips: 12 pt is 240, and the 20-unit row is 300.
    // Merged ranges exclude their end, so (3, 4, 0, 3) is row 3, columns 0 to 2. Dates are stored
    // as numbers, and xlrd reports d only because of the cell's format.
    EXPECT_EQ(out,
              "# Relatório Processos 6\n"
              "s:Município de São João|b:|b:\n"
              "s:Não|n:7.0|d:2024-01-15\n"
              "n:1234.56|n:0.1|n:1000000000000.5\n"
              "s:Município de São João|b:|b:\n"
              "s:Não|n:8.0|d:2024-01-15\n"
              "n:1234.56|n:0.1|n:1000000000000.5\n"
              "1 1 240 (255, 0, 0) Arial\n"
              "2 1 1 (224, 224, 224)\n"
              "[(0, 1, 0, 3), (3, 4, 0, 3)] #,##0.00\n"
              "3657 300\n");
}

TEST(XlsExport, AllBandsPageBreaksAndValuesAsText) {
    XlsOptions options;
    options.dataOnly = false;
    options.pageBreaks = true;
    options.valuesAsText = true;
    options.exportStyles = false;
    const std::string out = ReadBack(ExportXls(Listing(), options),
                                     "print(book.sheet_by_index(0).horizontal_page_breaks)\n"
                                     "print(book.font_list[book.xf_list[book.sheet_by_index(0).cell_xf_index(1, 0)].font_index].bold)\n");
    EXPECT_NE(out.find("# Relatório Processos 10\ns:Cabeçalho da página|b:|b:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("s:Não|s:7|s:15/01/2024\n"), std::string::npos) << out;
    // Five bands a page put the second page's first row at index 5, where the one break belongs.
    // The final 0 is the heading's bold flag with styles off.
    EXPECT_NE(out.find("s:Página 1 de 2|b:|b:\n[(5, 0, 255)]\n0\n"), std::string::npos) << out;
}

// A grid of data printed in a title (a cross-tab) is data: kept with the
// data bands, while the title's own texts and the page bands stay out.
TEST(XlsExport, DataCellsOutsideTheDataBandsAreKept) {
    auto cell = [](TextObject text) {
        text.dataCell = true;
        return text;
    };
    PreparedReport report;
    PreparedPage page;
    page.bands.push_back(Band(BandKind::PageHeader, 0, 20, {Text(0, 0, 300, 20, "Cabeçalho")}));
    page.bands.push_back(Band(BandKind::ReportTitle, 20, 60,
                              {Text(0, 20, 300, 20, "Vendas por setor"), cell(Text(0, 40, 100, 20, "SETOR")),
                               cell(Text(100, 40, 100, 20, "2024")), cell(Text(0, 60, 100, 20, "Obras")),
                               cell(Number(100, 60, 100, 150, "150"))}));
    page.bands.push_back(Band(BandKind::MasterData, 80, 20, {Text(0, 80, 100, 20, "Fim")}));
    report.pages.push_back(page);
    // Two rows come from the cross-tab and one from the data band. That last row has a single
    // cell, so its second column reads as empty. Without a report title the sheet is called Plan1.
    EXPECT_EQ(ReadBack(ExportXls(report, XlsOptions{})), "# Plan1 3\ns:SETOR|s:2024\ns:Obras|n:150.0\ns:Fim|e:\n");
}

// Thousands of distinct texts overflow the shared-string record into
// continuation records, splitting single- and double-byte strings alike.
TEST(XlsExport, LongStringTableAndSheetsBeyondTheRowLimit) {
    PreparedReport report;
    report.title = "Lista";
    PreparedPage page;
    const int rows = 70000;
    for (int r = 0; r < rows; ++r) {
        // The first kind fits in one byte per character; the check mark and the Japanese text
        // force two. The row number makes each text distinct, so the shared table can't fold them
        // together.
        std::string text = r % 3 == 0 ? "Relatório número " : r % 3 == 1 ? "Município ✓ item " : "日本 texto ";
        text += std::to_string(r);
        page.bands.push_back(Band(BandKind::MasterData, r * 20.0, 20, {Text(0, r * 20.0, 100, 20, text)}));
    }
    report.pages.push_back(std::move(page));
    // The kinds in the script must match the texts built above. Comparing the whole list in order
    // also covers the step from one sheet to the next.
    const std::string out = ReadBack(ExportXls(report, XlsOptions{}),
                                     "texts = [c.value for s in book.sheets() for c in s.col(0)]\n"
                                     "kinds = (\"Relatório número \", \"Município ✓ item \", \"日本 texto \")\n"
                                     "print(len(texts), texts == [kinds[i % 3] + str(i) for i in range(70000)])\n");
    EXPECT_NE(out.find("# Lista (1) 65536\ns:Relatório número 0\ns:Município ✓ item 1\ns:日本 texto 2\n"),
              std::string::npos)
        << out.substr(0, 300);
    // 70000 rows less the 65536 a sheet can hold leaves 4464.
    EXPECT_NE(out.find("# Lista (2) 4464\n"), std::string::npos);
    EXPECT_NE(out.find("70000 True\n"), std::string::npos)
        << out.substr(out.size() - 200);
}

TEST(XlsExport, EmptyReportIsAnEmptySheet) {
    EXPECT_EQ(ReadBack(ExportXls(PreparedReport{}, XlsOptions{})), "# Plan1 0\n");
}

TEST(XlsExport, TooManyColumnsIsAClearError) {
    PreparedReport report;
    PreparedPage page;
    std::vector<PageObject> cells;
    // 300 different left edges make 300 columns, over the 256 of an XLS sheet. Unlike rows,
    // surplus columns don't move to another sheet.
    for (int c = 0; c < 300; ++c) cells.push_back(Text(c * 10.0, 0, 10, 20, "x"));
    page.bands.push_back(Band(BandKind::MasterData, 0, 20, std::move(cells)));
    report.pages.push_back(std::move(page));
    EXPECT_THROW(ExportXls(report, XlsOptions{}), ExportException);
}

// Streams past the 109 FAT sectors the header can name need DIFAT sectors.
TEST(CompoundFile, LargeAndSmallStreamsReadBack) {
    // Below 4096 bytes the compound file format uses its mini stream. The large case takes 18433
    // sectors of 512 bytes, and at 128 entries per FAT sector that is at least 145 of those. The
    // odd 7 bytes leave the last sector partly filled.
    for (std::size_t size : {std::size_t(100), std::size_t(4096), std::size_t(9 * 1024 * 1024 + 7)}) {
        std::string stream(size, '\0');
        // The pattern repeats every 8192 bytes, so neighbouring 512-byte sectors differ and
        // swapping them changes the hash.
        for (std::size_t i = 0; i < size; ++i) stream[i] = static_cast<char>((i * 7919) >> 5);
        TempFile file(".cfb", compoundfile::WriteSingleStream("Workbook", stream));
        // The stream may come back longer than it went in: the first n bytes must match and the
        // rest must be zero.
        const std::string out = RunCommandChecked(
            "/usr/bin/python3 -c '\n"
            "import sys, hashlib, xlrd.compdoc\n"
            "data = open(sys.argv[1], \"rb\").read()\n"
            "doc = xlrd.compdoc.CompDoc(data, logfile=sys.stderr)\n"
            "s = doc.get_named_stream(\"Workbook\")\n"
            "n = int(sys.argv[2])\n"
            "print(len(s) >= n, hashlib.md5(s[:n]).hexdigest(), s[n:].count(0) == len(s) - n)\n"
            "' " + file.Path() + " " + std::to_string(size) + " 2>&1");
        TempFile reference(".bin", stream);
        const std::string md5 = RunCommandChecked("md5sum " + reference.Path()).substr(0, 32);
        EXPECT_EQ(out, "True " + md5 + " True\n") << size;
    }
}

}  // namespace
}  // namespace report
