// Prepares a cross-tab of LINES × COLUMNS cells (one dataset row a cell, plus
// a second row for every tenth cell so that sums add something) and exports it
// to PDF; prints the time of each phase and the peak memory. The rows are
// computed as the engine reads them, so the figures are the engine's alone.
//
//   corvexa_crosstab_bench LINES COLUMNS [OUT.pdf]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/report/DataSet.h"
#include "platform/report/Report.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Rows made up as they are read: lines vary fastest, so that a grid too large
// shows after few rows, as it would from a database in that order.
class GeneratedRows final : public report::IDataSet {
public:
    GeneratedRows(long lines, long columns) : lines_(lines), columns_(columns) {}
    ~GeneratedRows() override { NotifyGone(); }
    int FieldCount() const override { return 3; }
    const std::string& FieldName(int index) const override { return names_[index]; }
    report::FieldType TypeOfField(int) const override { return report::FieldType::Integer; }
    const report::Value& FieldValue(int index) const override { return values_[index]; }
    void First() override {
        row_ = 0;
        extra_ = false;
        Fill();
    }
    void Next() override {
        // Every tenth cell has a second row.
        if (!extra_ && (Line() + Column()) % 10 == 0) extra_ = true;
        else {
            extra_ = false;
            ++row_;
        }
        Fill();
    }
    bool Eof() const override { return row_ >= lines_ * columns_; }
    std::int64_t RecordCount() const override { return -1; }

private:
    long Line() const { return row_ % lines_; }
    long Column() const { return row_ / lines_; }
    void Fill() {
        if (Eof()) {
            for (auto& v : values_) v = report::Value();
        } else {
            values_[0] = report::Value::Integer(Line());
            values_[1] = report::Value::Integer(Column());
            values_[2] = report::Value::Integer(extra_ ? 1 : Line() + Column());
        }
        NotifyScrolled();
    }
    long lines_, columns_, row_ = 0;
    bool extra_ = false;
    std::string names_[3] = {"LINHA", "COLUNA", "VALOR"};
    report::Value values_[3];
};

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LINES COLUMNS [OUT.pdf]\n", argv[0]);
        return 2;
    }
    const long lines = std::atol(argv[1]), columns = std::atol(argv[2]);
    GeneratedRows data(lines, columns);
    auto start = std::chrono::steady_clock::now();
    report::Report r;
    r.LoadFromXml(R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">
      <TfrxReportTitle Name="Band" Height="30" Width="718">
        <TfrxDBCrossView Name="Cross" Width="200" Height="20" DataSetName="D"
          RowFields.Text="LINHA" ColumnFields.Text="COLUNA" CellFields.Text="VALOR"/>
      </TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    r.AddDataSet("D", data);
    start = std::chrono::steady_clock::now();
    const report::PreparedReport prepared = r.Prepare();
    const double prepare = Seconds(start);
    if (!r.Errors().empty()) {
        std::printf("%ld x %ld: refused after %.3f s (peak %ld MB): %s\n", lines, columns, prepare, PeakKb() / 1024,
                    r.Errors()[0].c_str());
        return 0;
    }
    start = std::chrono::steady_clock::now();
    const std::string pdf = report::Export(prepared, report::ExportFormat::Pdf);
    const double exportTime = Seconds(start);
    if (argc > 3) std::ofstream(argv[3], std::ios::binary) << pdf;
    std::printf("%ld x %ld: %zu pages, prepare %.2f s, PDF %.2f s (%zu kB), peak %ld MB\n", lines, columns,
                prepared.pages.size(), prepare, exportTime, pdf.size() / 1024, PeakKb() / 1024);
    return 0;
}
