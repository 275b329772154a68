/*
 * Checks, byte for byte, the CSV text ExportCsv makes from a hand-built page or an empty report.
 * Sample() supplies the page, and the tests vary the options. Its box edges at 0, 100 and 200 give
 * two columns, so every line has two fields.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "platform/report/export/Exporters.h"

namespace report {
namespace {

using namespace report::testing;

PreparedReport Sample() {
    PreparedReport report;
    PreparedPage page;
    page.bands.push_back(Band(BandKind::PageHeader, 0, 20, {Text(0, 0, 200, 20, "Relatório")}));
    page.bands.push_back(Band(BandKind::MasterData, 20, 20,
                              {Text(0, 20, 100, 20, "Não; talvez"), Text(100, 20, 100, 20, "São \"Paulo\"")}));
    // By default the CRLF and the tab each become one blank and \x01 vanishes; ✓ and 日 have no
    // Windows-1252 code and become question marks.
    page.bands.push_back(Band(BandKind::MasterData, 40, 20,
                              {Text(0, 40, 100, 20, "linha\r\num\ttab\x01"), Text(100, 40, 100, 20, "€ 5 ✓ 日")}));
    page.bands.push_back(Band(BandKind::MasterData, 60, 20, {Text(100, 60, 100, 20, "Município")}));
    report.pages.push_back(page);
    return report;
}

TEST(CsvExport, Windows1252QuotedOnlyWhereNeeded) {
    const std::string csv = ExportCsv(Sample(), CsvOptions{});
    const std::string expected =
        "Relat\xF3rio;\r\n"
        "\"N\xE3o; talvez\";\"S\xE3o \"\"Paulo\"\"\"\r\n"
        "linha um tab;\x80 5 ? ?\r\n"
        ";Munic\xEDpio\r\n";
    EXPECT_EQ(csv, expected);
}

TEST(CsvExport, OptionsChangeTheOutput) {
    CsvOptions options;
    options.dataOnly = true;
    // With a comma as separator, the semicolon in the first field no longer forces quotes.
    options.separator = ',';
    options.stripSystemSymbols = false;
    const std::string csv = ExportCsv(Sample(), options);
    // Without stripping, the line break stays inside a quoted field.
    EXPECT_EQ(csv.substr(0, 29), "N\xE3o; talvez,\"S\xE3o \"\"Paulo\"\"\"\r\n");
    EXPECT_NE(csv.find("\"linha\num\ttab\x01\""), std::string::npos);

    // The quote character is refused as a separator.
    options.separator = '"';
    EXPECT_THROW(ExportCsv(Sample(), options), ExportException);
}

TEST(CsvExport, EmptyReportGivesEmptyText) {
    EXPECT_EQ(ExportCsv(PreparedReport{}, CsvOptions{}), "");
}

}  // namespace
}  // namespace report
