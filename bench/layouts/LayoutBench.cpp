// Preparation and export speed of layout documents: each layout is prepared
// over sample rows (values for every field it reads, ROWS rows for each
// dataset of its own, two rows per master row for a detail) and exported the
// way the service answers, page by page into a temporary file. Prints one
// line per layout: pages, preparation and export seconds, pages per second.
//
//   corvexa_layout_bench [--rows N] [--chart-rows K] [--format pdf|csv|xml|xls] [--keep DIR] LAYOUT.fr3 ...
//
// A dataset that only feeds charts (no band prints its rows) gets K rows (8):
// a chart shows a handful of bars, and a chart drawn once per master row over
// ROWS bars would measure a report nobody asks for.
//
// --keep writes each answer to DIR/<layout name>.<format>, so that two builds'
// answers can be compared (run.sh --compare does that).
#include <sys/resource.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"
#include "platform/report/SampleData.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Options {
    int rows = 10000;
    int chartRows = 8;
    std::string format = "pdf";
    std::string keep;
    std::vector<std::string> layouts;
};

Options ReadOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--rows") options.rows = std::stoi(value());
        else if (arg == "--chart-rows") options.chartRows = std::stoi(value());
        else if (arg == "--format") options.format = value();
        else if (arg == "--keep") options.keep = value();
        else if (!arg.empty() && arg[0] == '-') throw std::invalid_argument("unknown option " + arg);
        else options.layouts.push_back(arg);
    }
    if (options.layouts.empty() || options.rows < 1 || options.chartRows < 1)
        throw std::invalid_argument(
            "usage: corvexa_layout_bench [--rows N] [--chart-rows K] [--format pdf|csv|xml|xls] [--keep DIR] LAYOUT.fr3 ...");
    return options;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Datasets some band prints the rows of, or views outside charts read from.
std::set<std::string> BandDataSets(const report::Layout& layout) {
    std::set<std::string> names;
    for (const report::Page& page : layout.pages)
        for (const report::Band& band : page.bands) {
            if (!band.dataSetName.empty()) names.insert(Upper(band.dataSetName));
            for (const report::View& view : band.views)
                if (view.kind != report::ViewKind::Chart && !view.dataSetName.empty()) names.insert(Upper(view.dataSetName));
        }
    return names;
}

