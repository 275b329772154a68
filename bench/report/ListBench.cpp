// The list benchmark on our side: prepares the list layout with the band
// engine over the rows of the data CSV and exports PDF (or CSV, XML
// spreadsheet, XLS by the output's extension). Prints the time of each
// phase; peak memory is measured from outside.
//
//   corvexa_report_list_bench LAYOUT.fr3 DATA.csv OUT.pdf|.xls|.xml|.csv
//   corvexa_report_list_bench --in-memory LAYOUT.fr3 DATA.csv OUT.pdf|...
//   corvexa_report_list_bench --direct DATA.csv OUT.pdf
//
// By default the rows are read from the file as the engine asks for them (as
// a database cursor gives them) and the pages are exported as they are
// prepared, into a temporary file that becomes OUT: what the service does.
// --in-memory is the whole-report way: every row in an in-memory dataset,
// every page prepared before the export, the document built in memory.
//
// --direct skips the band engine: the program lays the same pages out
// itself (same page breaking, heights from the renderer's own measurer), so
// that the exporter can be measured and profiled on its own.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/resource.h>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "platform/report/export/Exporters.h"
#include "platform/report/export/RenderedTextMeasurer.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitLine(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(';', start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}

// Peak resident memory of the process so far, in MB.
double PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The data file's rows, read one at a time as the engine moves forward; First
// starts the file again.
class FileDataSet final : public report::IDataSet {
public:
    FileDataSet(std::string path, std::vector<std::pair<std::string, report::FieldType>> fields)
        : path_(std::move(path)), fields_(std::move(fields)) {}
    ~FileDataSet() override { NotifyGone(); }
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    const std::string& FieldName(int index) const override { return fields_[static_cast<std::size_t>(index)].first; }
    report::FieldType TypeOfField(int index) const override { return fields_[static_cast<std::size_t>(index)].second; }
    const report::Value& FieldValue(int index) const override {
        static const report::Value kNull;
        return eof_ ? kNull : row_[static_cast<std::size_t>(index)];
    }
    void First() override {
        in_ = std::ifstream(path_);
        if (!in_) throw std::runtime_error("cannot read " + path_);
        std::string names;
        std::getline(in_, names);
        rows_ = 0;
        Read();
        NotifyScrolled();
    }
    void Next() override {
        Read();
        NotifyScrolled();
    }
    bool Eof() const override { return eof_; }
    std::int64_t RecordCount() const override { return -1; }
    std::size_t Rows() const { return rows_; }

private:
    void Read() {
        std::string line;
        while (std::getline(in_, line))
            if (!line.empty()) {
                auto f = SplitLine(line);
                if (f.size() != fields_.size()) throw std::runtime_error("bad data line: " + line);
                row_.clear();
                for (std::size_t i = 0; i < f.size(); ++i)
                    row_.push_back(fields_[i].second == report::FieldType::Integer
                                       ? report::Value::Integer(std::stoll(f[i]))
                                       : report::Value::Text(std::move(f[i])));
                eof_ = false;
                ++rows_;
                return;
            }
        eof_ = true;
    }
    std::string path_;
    std::vector<std::pair<std::string, report::FieldType>> fields_;
    std::ifstream in_;
    std::vector<report::Value> row_;
    std::size_t rows_ = 0;
    bool eof_ = true;
};

