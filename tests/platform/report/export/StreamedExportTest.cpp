// Exports written page by page, the page spool and the temporary files they
// use: the bytes must equal the whole-report exports, and nothing may stay
// behind in the folder.
#include <gtest/gtest.h>

#include <functional>

#include "Fixtures.h"
#include "ScratchFolder.h"
#include "platform/report/Errors.h"
#include "platform/report/PageSpool.h"
#include "platform/report/export/Exporters.h"

namespace report {
namespace {

using namespace report::testing;
using testing_support::OpenFilesIn;
using Folder = testing_support::ScratchFolder;

// Three pages: texts in columns (typed, markup, styled), lines, shapes, a
// picture shared by two pages, a landscape page, a page of no text.
PreparedReport Sample() {
    PreparedReport report;
    report.title = "Relação: teste";
    report.author = "Equipe";
    // Pages 0 and 1 point at this one string, an identity the spool test checks later. The bytes
    // start like a PNG but can't be decoded as one.
    const auto picture = std::make_shared<const std::string>("\x89PNG\r\n\x1a\nnot a picture");
    for (int p = 0; p < 3; ++p) {
        PreparedPage page;
        page.landscape = p == 1;
        page.bands.push_back(Band(BandKind::PageHeader, 38, 30, {Text(38, 38, 300, 20, "Cabeçalho " + std::to_string(p))}));
        if (p < 2) {
            std::vector<PageObject> rows;
            for (int r = 0; r < 4; ++r) {
                const double top = 80 + r * 20;
                rows.emplace_back(Text(38, top, 100, 18, "Linha " + std::to_string(p * 4 + r) + "; \"a\""));
                // The printed text stays the same while the value runs 0, 1234.5, 2469, 3703.5, so
                // the two can be told apart in the output.
                rows.emplace_back(Number(140, top, 80, 1234.5 * r, "1.234,50", "%2.2n"));
                TextObject styled = Text(222, top, 120, 18, "<b>negrito</b> &amp; mais");
                styled.markup = true;
                styled.fill = 0x00CCFFFF;
                styled.frame.lines = kFrameAll;
                rows.emplace_back(styled);
                rows.emplace_back(LineObject{38, top + 19, 340, top + 19, 0.5, 0x808080});
            }
            ShapeObject box;
            box.bounds = {400, 80, 40, 40};
            box.kind = ShapeKind::RoundRectangle;
            box.curve = 4;
            box.fill = 0xF0F0F0;
            rows.emplace_back(box);
            // The picture goes in last: the spool test finds it as bands[1].objects.back().
            ImageObject image;
            image.bounds = {450, 80, 30, 30};
            image.encoded = picture;
            rows.emplace_back(image);
            page.bands.push_back(Band(BandKind::MasterData, 80, 80, std::move(rows)));
        }
        page.bands.push_back(Band(BandKind::PageFooter, 1000, 16,
                                  {Text(400, 1000, 200, 14, "Página " + std::to_string(p + 1) + " de 3")}));
        report.pages.push_back(std::move(page));
    }
    return report;
}

enum class Format { Pdf, Csv, Xml };

// Gives the reference bytes. The options are defaults here and in PageByPage and have to stay
// alike in both, or the comparison would measure them rather than the streaming.
std::string WholeReport(const PreparedReport& report, Format format) {
    switch (format) {
    case Format::Pdf: return ExportPdf(report, PdfOptions{});
    case Format::Csv: return ExportCsv(report, CsvOptions{});
    case Format::Xml: return ExportXmlSpreadsheet(report, XmlOptions{});
    }
    return {};
}

// Pages handed over one by one, each a copy dropped right after.
std::string PageByPage(const PreparedReport& report, Format format, const std::string& folder) {
    std::string out;
    // Appends to out by reference, so out is declared before the exporter and outlives it.
    WriteBytes write = [&](std::string_view bytes) { out += bytes; };
    std::unique_ptr<StreamingExport> exporter;
    switch (format) {
    case Format::Pdf: exporter = StreamPdf(PdfOptions{}, write); break;
    case Format::Csv: exporter = StreamCsv(CsvOptions{}, folder, write); break;
    case Format::Xml: exporter = StreamXmlSpreadsheet(XmlOptions{}, folder, write); break;
    }
    for (const PreparedPage& page : report.pages) exporter->AddPage(page);
    // Title and author arrive only here, after the last page, so an exporter can't count on them
    // while pages come in. For a report without pages this is the only call, and it has to produce
    // the entire output.
    exporter->Finish(report.title, report.author);
    return out;
}

TEST(StreamedExport, BytesEqualTheWholeReportExport) {
    const PreparedReport sample = Sample();
    const PreparedReport empty;
    struct Case {
        const char* name;
        Format format;
        const PreparedReport* report;
    } cases[] = {
        {"PDF", Format::Pdf, &sample},       {"CSV", Format::Csv, &sample},
        {"XML spreadsheet", Format::Xml, &sample}, {"empty PDF", Format::Pdf, &empty},
        {"empty CSV", Format::Csv, &empty},  {"empty XML spreadsheet", Format::Xml, &empty},
    };
    Folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = WholeReport(*c.report, c.format);
        // Without this check two empty strings would count as equal. The empty report is exempt,
        // as its export may hold no bytes.
        if (!c.report->pages.empty()) {
            ASSERT_FALSE(whole.empty());
        }
        EXPECT_EQ(PageByPage(*c.report, c.format, folder.Path()), whole);
        EXPECT_TRUE(folder.Empty());
        // Empty() misses a file that is open but has no name in the folder, so open files are
        // counted as well.
        EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
    }
}

TEST(PageSpool, PagesComeBackAsTheyWent) {
    const PreparedReport sample = Sample();
    Folder folder;
    for (const std::string& where : {folder.Path(), std::string()}) {
        SCOPED_TRACE(where.empty() ? "in memory" : "in a file");
        PreparedReport back;
        // Title and author don't pass through the spool; they are copied so that the exports below
        // can differ only through the pages.
        back.title = sample.title;
        back.author = sample.author;
        {
            PageSpool spool(where);
            for (const PreparedPage& page : sample.pages) spool.AddPage(page);
            EXPECT_EQ(spool.PageCount(), 3);
            EXPECT_EQ(spool.FileBytes() > 0, !where.empty());
            // Checked while the spool is alive and, in the file case, already has bytes in its
            // file: even then the folder must show nothing.
            EXPECT_TRUE(folder.Empty());
            int expected = 0;
            spool.ForEach([&](PreparedPage page, int index) {
                EXPECT_EQ(index, expected++);
                back.pages.push_back(std::move(page));
            });
        }
        EXPECT_EQ(OpenFilesIn(folder.Path()), 0);
        ASSERT_EQ(back.pages.size(), 3u);
        EXPECT_TRUE(back.pages[1].landscape);
        // Every field counts in one of the exports; the picture stays shared.
        for (Format format : {Format::Pdf, Format::Xml})
            EXPECT_EQ(WholeReport(back, format), WholeReport(sample, format));
        // Compares addresses, not contents: both pages must come back pointing at one picture,
        // otherwise each would hold its own copy. The contents are compared with the sample next.
        const auto& first = std::get<ImageObject>(back.pages[0].bands[1].objects.back());
        const auto& second = std::get<ImageObject>(back.pages[1].bands[1].objects.back());
        EXPECT_EQ(first.encoded.get(), second.encoded.get());
        EXPECT_EQ(*first.encoded, *std::get<ImageObject>(sample.pages[0].bands[1].objects.back()).encoded);
    }
}

TEST(PageSpool, DamagedBytesAreRefused) {
    PictureTable pictures;
    std::string bytes;
    // EncodePage fills the table along with the bytes, and decoding needs both. Page 0 has a
    // picture, which the check with the empty table depends on.
    EncodePage(Sample().pages[0], pictures, bytes);
    // Nothing at all, a few bytes, half and one byte short: each prefix must throw, not come back
    // as a shorter page.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() / 2, bytes.size() - 1})
        EXPECT_THROW(DecodePage(std::string_view(bytes).substr(0, cut), pictures), ReportException) << cut;
    PictureTable none;
    EXPECT_THROW(DecodePage(bytes, none), ReportException);  // names a picture the table lacks
    // A surplus byte is refused too, so decoding has to use up exactly the input it is given.
    EXPECT_THROW(DecodePage(bytes + "x", pictures), ReportException);
}

}  // namespace
}  // namespace report