// DATASET."FIELD" of fields a right-aligned memo prints alone ([DS."F"] or
// [DS."F"]%): counts and percentages in the catalogue's columns, numbers in
// the real answers, though their names say nothing of it.
std::set<std::string> ColumnFigures(const report::Layout& layout) {
    static const std::regex alone(R"re(^\[\s*([A-Za-z_][A-Za-z_0-9 ]*)\."([^"]+)"\s*\]%?$)re");
    std::set<std::string> figures;
    for (const report::Page& page : layout.pages)
        for (const report::Band& band : page.bands)
            for (const report::View& view : band.views) {
                std::smatch match;
                if (view.hAlign == report::HAlign::Right && std::regex_match(view.text, match, alone))
                    figures.insert(Upper(match[1].str()) + "." + Upper(match[2].str()));
            }
    return figures;
}

// The rows of every dataset the layout reads, in the sample's shape (fields,
// masters, two detail rows per master row) with the bench's own values:
// column figures are numbers, everything else as the sample makes it.
class BenchData {
public:
    BenchData(const std::string& text, report::Report& layout, int rows, int chartRows) : sample_(text, layout.GetLayout(), 1) {
        sample_.BindTo(layout);  // the variables' values
        layout.ClearDataSets();
        const std::set<std::string> printed = BandDataSets(layout.GetLayout());
        const std::set<std::string> figures = ColumnFigures(layout.GetLayout());
        const auto& sets = sample_.DataSets();
        std::vector<report::MemoryDataSet*> made(sets.size(), nullptr);
        std::vector<int> counts(sets.size(), 0);
        // Masters before their details.
        for (std::size_t pass = 0; pass <= sets.size(); ++pass)
            for (std::size_t d = 0; d < sets.size(); ++d) {
                if (made[d]) continue;
                std::size_t master = sets.size();
                for (std::size_t m = 0; m < sets.size(); ++m)
                    if (!sets[d].master.empty() && Upper(sets[m].name) == Upper(sets[d].master)) master = m;
                if (master < sets.size() && !made[master] && pass < sets.size()) continue;
                if (master < sets.size() && !made[master]) master = sets.size();  // a loop: cut
                const bool chartOnly = !printed.count(Upper(sets[d].name)) && master == sets.size();
                std::vector<report::MemoryDataSet::Field> fields;
                std::vector<bool> figure;
                for (const auto& f : sets[d].fields) {
                    const bool number = f.type == report::FieldType::Text && !f.digits &&
                                        figures.count(Upper(sets[d].name) + "." + Upper(f.name));
                    fields.push_back({f.name, number ? report::FieldType::Integer : f.type});
                    figure.push_back(number);
                }
                fields.push_back({"BENCH_ROW", report::FieldType::Integer});
                fields.push_back({"BENCH_MASTER_ROW", report::FieldType::Integer});
                auto rowsOf = std::make_unique<report::MemoryDataSet>(std::move(fields));
                const int masters = master < sets.size() ? counts[master] : 1;
                const int perMaster = master < sets.size() ? 2 : chartOnly ? chartRows : rows;
                int row = 0;
                for (int m = 0; m < masters; ++m)
                    for (int k = 0; k < perMaster; ++k, ++row) {
                        std::vector<report::Value> values;
                        for (std::size_t f = 0; f < sets[d].fields.size(); ++f)
                            values.push_back(ValueOf(sets[d].fields[f], figure[f], row, static_cast<int>(d)));
                        values.push_back(report::Value::Integer(row + 1));
                        values.push_back(report::Value::Integer(m + 1));
                        rowsOf->AddRow(std::move(values));
                    }
                counts[d] = row;
                if (master < sets.size()) rowsOf->LinkToMaster(*made[master], {{"BENCH_ROW", "BENCH_MASTER_ROW"}});
                made[d] = rowsOf.get();
                rows_.push_back(std::move(rowsOf));
                layout.AddDataSet(sets[d].name, *made[d]);
            }
    }

private:
    static report::Value ValueOf(const report::SampleData::Field& field, bool figure, int row, int dataSet) {
        const int n = field.grouped ? row / 2 : row;
        if (figure) return report::Value::Integer((n * 37 + dataSet) % 5000);
        switch (field.type) {
        case report::FieldType::Integer: return report::Value::Integer(1000 + n);
        case report::FieldType::Number: return report::Value::Number(12.5 * (n % 400) + 0.25 * dataSet);
        case report::FieldType::Date:
        case report::FieldType::DateTime: return report::Value::Date(45352 + n % 900);
        default: break;
        }
        if (field.digits) return report::Value::Text(std::to_string(789100000000LL + 1357 * (n + 1)));
        static const char* const kPeople[] = {"Ana Souza", "Bruno Lima", "Carla Mendes", "Diego Alves", "Elisa Rocha"};
        const std::string upper = Upper(field.name);
        if (upper.find("NOME") != std::string::npos || upper.find("DESTINATARIO") != std::string::npos ||
            upper.find("REMETENTE") != std::string::npos)
            return report::Value::Text(kPeople[n % 5]);
        return report::Value::Text(field.name + " " + std::to_string(n + 1));
    }

    report::SampleData sample_;
    std::vector<std::unique_ptr<report::MemoryDataSet>> rows_;
};

report::ExportFormat FormatNamed(const std::string& name) {
    if (name == "pdf") return report::ExportFormat::Pdf;
    if (name == "csv") return report::ExportFormat::Csv;
    if (name == "xml") return report::ExportFormat::XmlSpreadsheet;
    if (name == "xls") return report::ExportFormat::Xls;
    throw std::invalid_argument("unknown format " + name);
}

void Run(const Options& options, const std::string& layoutPath) {
    const std::string text = ReadFile(layoutPath);
    report::Report layout;
    layout.LoadFromXml(text);
    const auto dataStart = std::chrono::steady_clock::now();
    BenchData data(text, layout, options.rows, options.chartRows);
    const double dataSeconds = Seconds(dataStart);
    // The service's page bound (paginasMaximasRelatorio's default).
    report::PrepareLimits limits;
    limits.maxPages = 50000;
    layout.SetLimits(limits);

    const std::string folder = std::filesystem::temp_directory_path().string();
    report::PreparedSummary summary;
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    corvexa::ScratchFile file = report::PrepareAndExport(layout, FormatNamed(options.format), folder, summary);
    const double wall = Seconds(start);
    const double cpu = CpuSeconds() - cpuStart;
    const std::string name = std::filesystem::path(layoutPath).stem().string();
    if (!layout.Errors().empty()) {
        std::printf("%-34s error: %s\n", name.c_str(), layout.ErrorText().c_str());
        return;
    }
    // Without a streaming exporter (XLS) the export is not timed apart.
    const double exportSeconds = summary.exportSeconds;
    std::printf("%-34s rows %7d pages %6d data %6.2f s prepare %6.2f s export %6.2f s wall %6.2f s cpu %6.2f s "
                "pages/s %7.0f pages/cpu-s %7.0f size %7.2f MB\n",
                name.c_str(), options.rows, summary.pages, dataSeconds, wall - exportSeconds, exportSeconds, wall, cpu,
                summary.pages / wall, cpu > 0 ? summary.pages / cpu : 0.0, static_cast<double>(file.Size()) / 1e6);
    std::fflush(stdout);
    if (!options.keep.empty()) {
        std::filesystem::create_directories(options.keep);
        auto stream = corvexa::ScratchFile::IntoStream(std::move(file));
        std::ofstream(options.keep + "/" + name + "." + options.format, std::ios::binary) << stream->rdbuf();
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ReadOptions(argc, argv);
        for (const std::string& layout : options.layouts) Run(options, layout);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "corvexa_layout_bench: " << e.what() << "\n";
        return 1;
    }
}