// The list layout of list.fr3, laid out by hand (pixels at 96 dpi).
// GCC 12 takes the page objects moved into a band's vector for maybe
// uninitialised here (a false positive of its variant moves at -O2).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
report::PreparedReport LayOutDirectly(const std::vector<std::vector<std::string>>& rows) {
    using namespace report;
    constexpr double kMm = 96.0 / 25.4;
    const double left = 10 * kMm, top = 10 * kMm, width = 718.11;
    const double bottom = (297 - 10) * kMm, headerHeight = 86.93, footerHeight = 16;
    const auto text = [](double x, double y, double w, double h, std::string content, double size, unsigned style) {
        TextObject t;
        t.bounds = {x, y, w, h};
        t.text = std::move(content);
        t.font.sizePt = size;
        t.font.style = style;
        return t;
    };
    PreparedReport out;
    out.title = "Relação de processos";
    render::RenderedTextMeasurer measurer;
    double y = bottom;  // forces the first page
    for (const auto& f : rows) {
        TextObject title = text(left, 0, width, 16, f[4], 9, 0);
        const double titleHeight = std::max(16.0, measurer.TextHeight(title));
        const double bandHeight = 52 + (titleHeight - 16);
        if (y + bandHeight > bottom - footerHeight) {
            PreparedPage page;
            PreparedBand header;
            header.kind = BandKind::PageHeader;
            header.top = top;
            header.height = headerHeight;
            ShapeObject logo;
            logo.bounds = {left + 3.02, top + 1.89, 75.59, 75.59};
            logo.fill = 15790320;
            logo.frame.color = 8421504;
            header.objects.push_back(logo);
            header.objects.push_back(text(left + 82.77, top, 635.34, 18.9, "Prefeitura Municipal de São João do Exemplo", 11.25, kBold));
            header.objects.push_back(text(left + 82.77, top + 20.41, 635.34, 15, "CNPJ: 00.000.000/0001-00 - Município de Exemplo", 8.25, 0));
            header.objects.push_back(text(left + 82.77, top + 63.87, 635.34, 16.06, "Relação de processos", 9.75, kBold));
            page.bands.push_back(std::move(header));
            out.pages.push_back(std::move(page));
            y = top + headerHeight;
        }
        PreparedBand band;
        band.kind = BandKind::MasterData;
        band.top = y;
        band.height = bandHeight;
        band.objects.push_back(text(left, y + 2, width, 16, f[0] + " / " + f[1] + " - " + f[2] + " - " + f[3], 9, kBold));
        title.bounds.top = y + 18;
        title.bounds.height = titleHeight;
        band.objects.push_back(std::move(title));
        TextObject sender = text(left, y + 34 + titleHeight - 16, width, 14,
                                 "Remetente: " + f[5] + " | Data de abertura: " + f[6], 6.75, 0);
        sender.font.color = 8421504;
        band.objects.push_back(std::move(sender));
        const double ruleY = y + 50 + titleHeight - 16;
        band.objects.push_back(LineObject{left, ruleY, left + width, ruleY, 0.5, 12632256});
        out.pages.back().bands.push_back(std::move(band));
        y += bandHeight;
    }
    // Second pass: the page count is known now.
    const std::string total = std::to_string(out.pages.size());
    for (std::size_t p = 0; p < out.pages.size(); ++p) {
        PreparedBand footer;
        footer.kind = BandKind::PageFooter;
        footer.top = bottom - footerHeight;
        footer.height = footerHeight;
        footer.objects.push_back(LineObject{left, footer.top, left + width, footer.top, 1, 0});
        TextObject page = text(left + 359.06, footer.top + 2, 359.05, 13.98,
                               "Página " + std::to_string(p + 1) + " de " + total, 6.75, 0);
        page.hAlign = HAlign::Right;
        footer.objects.push_back(std::move(page));
        out.pages[p].bands.push_back(std::move(footer));
    }
    return out;
}
#pragma GCC diagnostic pop

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool inMemory = !args.empty() && args[0] == "--in-memory";
    if (inMemory) args.erase(args.begin());
    if (args.size() != 3) {
        std::cerr << "usage: " << argv[0] << " [--in-memory] LAYOUT.fr3|--direct DATA.csv OUT.pdf\n";
        return 2;
    }
    const bool direct = args[0] == "--direct";
    try {
        using report::FieldType;
        using report::Value;
        const std::vector<std::pair<std::string, FieldType>> fields = {
            {"NUMERO", FieldType::Integer}, {"ANO", FieldType::Integer},       {"TIPO", FieldType::Text},
            {"ASSUNTO", FieldType::Text},   {"TITULO", FieldType::Text},       {"REMETENTE", FieldType::Text},
            {"DATA_ABERTURA", FieldType::Text}};
        // The output's extension picks the export; PDF is what the figures measure.
        const std::string out = args[2];
        const auto endsWith = [&](const char* suffix) {
            const std::string s(suffix);
            return out.size() >= s.size() && out.compare(out.size() - s.size(), s.size(), s) == 0;
        };
        const auto format = endsWith(".xls")   ? report::ExportFormat::Xls
                            : endsWith(".xml") ? report::ExportFormat::XmlSpreadsheet
                            : endsWith(".csv") ? report::ExportFormat::Csv
                                               : report::ExportFormat::Pdf;
        const auto start = std::chrono::steady_clock::now();

        if (!direct && !inMemory) {
            // The service's way: rows as the engine reads them, pages exported as prepared.
            FileDataSet processes(args[1], fields);
            report::Report layout;
            layout.LoadFromXml(ReadFile(args[0]));
            layout.AddDataSet("Processos", processes);
            // The service's page bound (paginasMaximasRelatorio's default).
            report::PrepareLimits limits;
            limits.maxPages = 50000;
            layout.SetLimits(limits);
            const std::string folder = std::filesystem::path(out).parent_path().string();
            report::PreparedSummary summary;
            corvexa::ScratchFile file =
                report::PrepareAndExport(layout, format, folder.empty() ? "." : folder, summary);
            if (!layout.Errors().empty()) throw std::runtime_error("the report has errors: " + layout.ErrorText());
            const double prepareAndExport = Seconds(start);
            const double size = static_cast<double>(file.Size());
            {
                auto stream = corvexa::ScratchFile::IntoStream(std::move(file));
                std::ofstream(out, std::ios::binary) << stream->rdbuf();
            }
            const double total = Seconds(start);
            std::printf("streamed rows %zu pages %d prepare+export %.3f s total %.3f s pages/s %.0f output %.1f MB peak %.0f MB\n",
                        processes.Rows(), summary.pages, prepareAndExport, total, summary.pages / total, size / 1e6,
                        PeakMb());
            return 0;
        }

        std::vector<report::MemoryDataSet::Field> memoryFields;
        for (const auto& [name, type] : fields) memoryFields.push_back({name, type});
        report::MemoryDataSet processes(std::move(memoryFields));
        std::ifstream data(args[1]);
        if (!data) throw std::runtime_error("cannot read " + args[1]);
        std::string line;
        std::getline(data, line);  // field names
        std::size_t rows = 0;
        std::vector<std::vector<std::string>> rawRows;
        while (std::getline(data, line)) {
            if (line.empty()) continue;
            auto f = SplitLine(line);
            if (f.size() != 7) throw std::runtime_error("bad data line: " + line);
            if (direct) {
                rawRows.push_back(std::move(f));
                ++rows;
                continue;
            }
            processes.AddRow({Value::Integer(std::stoll(f[0])), Value::Integer(std::stoll(f[1])),
                              Value::Text(std::move(f[2])), Value::Text(std::move(f[3])), Value::Text(std::move(f[4])),
                              Value::Text(std::move(f[5])), Value::Text(std::move(f[6]))});
            ++rows;
        }
        const double readTime = Seconds(start);

        const auto prepareStart = std::chrono::steady_clock::now();
        report::Report layout;
        report::PreparedReport prepared;
        if (direct) {
            prepared = LayOutDirectly(rawRows);
        } else {
            layout.LoadFromXml(ReadFile(args[0]));
            layout.AddDataSet("Processos", processes);
            prepared = layout.Prepare();
        }
        if (!layout.Errors().empty()) throw std::runtime_error("the report has errors: " + layout.ErrorText());
        const double prepareTime = Seconds(prepareStart);
        const double peakBeforeExport = PeakMb();

        const auto exportStart = std::chrono::steady_clock::now();
        const std::string pdf = format == report::ExportFormat::Xls
                                    ? report::ExportXls(prepared, report::XlsOptions{})
                                : format == report::ExportFormat::XmlSpreadsheet
                                    ? report::ExportXmlSpreadsheet(prepared, report::XmlOptions{})
                                : format == report::ExportFormat::Csv ? report::ExportCsv(prepared, report::CsvOptions{})
                                                                      : report::ExportPdf(prepared);
        const double exportTime = Seconds(exportStart);

        std::ofstream(out, std::ios::binary) << pdf;
        const double total = Seconds(start);
        std::printf("%s rows %zu pages %zu read %.3f s prepare %.3f s export %.3f s total %.3f s pages/s %.0f output %.1f MB peak %.0f MB (%.0f MB before the export)\n",
                    direct ? "direct" : "pipeline", rows, prepared.pages.size(), readTime, prepareTime, exportTime, total,
                    static_cast<double>(prepared.pages.size()) / total, static_cast<double>(pdf.size()) / 1e6, PeakMb(), peakBeforeExport);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
