#pragma once
// Exports of prepared pages: PDF and PNG drawn with cairo/pango, and the grid
// exports (XLS workbook, XML spreadsheet, CSV) that place every printed text
// into rows and columns by its position on the page.
#include <string>

#include "platform/base/Exception.h"
#include "platform/report/PreparedPages.h"

namespace report {

// A failure while exporting: a drawing error, an unreadable picture, a grid
// that does not fit the target format.
CORVEXA_DECLARE_EXCEPTION(ExportException, corvexa::Exception);

// Who writes the PDF: our own writer (fonts subset by HarfBuzz), or cairo's
// PDF surface, kept for comparison.
enum class PdfWriterKind { Direct, Cairo };

struct PdfOptions {
    std::string author = "Norvale";
    bool interpretMarkup = true;   // texts flagged as markup are drawn rich
    PdfWriterKind writer = PdfWriterKind::Direct;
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

}  // namespace report
