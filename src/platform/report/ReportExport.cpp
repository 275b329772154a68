// Export dispatch: the service's settings for each format.
#include <chrono>

#include "platform/report/Report.h"
#include "platform/report/export/Exporters.h"

namespace report {

namespace {

// Both export paths take these, so a streamed PDF and a PDF of a whole prepared report carry the
// same author. PrepareAndExport changes the writer in its own copy.
PdfOptions PdfSettings() {
    PdfOptions options;
    options.author = "Norvale";
    return options;
}

XlsOptions XlsSettings() {
    XlsOptions options;
    options.dataOnly = true;
    options.pageBreaks = false;
    options.emptyLines = false;
    options.exportStyles = true;
    options.valuesAsText = false;
    return options;
}

XmlOptions XmlSettings() {
    XmlOptions options;
    options.dataOnly = false;
    options.emptyLines = true;
    options.exportStyles = true;
    options.exportBackgrounds = true;
    return options;
}

// Export and StreamInto share these settings, which keeps CSV output alike whether pages come one
// by one or all together.
CsvOptions CsvSettings() {
    CsvOptions options;
    options.separator = ';';
    options.dataOnly = false;
    options.stripSystemSymbols = true;
    options.forceQuotes = false;
    return options;
}

// Counts the time the exporter takes, apart from the preparation.
class TimedSink final : public PageSink {
public:
    // Both arguments are kept as references, so the exporter and the observer must outlive the
    // sink.
    TimedSink(StreamingExport& exporter, const PageObserver& afterPage) : exporter_(exporter), afterPage_(afterPage) {}
    void AddPage(PreparedPage page) override {
        const auto start = std::chrono::steady_clock::now();
        exporter_.AddPage(std::move(page));
        // The observer may be empty, hence the test. It runs before the clock is read again, so
        // its time counts in seconds too.
        if (afterPage_) afterPage_();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void Finish(const std::string& title, const std::string& author) {
        const auto start = std::chrono::steady_clock::now();
        exporter_.Finish(title, author);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double seconds = 0;

private:
    StreamingExport& exporter_;
    const PageObserver& afterPage_;
};

// Runs one streamed export: pages go from the report through the sink to the exporter, whose bytes
// land in the scratch file as they are produced.
corvexa::ScratchFile StreamInto(Report& report, ExportFormat format, const PdfOptions& pdfOptions,
                                const std::string& scratchFolder, PreparedSummary& summary, const PageObserver& afterPage) {
    corvexa::ScratchFile file(scratchFolder, "export");
    // The callback refers to the local file. The exporter that owns it is declared later and
    // therefore destroyed first.
    WriteBytes write = [&file](std::string_view bytes) { file.Write(bytes); };
    std::unique_ptr<StreamingExport> exporter;
    switch (format) {
    case ExportFormat::Pdf: exporter = StreamPdf(pdfOptions, std::move(write)); break;
    case ExportFormat::Csv: exporter = StreamCsv(CsvSettings(), scratchFolder, std::move(write)); break;
    case ExportFormat::XmlSpreadsheet:
        exporter = StreamXmlSpreadsheet(XmlSettings(), scratchFolder, std::move(write));
        break;
    default: throw ReportException("Not implemented");
    }
    report.SetScratchFolder(scratchFolder);
    TimedSink timed(*exporter, afterPage);
    summary = report.PrepareInto(timed);
    // With errors the exporter is not finished and exportSeconds is not set here. The caller still
    // gets the file, so it has to check the report's errors before using it.
    if (!report.Errors().empty()) return file;
    // Finish has to wait for PrepareInto, because title and author come from the summary that call
    // returns.
    timed.Finish(summary.title, summary.author);
    summary.exportSeconds = timed.seconds;
    return file;
}

}  // namespace

// Turns a report prepared in full into the bytes of one format; pageIndex matters for PNG alone.
std::string Export(const PreparedReport& prepared, ExportFormat format, int pageIndex) {
    switch (format) {
    case ExportFormat::Pdf: return ExportPdf(prepared, PdfSettings());
    case ExportFormat::Png: return ExportPng(prepared, pageIndex);
    case ExportFormat::Xls: return ExportXls(prepared, XlsSettings());
    case ExportFormat::XmlSpreadsheet: return ExportXmlSpreadsheet(prepared, XmlSettings());
    case ExportFormat::Csv: return ExportCsv(prepared, CsvSettings());
    }
    throw ReportException("Not implemented");
}

corvexa::ScratchFile PrepareAndExport(Report& report, ExportFormat format, const std::string& scratchFolder,
                                      PreparedSummary& summary, const PageObserver& afterPage) {
    if (format == ExportFormat::Pdf || format == ExportFormat::Csv || format == ExportFormat::XmlSpreadsheet) {
        PdfOptions pdfOptions = PdfSettings();
        // A retry starts over with a new scratch file and prepares the report again, so the
        // observer can be called twice for the same page.
        try {
            return StreamInto(report, format, pdfOptions, scratchFolder, summary, afterPage);
        } catch (const render::PdfWriterUnsupported&) {
            // A font our writer does not embed (CFF outlines): the pages
            // already written are of no use; prepare again for cairo's writer.
            pdfOptions.writer = PdfWriterKind::Cairo;
            return StreamInto(report, format, pdfOptions, scratchFolder, summary, afterPage);
        }
    }
    // The other formats need every page at once.
    corvexa::ScratchFile file(scratchFolder, "export");
    PreparedReport prepared = report.Prepare();
    // This path neither calls afterPage nor measures exportSeconds.
    summary = PreparedSummary{static_cast<int>(prepared.pages.size()), prepared.title, prepared.author};
    if (report.Errors().empty()) file.Write(Export(prepared, format));
    return file;
}

}  // namespace report
