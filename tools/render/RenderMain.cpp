// corvexa-render LAYOUT --data NAME=FILE.csv [--data ...] [--link DETAIL.FIELD=MASTER.FIELD ...]
//                [--sample-data] [--var NAME=VALUE ...] --format pdf|png|xls|xml|csv [--page N] --out FILE [--timing]
// --sample-data makes a few rows for every dataset the layout names that no --data gives.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "platform/report/SampleData.h"

namespace {

const char* kUsage =
    "usage: corvexa-render LAYOUT --data NAME=FILE.csv [--data ...] [--link DETAIL.FIELD=MASTER.FIELD ...]\n"
    "                      [--sample-data] [--var NAME=VALUE ...] --format pdf|png|xls|xml|csv [--page N] --out FILE\n"
    "                      [--timing]\n";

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

double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

int Main(int argc, char** argv) {
    std::string layoutPath, format, outPath;
    std::vector<std::pair<std::string, std::string>> dataFiles, variables, links;
    int page = 1;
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
        else if (arg == "--format") format = value();
        else if (arg == "--out") outPath = value();
        else if (arg == "--page") page = std::stoi(value());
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

    auto start = std::chrono::steady_clock::now();
    std::map<std::string, std::unique_ptr<report::MemoryDataSet>> dataSets;
    for (const auto& [name, file] : dataFiles) {
        try {
            dataSets[name] = report::ReadCsvDataSet(ReadFile(file));
        } catch (const report::ReportException& e) {
            throw std::runtime_error(file + ": " + e.what());
        }
    }
    for (const auto& [detail, master] : links) {
        auto [detailName, detailField] = SplitAt(detail, '.', "DETAIL.FIELD");
        auto [masterName, masterField] = SplitAt(master, '.', "MASTER.FIELD");
        if (!dataSets.count(detailName) || !dataSets.count(masterName))
            throw UsageError("--link names a dataset not given with --data");
        dataSets[detailName]->LinkToMaster(*dataSets[masterName], {{masterField, detailField}});
    }
    double loadData = Milliseconds(start);

    start = std::chrono::steady_clock::now();
    report::Report report;
    std::string layoutText = ReadFile(layoutPath);
    report.LoadFromXml(layoutText);
    std::unique_ptr<report::SampleData> sample;
    if (sampleData) {
        sample = std::make_unique<report::SampleData>(layoutText, report.GetLayout());
        sample->BindTo(report);
    }
    for (auto& [name, dataSet] : dataSets) report.AddDataSet(name, *dataSet);
    for (const auto& [name, value] : variables) report.SetVariable(name, report::Value::Text(value));
    report::PreparedReport prepared = report.Prepare();
    double prepare = Milliseconds(start);
    if (!report.Errors().empty()) {
        std::cerr << "corvexa-render: the report has errors:\n";
        for (const std::string& e : report.Errors()) std::cerr << "  " << e << '\n';
        return 1;
    }
    // What was skipped or printed otherwise than stored; the report still renders.
    for (const std::string& w : report.Warnings()) std::cerr << "corvexa-render: warning: " << w << '\n';
    if (chosen->second == report::ExportFormat::Png && (page < 1 || page > static_cast<int>(prepared.pages.size())))
        throw UsageError("--page must be between 1 and " + std::to_string(prepared.pages.size()));

    start = std::chrono::steady_clock::now();
    std::string output = report::Export(prepared, chosen->second, page - 1);
    double exportTime = Milliseconds(start);
    std::ofstream out(outPath, std::ios::binary);
    out.write(output.data(), static_cast<std::streamsize>(output.size()));
    if (!out) throw std::runtime_error("cannot write " + outPath);
    if (timing)
        std::fprintf(stderr, "pages %zu  data %.1f ms  prepare %.1f ms  export %.1f ms  total %.1f ms\n",
                     prepared.pages.size(), loadData, prepare, exportTime, loadData + prepare + exportTime);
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
