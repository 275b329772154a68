#pragma once
// Exports of prepared pages: PDF and PNG drawn with cairo/pango, and the grid
// exports (XLS workbook, XML spreadsheet, CSV) that place every printed text
// into rows and columns by its position on the page.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Exception.h"
#include "platform/report/PreparedPages.h"

namespace report {

// A failure while exporting: a drawing error, an unreadable picture, a grid
// that does not fit the target format.
CORVEXA_DECLARE_EXCEPTION(ExportException, corvexa::Exception);

namespace render {
// A page holds something our PDF writer does not embed (a font without
// TrueType outlines): the export falls back to cairo's PDF surface.
CORVEXA_DECLARE_EXCEPTION(PdfWriterUnsupported, corvexa::Exception);
}  // namespace render

// Who writes the PDF: our own writer (fonts subset by HarfBuzz), or cairo's
// PDF surface, kept for comparison.
enum class PdfWriterKind { Direct, Cairo };

struct PdfOptions {
    std::string author = "Norvale";
    bool interpretMarkup = true;   // texts flagged as markup are drawn rich
    PdfWriterKind writer = PdfWriterKind::Direct;
    bool ownLineBreaking = true;   // see render::RenderOptions; false: pango lays out every text
};

struct XlsOptions {
    bool dataOnly = true;          // only data bands (no page headers/footers, titles, ...)
    bool pageBreaks = false;       // a page break in the sheet where each page began
    bool emptyLines = false;       // gaps between texts become empty rows
    bool exportStyles = true;      // fonts, fills, alignments, borders
    bool valuesAsText = false;     // numbers and dates written as their printed text
};

struct XmlOptions {
    bool dataOnly = false;
    bool emptyLines = true;
    bool exportStyles = true;
    bool exportBackgrounds = true; // cell fills
    std::string author;            // document property; the report's author when empty
};

struct CsvOptions {
    char separator = ';';
    bool dataOnly = false;
    bool stripSystemSymbols = true;  // control characters removed from texts
    bool forceQuotes = false;        // quote every field instead of only where needed
};

// The whole report as a PDF document.
std::string ExportPdf(const PreparedReport& report);
std::string ExportPdf(const PreparedReport& report, const PdfOptions& options);

// One page as a PNG picture; scale 1 is 96 dpi.
std::string ExportPng(const PreparedReport& report, int pageIndex, double scale = 1.0);

// An Excel 97-2003 (BIFF8) workbook.
std::string ExportXls(const PreparedReport& report, const XlsOptions& options);

// An Excel 2003 XML spreadsheet, all rows in one sheet.
std::string ExportXmlSpreadsheet(const PreparedReport& report, const XmlOptions& options);

// ";"-separated text in Windows-1252, one line per grid row.
std::string ExportCsv(const PreparedReport& report, const CsvOptions& options);

// ---- Exports written as the pages are prepared ------------------------------
//
//   auto pdf = report::StreamPdf(options, [&](std::string_view bytes) { file.Write(bytes); });
//   report.PrepareInto(*pdf);               // each page drawn, then dropped
//   pdf->Finish(summary.title, author);     // the rest of the document
//
// The bytes equal those of the whole-report functions above for the same
// pages. PDF pages are written as they come; the grid exports (CSV, XML
// spreadsheet) place each page's texts in a temporary file in
// `scratchFolder` and write the rows at Finish, when the columns are known.

// Receives the document's bytes in order.
using WriteBytes = std::function<void(std::string_view bytes)>;

class StreamingExport : public PageSink {
public:
    // Completes the document. `title` and `author` are the report's own
    // (PreparedSummary), used as the whole-report functions use those of
    // PreparedReport.
    virtual void Finish(const std::string& title, const std::string& author) = 0;
};

// Our own PDF writer; render::PdfWriterUnsupported when a page needs cairo's
// (a font without TrueType outlines): start again with `writer` Cairo.
std::unique_ptr<StreamingExport> StreamPdf(const PdfOptions& options, WriteBytes write);
std::unique_ptr<StreamingExport> StreamCsv(const CsvOptions& options, const std::string& scratchFolder, WriteBytes write);
std::unique_ptr<StreamingExport> StreamXmlSpreadsheet(const XmlOptions& options, const std::string& scratchFolder,
                                                      WriteBytes write);

}  // namespace report
