// corvexa-render LAYOUT --data NAME=FILE.csv [--data ...] [--link DETAIL.FIELD=MASTER.FIELD ...]
//                [--sample-data] [--var NAME=VALUE ...] [--parent FILE] --format pdf|png|xls|xml|csv [--page N]
//                [--max-pages N] [--max-memory MB] --out FILE [--timing]
// --sample-data makes a few rows for every dataset the layout names that no --data gives.
// A layout that only holds what it changes of another one (root "inherited")
// is merged over its parent: the file its ParentReport names, beside it, or
// the one --parent gives.
//
// As the service does: rows are read from the CSV files as the engine asks
// for them (a detail of --link is read whole, to find each master row's
// rows), and PDF, CSV and XML spreadsheet pages are exported as soon as they
// are prepared into a temporary file beside OUT, which becomes OUT at the end;
// XLS keeps every page, PNG only the one asked for. --max-pages (50 000, the
// service's default) bounds the pages; --max-memory stops a render whose
// resident memory passes MB.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/CsvFileDataSet.h"
#include "platform/report/LayoutInheritance.h"
#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "platform/report/SampleData.h"

namespace {

namespace fs = std::filesystem;

const char* kUsage =
    "usage: corvexa-render LAYOUT --data NAME=FILE.csv [--data ...] [--link DETAIL.FIELD=MASTER.FIELD ...]\n"
    "                      [--sample-data] [--var NAME=VALUE ...] [--parent FILE] --format pdf|png|xls|xml|csv\n"
    "                      [--page N] [--max-pages N] [--max-memory MB] --out FILE [--timing]\n";

// The service's bound on pages (paginasMaximasRelatorio's default).
constexpr int kDefaultMaxPages = 50000;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::pair<std::string, std::string> SplitAt(const std::string& text, char separator, const char* what) {
    std::size_t at = text.find(separator);
    if (at == std::string::npos || at == 0) throw UsageError(std::string("expected ") + what + ", got \"" + text + "\"");
    return {text.substr(0, at), text.substr(at + 1)};
}

int PositiveNumber(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    int n = 0;
    try {
        n = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || n < 1) throw UsageError(option + " needs a whole number above 0, got \"" + text + "\"");
    return n;
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Stops the render once the process's resident memory passes the bound.
class MemoryWatch {
public:
    explicit MemoryWatch(int maxMegabytes) : maxMegabytes_(maxMegabytes) {}
    void Check() const {
        if (maxMegabytes_ <= 0) return;
        const long megabytes = ResidentMegabytes();
        if (megabytes > maxMegabytes_)
            throw std::runtime_error("the render holds " + std::to_string(megabytes) + " MB, more than --max-memory " +
                                     std::to_string(maxMegabytes_) + "; it stops");
    }

private:
    static long ResidentMegabytes() {
        std::ifstream statm("/proc/self/statm");
        long size = 0, resident = 0;
        statm >> size >> resident;
        return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
    }
    int maxMegabytes_;
};

// Keeps the pages an export needs at once: every page, or only one.
class KeptPages final : public report::PageSink {
public:
    KeptPages(std::vector<report::PreparedPage>& pages, int onlyIndex, const MemoryWatch& watch)
        : pages_(pages), onlyIndex_(onlyIndex), watch_(watch) {}
    void AddPage(report::PreparedPage page) override {
        if (onlyIndex_ < 0 || seen_ == onlyIndex_) pages_.push_back(std::move(page));
        ++seen_;
        watch_.Check();
    }

private:
    std::vector<report::PreparedPage>& pages_;
    int onlyIndex_;
    int seen_ = 0;
    const MemoryWatch& watch_;
};

// Written beside OUT under another name, renamed at the end: a failed render
// leaves no OUT.
void WriteOutput(const std::string& outPath, const std::function<void(std::ofstream&)>& write) {
    const fs::path part = outPath + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        if (!out) throw std::runtime_error("cannot write " + outPath);
        write(out);
        out.flush();
        if (!out) {
            out.close();
            fs::remove(part);
            throw std::runtime_error("cannot write " + outPath);
        }
    }
    fs::rename(part, outPath);
}

int Main(int argc, char** argv) {
    std::string layoutPath, parentPath, format, outPath;
    std::vector<std::pair<std::string, std::string>> dataFiles, variables, links;
    int page = 1, maxPages = kDefaultMaxPages, maxMemory = 0;
    bool timing = false, sampleData = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--data") dataFiles.push_back(SplitAt(value(), '=', "NAME=FILE.csv"));
        else if (arg == "--var") variables.push_back(SplitAt(value(), '=', "NAME=VALUE"));
        else if (arg == "--link") links.push_back(SplitAt(value(), '=', "DETAIL.FIELD=MASTER.FIELD"));
        else if (arg == "--parent") parentPath = value();
        else if (arg == "--format") format = value();
        else if (arg == "--out") outPath = value();
        else if (arg == "--page") page = PositiveNumber(arg, value());
        else if (arg == "--max-pages") maxPages = PositiveNumber(arg, value());
        else if (arg == "--max-memory") maxMemory = PositiveNumber(arg, value());
        else if (arg == "--timing") timing = true;
        else if (arg == "--sample-data") sampleData = true;
        else if (arg == "-h" || arg == "--help") { std::cout << kUsage; return 0; }
        else if (!arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
        else if (layoutPath.empty()) layoutPath = arg;
        else throw UsageError("more than one layout given");
    }
    if (layoutPath.empty() || format.empty() || outPath.empty()) throw UsageError("LAYOUT, --format and --out are required");
    static const std::map<std::string, report::ExportFormat> kFormats = {
        {"pdf", report::ExportFormat::Pdf}, {"png", report::ExportFormat::Png}, {"xls", report::ExportFormat::Xls},
        {"xml", report::ExportFormat::XmlSpreadsheet}, {"csv", report::ExportFormat::Csv}};
    auto chosen = kFormats.find(format);
    if (chosen == kFormats.end()) throw UsageError("unknown format " + format);
    const MemoryWatch watch(maxMemory);

    // A detail is filtered by its master's row: read whole. Every other
    // file is read forward as the engine asks.
    std::map<std::string, std::pair<std::string, std::string>> detailOf;  // detail name → its fields
    std::vector<std::pair<std::string, std::string>> linkNames;
    for (const auto& [detail, master] : links) {
        auto [detailName, detailField] = SplitAt(detail, '.', "DETAIL.FIELD");
        auto [masterName, masterField] = SplitAt(master, '.', "MASTER.FIELD");
        linkNames.emplace_back(detailName, masterName);
        detailOf[detailName] = {masterField, detailField};
    }
    auto start = std::chrono::steady_clock::now();
    std::map<std::string, std::unique_ptr<report::IDataSet>> dataSets;
    for (const auto& [name, file] : dataFiles) {
        try {
            if (detailOf.count(name)) dataSets[name] = report::ReadCsvDataSet(ReadFile(file));
            else dataSets[name] = std::make_unique<report::CsvFileDataSet>(file);
        } catch (const report::ReportException& e) {
            throw std::runtime_error(file + ": " + e.what());
        }
        watch.Check();
    }
    for (const auto& [detailName, masterName] : linkNames) {
        if (!dataSets.count(detailName) || !dataSets.count(masterName))
            throw UsageError("--link names a dataset not given with --data");
        const auto& [masterField, detailField] = detailOf[detailName];
        static_cast<report::MemoryDataSet&>(*dataSets[detailName]).LinkToMaster(*dataSets[masterName], {{masterField, detailField}});
    }
    double loadData = Milliseconds(start);

    start = std::chrono::steady_clock::now();
    report::Report report;
    std::vector<std::string> mergeWarnings;
    const std::string layoutText = report::LoadLayoutFile(layoutPath, parentPath, mergeWarnings);
    report.LoadFromXml(layoutText);
    std::unique_ptr<report::SampleData> sample;
    if (sampleData) {
        sample = std::make_unique<report::SampleData>(layoutText, report.GetLayout());
        sample->BindTo(report);
    }
    for (auto& [name, dataSet] : dataSets) report.AddDataSet(name, *dataSet);
    for (const auto& [name, value] : variables) report.SetVariable(name, report::Value::Text(value));
    report::PrepareLimits limits;
    limits.maxPages = maxPages;
    limits.maxPagesName = "--max-pages";
    report.SetLimits(limits);

    const report::ExportFormat exportFormat = chosen->second;
    const bool streamed = exportFormat == report::ExportFormat::Pdf || exportFormat == report::ExportFormat::Csv ||
                          exportFormat == report::ExportFormat::XmlSpreadsheet;
    report::PreparedSummary summary;
    std::unique_ptr<corvexa::ScratchFile> exported;
    report::PreparedReport kept;
    if (streamed) {
        const std::string folder = fs::absolute(outPath).parent_path().string();
        exported = std::make_unique<corvexa::ScratchFile>(
            report::PrepareAndExport(report, exportFormat, folder, summary, [&watch] { watch.Check(); }));
    } else {
        KeptPages sink(kept.pages, exportFormat == report::ExportFormat::Png ? page - 1 : -1, watch);
        summary = report.PrepareInto(sink);
        kept.title = summary.title;
        kept.author = summary.author;
    }
    const double prepare = Milliseconds(start);
    if (!report.Errors().empty()) {
        std::cerr << "corvexa-render: the report has errors:\n";
        for (const std::string& e : report.Errors()) std::cerr << "  " << e << '\n';
        return 1;
    }
    // What was skipped or printed otherwise than stored; the report still renders.
    for (const std::string& w : mergeWarnings) std::cerr << "corvexa-render: warning: " << w << '\n';
    for (const std::string& w : report.Warnings()) std::cerr << "corvexa-render: warning: " << w << '\n';
    if (exportFormat == report::ExportFormat::Png && page > summary.pages)
        throw UsageError("--page must be between 1 and " + std::to_string(summary.pages));

    start = std::chrono::steady_clock::now();
    if (exported) {
        WriteOutput(outPath, [&](std::ofstream& out) { out << corvexa::ScratchFile::IntoStream(std::move(*exported))->rdbuf(); });
    } else {
        const std::string output = report::Export(kept, exportFormat, 0);
        watch.Check();
        WriteOutput(outPath, [&](std::ofstream& out) { out.write(output.data(), static_cast<std::streamsize>(output.size())); });
    }
    const double write = Milliseconds(start);
    // Streamed exports write each page as it is prepared: their time is part of "prepare".
    if (timing)
        std::fprintf(stderr, "pages %d  data %.1f ms  prepare %.1f ms (of which export %.1f ms)  write %.1f ms  total %.1f ms\n",
                     summary.pages, loadData, prepare, summary.exportSeconds * 1000, write, loadData + prepare + write);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "corvexa-render: " << e.what() << '\n' << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "corvexa-render: " << e.what() << '\n';
        return 1;
    }
}
