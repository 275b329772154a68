// Export dispatch: the service's settings for each format.
#include "platform/report/Report.h"
#include "platform/report/export/Exporters.h"

namespace report {

std::string Export(const PreparedReport& prepared, ExportFormat format, int pageIndex) {
    switch (format) {
    case ExportFormat::Pdf: {
        PdfOptions options;
        options.author = "Norvale";
        return ExportPdf(prepared, options);
    }
    case ExportFormat::Png: return ExportPng(prepared, pageIndex);
    case ExportFormat::Xls: {
        XlsOptions options;
        options.dataOnly = true;
        options.pageBreaks = false;
        options.emptyLines = false;
        options.exportStyles = true;
        options.valuesAsText = false;
        return ExportXls(prepared, options);
    }
    case ExportFormat::XmlSpreadsheet: {
        XmlOptions options;
        options.dataOnly = false;
        options.emptyLines = true;
        options.exportStyles = true;
        options.exportBackgrounds = true;
        return ExportXmlSpreadsheet(prepared, options);
    }
    case ExportFormat::Csv: {
        CsvOptions options;
        options.separator = ';';
        options.dataOnly = false;
        options.stripSystemSymbols = true;
        options.forceQuotes = false;
        return ExportCsv(prepared, options);
    }
    }
    throw ReportException("Not implemented");
}

}  // namespace report
