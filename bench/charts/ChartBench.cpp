// The chart benchmark on our side: a layout of CHARTS bar charts of BARS
// bars each (a data band over the charts, each printing a chart over its own
// bars), prepared by the band engine and exported to PDF. The bars' values
// are those of reportlab_charts.py: bar b of chart c is (c * 7919 + b * 104729) % 1000.
//
//   corvexa_chart_bench OUT.pdf [CHARTS [BARS [REPEAT]]]      (defaults 200 30 5)
//
// Prints the best of REPEAT runs (layout read + prepare + PDF) as charts per
// second, with the phases apart.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/MemoryDataSet.h"
#include "platform/report/Report.h"

namespace {

using namespace report;

std::int64_t BarValue(std::int64_t chart, std::int64_t bar) { return (chart * 7919 + bar * 104729) % 1000; }

// The bars of the chart the "Graficos" dataset is on.
class ChartBars : public IDataSet {
public:
    ChartBars(const IDataSet& charts, int bars) : charts_(charts), bars_(bars) {
        for (int b = 0; b < bars; ++b) names_.push_back(Value::Text("Categoria " + std::to_string(b + 1)));
    }
    ~ChartBars() override { NotifyGone(); }
    int FieldCount() const override { return 2; }
    const std::string& FieldName(int index) const override { return kNames[index]; }
    FieldType TypeOfField(int index) const override { return index == 0 ? FieldType::Text : FieldType::Integer; }
    const Value& FieldValue(int index) const override {
        static const Value kNull;
        if (Eof()) return kNull;
        if (index == 0) return names_[static_cast<std::size_t>(row_)];
        value_ = Value::Integer(BarValue(charts_.FieldValue(0).AsInteger(), row_));
        return value_;
    }
    void First() override {
        row_ = 0;
        NotifyScrolled();
    }
    void Next() override {
        ++row_;
        NotifyScrolled();
    }
    bool Eof() const override { return row_ >= bars_; }
    std::int64_t RecordCount() const override { return bars_; }

private:
    static inline const std::string kNames[2] = {"NOME", "TOTAL"};
    const IDataSet& charts_;
    int bars_;
    int row_ = 0;
    std::vector<Value> names_;
    mutable Value value_;
};

// Two charts a page, A4 portrait: a title line and a 700 x 460 pixel chart.
const char* kLayout = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Name="Graficos"><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
  <TfrxMasterData Name="Grafico" Width="718" Height="500" DataSetName="Graficos">
    <TfrxMemoView Name="Titulo" Width="700" Height="20" Font.Height="-13" Font.Style="1" Text="Gráfico [Graficos.&#34;NUMERO&#34;]"/>
    <TfrxChartView Name="Barras" Top="24" Width="700" Height="460" Corvexa.Chart.Legend="False" Corvexa.Chart.LabelRotation="90">
      <TfrxSeriesItem DataSetName="Barras" XSource="Barras.&#34;NOME&#34;" YSource="Barras.&#34;TOTAL&#34;"/>
    </TfrxChartView>
  </TfrxMasterData>
</TfrxReportPage></TfrxReport>)";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 2) throw std::runtime_error("usage: corvexa_chart_bench OUT.pdf [CHARTS [BARS [REPEAT]]]");
    const int charts = argc > 2 ? std::stoi(argv[2]) : 200;
    const int bars = argc > 3 ? std::stoi(argv[3]) : 30;
    const int repeat = argc > 4 ? std::stoi(argv[4]) : 5;
    MemoryDataSet chartRows{{{"NUMERO", FieldType::Integer}}};
    for (int c = 1; c <= charts; ++c) chartRows.AddRow({Value::Integer(c)});
    ChartBars barRows(chartRows, bars);

    double best = 1e300, bestPrepare = 0, bestExport = 0;
    std::string pdf;
    std::size_t pages = 0;
    for (int run = 0; run < repeat; ++run) {
        const auto start = std::chrono::steady_clock::now();
        Report report;
        report.LoadFromXml(kLayout);
        report.AddDataSet("Graficos", chartRows);
        report.AddDataSet("Barras", barRows);
        const PreparedReport prepared = report.Prepare();
        if (!report.Errors().empty()) throw std::runtime_error(report.ErrorText());
        const double prepareSeconds = Seconds(start);
        const auto exportStart = std::chrono::steady_clock::now();
        pdf = Export(prepared, ExportFormat::Pdf);
        const double exportSeconds = Seconds(exportStart), total = Seconds(start);
        pages = prepared.pages.size();
        if (total < best) {
            best = total;
            bestPrepare = prepareSeconds;
            bestExport = exportSeconds;
        }
    }
    std::ofstream(argv[1], std::ios::binary) << pdf;
    std::printf("ours: %d charts x %d bars, %zu pages, %zu bytes: best of %d %.3f s (prepare %.3f s, PDF %.3f s), %.0f charts/s\n",
                charts, bars, pages, pdf.size(), repeat, best, bestPrepare, bestExport, charts / best);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
