/*
 * Exports a small prepared report as spreadsheet XML and checks the outcome in two ways. ReadBack
 * lets Python's XML parser list the cells of the first sheet, which proves the document well
 * formed and gives text that can be compared row by row. Substring searches then cover what that
 * list leaves out, such as styles and the author. Both tests start from their own Listing, so one
 * may change a cell without touching the other. They need an interpreter at /usr/bin/python3.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "platform/report/export/Exporters.h"

namespace report {
namespace {

using namespace report::testing;

PreparedReport Listing() {
    PreparedReport report;
    report.title = "Relatório de Processos";
    report.author = "Norvale";
    // The two pages differ in one number (1234.5, then 1235.5) and in the footer's page number, so
    // a lost or repeated page shows up in the expected text.
    for (int p = 0; p < 2; ++p) {
        PreparedPage page;
        TextObject header = Text(0, 0, 300, 20, "Relatório <Município> & cia");
        header.font.style = kBold;
        header.fill = 0x00F0F0F0;
        header.frame.lines = 15;
        page.bands.push_back(Band(BandKind::PageHeader, 0, 20, {header}));
        // The header ends at 20 and this row starts at 40. That gap is what becomes the empty line
        // in the expected rows.
        page.bands.push_back(Band(BandKind::MasterData, 40, 20,
                                  {Text(0, 40, 200, 20, "Não"),
                                   Number(200, 40, 100, 1234.5 + p, "1.234,50", "%2.2n")}));
        TextObject date = Text(0, 60, 200, 20, "15/01/2024");
        // 45306 counts days from 1899-12-30 and is 2024-01-15, the day the text shows. The
        // exporter is expected to write this typed value, not the text.
        date.value = {CellValue::Kind::Date, 45306};
        page.bands.push_back(Band(BandKind::MasterData, 60, 20, {date}));
        page.bands.push_back(Band(BandKind::PageFooter, 1000, 20,
                                  {Text(0, 1000, 300, 20, "Página " + std::to_string(p + 1) + " de 2")}));
        report.pages.push_back(page);
    }
    return report;
}

// Parses the document with python's XML parser and lists every row's cells
// as "type:value" separated by "|".
std::string ReadBack(const std::string& xml) {
    TempFile file(".xml", xml);
    // The script sits in single quotes for the shell, so its Python strings use double quotes
    // only. A row without cells prints as an empty line.
    return RunCommandChecked("/usr/bin/python3 -c '\n"
               "import sys, xml.etree.ElementTree as ET\n"
               "ns = {\"ss\": \"urn:schemas-microsoft-com:office:spreadsheet\"}\n"
               "root = ET.parse(sys.argv[1]).getroot()\n"
               "sheets = root.findall(\"ss:Worksheet\", ns)\n"
               "print(len(sheets), sheets[0].get(\"{urn:schemas-microsoft-com:office:spreadsheet}Name\"))\n"
               "for row in sheets[0].find(\"ss:Table\", ns).findall(\"ss:Row\", ns):\n"
               "    cells = []\n"
               "    for cell in row.findall(\"ss:Cell\", ns):\n"
               "        data = cell.find(\"ss:Data\", ns)\n"
               "        cells.append(\"\" if data is None else data.get(\"{urn:schemas-microsoft-com:office:spreadsheet}Type\") + \":\" + (data.text or \"\"))\n"
               "    print(\"|\".join(cells))\n"
               "' " + file.Path());
}

TEST(XmlSpreadsheetExport, AllRowsInOneSheetWithHeadersFootersAndTypes) {
    const std::string xml = ExportXmlSpreadsheet(Listing(), XmlOptions{});
    const std::string expectedPage =
        "String:Relatório <Município> & cia\n"
        "\n"  // the gap under the header is an empty line
        "String:Não|Number:1234.5\n"
        "String:15/01/2024\n"  // placeholder replaced below
        "\n"
        "String:Página 1 de 2\n";
    std::string expected = "1 Relatório de Processos\n" + expectedPage;
    std::string second = expectedPage;
    second.replace(second.find("1234.5"), 6, "1235.5");
    second.replace(second.find("1 de 2"), 6, "2 de 2");
    expected += second;
    // The loop ends because the replacement no longer contains the searched text. 17 is the length
    // of "String:15/01/2024".
    for (std::size_t at; (at = expected.find("String:15/01/2024")) != std::string::npos;)
        expected.replace(at, 17, "DateTime:2024-01-15T00:00:00.000");
    EXPECT_EQ(ReadBack(xml), expected);
    EXPECT_NE(xml.find("<Author>Norvale</Author>"), std::string::npos);
    EXPECT_NE(xml.find("ss:Bold=\"1\""), std::string::npos);
    EXPECT_NE(xml.find("<Interior ss:Color=\"#F0F0F0\" ss:Pattern=\"Solid\"/>"), std::string::npos);
    // This format comes from the "%2.2n" given to the number cells.
    EXPECT_NE(xml.find("<NumberFormat ss:Format=\"#,##0.00\"/>"), std::string::npos);
    EXPECT_NE(xml.find("ss:Position=\"Bottom\""), std::string::npos);
}

TEST(XmlSpreadsheetExport, DataOnlyWithoutStylesAndControlCharacters) {
    XmlOptions options;
    options.dataOnly = true;
    options.emptyLines = false;
    options.exportStyles = false;
    PreparedReport report = Listing();
    // Object 0 of band 1 is the "Não" cell. Characters 1 and 2 are not allowed in XML 1.0 and must
    // vanish, while the tab is allowed and stays.
    std::get<TextObject>(report.pages[0].bands[1].objects[0]).text = "N\x01\x02o\tsim";
    const std::string xml = ExportXmlSpreadsheet(report, options);
    const std::string rows = ReadBack(xml);
    // The search skips the line with the sheet count and name. The 29 characters end in the D of
    // the next row's "DateTime", which shows that no header row comes first and no empty line
    // follows.
    EXPECT_EQ(rows.substr(rows.find('\n') + 1, 29), "String:No\tsim|Number:1234.5\nD");
    EXPECT_EQ(xml.find("ss:Bold"), std::string::npos);
    EXPECT_EQ(xml.find("Página"), std::string::npos);
}

}  // namespace
}  // namespace report
