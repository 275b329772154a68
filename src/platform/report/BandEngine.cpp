#include "platform/report/BandEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "platform/base/Text.h"
#include "platform/report/BandLayout.h"
#include "platform/report/Barcode.h"
#include "platform/report/Chart.h"
#include "platform/report/Decorations.h"
#include "platform/report/LayoutXml.h"
#include "platform/report/Markup.h"
#include "platform/report/PageGeometry.h"
#include "platform/report/PageSpool.h"
#include "platform/report/Script.h"
#include "platform/report/TextMeasure.h"
#include "platform/report/VerticalBands.h"
#include "platform/report/engine/Aggregates.h"
#include "platform/report/engine/BandBuilder.h"
#include "platform/report/engine/DataSources.h"
#include "platform/report/engine/Diagnostics.h"
#include "platform/report/engine/LayoutPlan.h"
#include "platform/report/engine/PageObjects.h"
#include "platform/report/engine/Paginator.h"
#include "platform/report/engine/RowMemory.h"
#include "platform/report/engine/ScriptObjects.h"

namespace report {

namespace {

using corvexa::Lower;
using engine::Abort;
using engine::DataNode;
using engine::DeferredText;
using engine::MoveObject;
using engine::MoveObjectRight;
using engine::RepeatedHeader;
using engine::VerticalExtent;
using engine::Group;
using engine::IsTotalPages;
using engine::PageRuntime;
using engine::ViewRuntime;

}  // namespace

// ---- the engine --------------------------------------------------------------

namespace {

// Subreports inside subreports: deeper than this is refused (a layout can
// chain pages without a cycle; the stack must not follow it for ever).
constexpr int kMaximumSubreportDepth = 16;

}  // namespace

class BandEngine final : public ScriptHost,
                         private engine::EngineObject,
                         private engine::BandBuilderHost,
                         private engine::PageBands {
public:
    // Finished pages go to `sink` as the engine goes.
    BandEngine(Report& report, PageSink& sink, double now, int totalPages, bool deferTotals)
        : report_(report), sink_(sink), diagnostics_(report.errors_, report.warnings_), layout_(report.layout_),
          sources_(report.dataSets_, layout_, diagnostics_), aggregates_(diagnostics_),
          plan_(layout_, sources_, rows_, aggregates_, diagnostics_),
          objects_(plan_, sources_, rows_, report.variables_, report.getValue_, diagnostics_, *this),
          builder_(plan_, sources_, rows_, diagnostics_, *this, deferTotals),
          pages_(sink, report.limits_, diagnostics_, *this), now_(now), totalPages_(totalPages),
          deferTotals_(deferTotals) {}
    BandEngine(const BandEngine&) = delete;
    BandEngine& operator=(const BandEngine&) = delete;

    bool Setup();
    void Run();
    PreparedReport TakeResult() {
        PreparedReport result = pages_.TakeResult();
        result.title = layout_.name;
        result.author = layout_.author;
        return result;
    }
    int PageCount() const { return pages_.PageCount(); }
    bool UsesTotalPages() const { return plan_.UsesTotalPages(); }
    bool CanDeferTotals() const { return plan_.CanDeferTotals(); }

    // ScriptHost
    Value FieldValue(const Expr& field) override;
    void AppendField(const Expr& field, std::string& out) override;
    bool GetName(const std::vector<std::string>& path, Value& out) override { return objects_.Get(path, out); }
    bool SetName(const std::vector<std::string>& path, const Value& value) override { return objects_.Set(path, value); }
    int PageNumber() override { return evaluatingPage_ ? evaluatingPage_ : pages_.PageNumber(); }
    int TotalPages() override { return totalPages_; }
    int LineNumber() override { return line_; }
    Value Aggregate(const Expr& call) override;
    double Now() override { return now_; }
    bool CallMethod(const std::vector<std::string>& path, std::span<const Value> arguments, Value& out) override {
        return objects_.Call(path, arguments, out);
    }
    bool IsObject(std::string_view name) override { return objects_.IsObject(name); }
    void ScriptWarning(std::string message) override { Warn(std::move(message)); }

private:
    // The script's Engine object.
    bool GetProperty(const std::string& property, Value& out) override;
    bool SetProperty(const std::string& property, const Value& value) override;
    bool Invoke(const std::string& method, const std::string& spelled, std::span<const Value> arguments, Value& out) override;

    void Error(std::string message) { diagnostics_.Error(std::move(message)); }
    void Warn(std::string message) { diagnostics_.Warn(std::move(message)); }
    [[noreturn]] void Fail(std::string message) { diagnostics_.Fail(std::move(message)); }
    // A field of the current row as the bands see it: a footer's own row,
    // or the last row of a dataset its band has walked to the end.
    const Value& BoundField(const Expr& field);
    // The finished rows of a master's details belong to the master's previous
    // row: a detail queried again only when its band walks it never says so.
    void ForgetFinishedDetails(const DataNode& master);
    void ShowFooterOfRow(Band* footer, const IDataSet* ds, const std::vector<Value>& row);

    void RunPage(PageRuntime& pr);
    // The columns of the page's vertical bands, in runs that fit the page's
    // width (`acrossPages`) or in one run.
    void PlanColumns(PageRuntime& pr, std::vector<VerticalSlice>& slices, bool acrossPages);
    // Calls `print` for each cell of a vertical band in `band`, column by
    // column with the band's dataset on the column's row, with how far right
    // of its design place the cell prints.
    void ForEachCell(Band& band, const std::function<void(ViewRuntime&, double)>& print) override;
    void RunDataNode(DataNode& node);
    bool ShowBand(Band* band, bool allowBreak = true, double fixedTop = -1);
    // The page's own bands, as the paginator asks for them.
    void ShowPageBand(Band* band, double fixedTop) override { ShowBand(band, false, fixedTop); }
    // What building a band asks of the walk.
    void FireEvent(const std::string& handler, const std::string& sender) override;
    void ReturnToIteratedRow(IDataSet& ds) override;
    std::vector<engine::BuiltBand> PrintSubreport(const View& view, PageRuntime& page) override;
    double PageLeft() const override { return pages_.Left(); }
    const Page& CurrentPage() const override { return pages_.CurrentPage(); }
    // `hidden`: the band was not printed; only aggregates told to count hidden bands count it.
    void CountBand(Band* band, bool hidden = false) { aggregates_.CountBand(band, hidden, *runtime_); }
    void CountStep() override {
        if (report_.limits_.stop) report_.limits_.stop->ThrowIfRequested();
        if (++steps_ > report_.limits_.maxSteps)
            Fail("The report stopped after " + std::to_string(report_.limits_.maxSteps) + " bands and rows; the layout prints without end");
    }
    // A page total in a text that waited for the last page.
    void FillTotals(const DeferredText& deferred, TextObject& text);

    Report& report_;
    PageSink& sink_;
    engine::Diagnostics diagnostics_;
    Layout layout_;                     // a working copy: scripts change it
    engine::DataSources sources_;
    engine::RowMemory rows_;
    engine::Aggregates aggregates_;
    engine::LayoutPlan plan_;
    engine::ScriptObjects objects_;
    engine::BandBuilder builder_;
    engine::Paginator pages_;
    double now_;
    int totalPages_;
    bool deferTotals_;
    std::shared_ptr<const Script> script_;
    std::unique_ptr<ScriptRuntime> runtime_;

    int evaluatingPage_ = 0;   // the page a deferred page total is filled in for
    // Datasets that data bands are going through, with the row each is on:
    // a chart reading one of them puts it back on that row.
    std::vector<std::pair<IDataSet*, const std::int64_t*>> iterating_;
    std::int64_t steps_ = 0;
    int line_ = 0;
    // Bands printed inside a subreport gather here instead of on the page.
    std::vector<engine::BuiltBand>* capture_ = nullptr;
    int subreportDepth_ = 0;
};

const Value& BandEngine::BoundField(const Expr& field) { return sources_.Read(field, rows_); }

void BandEngine::ForgetFinishedDetails(const DataNode& master) {
    for (const DataNode* detail : master.details) {
        if (detail->dataSet) rows_.Forget(*detail->dataSet);
        ForgetFinishedDetails(*detail);
    }
}

void BandEngine::ShowFooterOfRow(Band* footer, const IDataSet* ds, const std::vector<Value>& row) {
    if (!footer) return;
    if (!ds || row.empty()) {
        ShowBand(footer);
        return;
    }
    engine::RowMemory::Hold hold(rows_, *ds, row);
    ShowBand(footer);
}

Value BandEngine::FieldValue(const Expr& field) { return BoundField(field); }

void BandEngine::AppendField(const Expr& field, std::string& out) { BoundField(field).AppendText(out); }

void BandEngine::PlanColumns(PageRuntime& pr, std::vector<VerticalSlice>& slices, bool acrossPages) {
    slices.assign(1, {});
    if (pr.strips.empty()) return;
    std::vector<std::int64_t> rows(pr.strips.size(), 0);
    for (std::size_t i = 0; i < pr.strips.size(); ++i) {
        if (pr.strips[i].role != StripRole::Data) continue;
        IDataSet* ds = pr.stripDataSets[i];
        if (!ds) {
            if (pr.strips[i].band->dataSetName.empty() && pr.strips[i].band->dataSet.empty())
                rows[i] = std::max(0, pr.strips[i].band->rowCount);
            continue;
        }
        rows[i] = ds->RecordCount();
        if (rows[i] < 0) {
            rows[i] = 0;
            for (ds->First(); !ds->Eof(); ds->Next()) {
                CountStep();
                ++rows[i];
            }
        }
        ReturnToIteratedRow(*ds);
    }
    const Page& page = *pr.page;
    double paperWidth = page.paperWidth, paperHeight = page.paperHeight;
    if (page.landscape && paperWidth < paperHeight) std::swap(paperWidth, paperHeight);
    const double printable = (paperWidth - page.leftMargin - page.rightMargin) * kPixelsPerMm;
    // Inside a subreport the columns stay in one run: the band grows to the right.
    slices = PlanVerticalColumns(pr.strips, rows, acrossPages ? printable : std::numeric_limits<double>::max());
    // Cells stored without width take their column's.
    for (std::size_t i = 0; i < pr.strips.size(); ++i) {
        if (pr.strips[i].band->width > 0) continue;
        const double width = StripColumnWidth(pr.strips, rows, i, printable);
        for (Band& b : pr.page->bands)
            for (ViewRuntime* vr : plan_.ViewsOf(b))
                if (vr->strip == static_cast<int>(i) && vr->view->width <= 0) vr->view->width = width;
    }
    pr.verticalPlanned = true;
}

void BandEngine::ForEachCell(Band& band, const std::function<void(ViewRuntime&, double)>& print) {
    PageRuntime* cellsOf = plan_.PageOfCells(band);
    if (!cellsOf) return;
    PageRuntime& owner = *cellsOf;
    if (!owner.verticalPlanned) {
        std::vector<VerticalSlice> slices;
        PlanColumns(owner, slices, false);
        owner.verticalColumns = std::move(slices.front());
    }
    const auto& views = plan_.ViewsOf(band);
    std::vector<std::int64_t> at(owner.strips.size(), -1);   // the row each strip's dataset is on
    // Totals over a vertical band count the columns printed on the runs of pages before.
    for (std::size_t i = 0; i < owner.strips.size() && i < owner.verticalColumns.rowsBefore.size(); ++i) {
        IDataSet* ds = owner.stripDataSets[i];
        const std::int64_t before = owner.verticalColumns.rowsBefore[i];
        if (before == 0 || !aggregates_.Counts(owner.strips[i].band)) continue;
        if (ds) ds->First();
        for (at[i] = 0; at[i] < before && !(ds && ds->Eof()); ++at[i]) {
            CountStep();
            aggregates_.CountColumn(owner.strips[i].band, &band, *runtime_);
            if (ds) ds->Next();
        }
    }
    for (const VerticalColumn& column : owner.verticalColumns.columns) {
        const VerticalStrip& strip = owner.strips[column.strip];
        IDataSet* ds = owner.stripDataSets[column.strip];
        if (column.row >= 0 && ds) {
            std::int64_t& row = at[column.strip];
            if (row < 0 || row > column.row) {
                ds->First();
                row = 0;
            }
            for (; row < column.row && !ds->Eof(); ++row) ds->Next();
            if (ds->Eof()) continue;   // fewer rows than when the columns were laid out
        }
        CountStep();
        FireEvent(strip.band->onBeforePrint, strip.band->name);
        for (ViewRuntime* vr : views)
            if (vr->strip == static_cast<int>(column.strip)) print(*vr, column.x - strip.band->left);
        if (strip.role == StripRole::Data) aggregates_.CountColumn(strip.band, &band, *runtime_);
        FireEvent(strip.band->onAfterPrint, strip.band->name);
    }
    for (std::size_t i = 0; i < owner.strips.size(); ++i)
        if (at[i] >= 0 && owner.stripDataSets[i]) ReturnToIteratedRow(*owner.stripDataSets[i]);
}

bool BandEngine::Setup() {
    const std::size_t errorsBefore = diagnostics_.ErrorCount();
    if (!layout_.scriptText.empty()) {
        try {
            script_ = Script::Parse(layout_.scriptText);
        } catch (const ScriptException& e) {
            Error(e.what());
        }
    }
    plan_.Build(script_.get());
    runtime_ = std::make_unique<ScriptRuntime>(script_, *this);
    objects_.Attach(*runtime_);
    builder_.Attach(*runtime_);
    // Every event a band or view names must exist in the script.
    if (diagnostics_.ErrorCount() == errorsBefore)
        plan_.CheckEvents([this](const std::string& handler) { return runtime_->HasRoutine(handler); });
    return diagnostics_.ErrorCount() == errorsBefore;
}

// ---- the script's Engine object ------------------------------------------------

bool BandEngine::GetProperty(const std::string& property, Value& out) {
    if (property == "finalpass") out = Value::Bool(totalPages_ > 0 || !plan_.UsesTotalPages());
    else if (property == "totalpages") out = Value::Integer(totalPages_);
    else if (property == "curry") out = Value::Number(pages_.CursorY());
    else if (property == "freespace") out = Value::Number(pages_.FreeSpace());
    else if (property == "pageno") out = Value::Integer(PageNumber());
    else return false;
    return true;
}

bool BandEngine::SetProperty(const std::string& property, const Value& value) {
    if (property != "curry") return false;
    pages_.SetCursorY(value.AsNumber());
    return true;
}

bool BandEngine::Invoke(const std::string& method, const std::string& spelled, std::span<const Value> arguments,
                        Value& out) {
    if (method == "showband") {
        if (arguments.size() != 1) throw ScriptException("Engine.ShowBand takes a band");
        Band* band = plan_.FindBand(arguments[0].AsText());
        if (!band) throw ScriptException("Engine.ShowBand: unknown band \"" + arguments[0].AsText() + "\"");
        if (!pages_.PrintingBands()) throw ScriptException("Engine.ShowBand is only possible while bands print");
        ShowBand(band);
        out = Value();
        return true;
    }
    if (method == "newpage" || method == "newcolumn") {
        if (!pages_.PrintingBands()) throw ScriptException("Engine." + spelled + " is only possible while bands print");
        if (method == "newcolumn" && pages_.InOpenPageColumns()) pages_.NextColumnOrPage();
        else pages_.NewPage();
        out = Value();
        return true;
    }
    return false;
}

Value BandEngine::Aggregate(const Expr& call) { return aggregates_.Of(call); }

// ---- printing ------------------------------------------------------------------

void BandEngine::FireEvent(const std::string& handler, const std::string& sender) {
    if (handler.empty() || !runtime_->HasRoutine(handler)) return;
    try {
        runtime_->CallEvent(handler, sender);
    } catch (const ScriptException& e) {
        Fail(sender + "." + handler + ": " + e.what());
    }
}

// ---- subreports and cross-tabs -------------------------------------------------

void BandEngine::ReturnToIteratedRow(IDataSet& ds) {
    // Not from the first row again, which would print the band without end.
    ds.First();
    for (auto it = iterating_.rbegin(); it != iterating_.rend(); ++it)
        if (it->first == &ds) {
            for (std::int64_t row = 0; row < *it->second && !ds.Eof(); ++row) ds.Next();
            break;
        }
}

std::vector<engine::BuiltBand> BandEngine::PrintSubreport(const View& v, PageRuntime& sub) {
    if (subreportDepth_ >= kMaximumSubreportDepth)
        Fail("Subreport \"" + v.name + "\": subreports nest more than " + std::to_string(kMaximumSubreportDepth) + " deep");
    std::vector<engine::BuiltBand> captured;
    {
        struct Restore {
            BandEngine& engine;
            std::vector<engine::BuiltBand>* capture;
            ~Restore() {
                engine.capture_ = capture;
                --engine.subreportDepth_;
            }
        } restore{*this, capture_};
        capture_ = &captured;
        ++subreportDepth_;
        ShowBand(sub.title, false);
        for (DataNode* root : sub.roots) RunDataNode(*root);
        ShowBand(sub.summary, false);
    }
    return captured;
}

bool BandEngine::ShowBand(Band* band, bool allowBreak, double fixedTop) {
    if (!band) return false;
    CountStep();
    FireEvent(band->onBeforePrint, band->name);
    // An invisible band still runs its height event, which may show it.
    if (!band->visible && band->onAfterCalcHeight.empty()) {
        CountBand(band, true);
        return false;
    }
    const bool flows = pages_.InPageColumns(*band, capture_ != nullptr);
    const double builtShift = flows ? pages_.ColumnShift() : 0;
    engine::BuiltBand built = builder_.Build(*band, pages_.Left() + builtShift + band->left);
    if (!band->onAfterCalcHeight.empty()) {
        FireEvent(band->onAfterCalcHeight, band->name);
        if (!band->visible) {
            CountBand(band, true);
            return false;
        }
    }
    const double height = built.band.height;
    if (capture_) {
        // Inside a subreport: the band goes into the subreport's view, which
        // places it; no page break, columns or page frame here.
        capture_->push_back(std::move(built));
        CountBand(band);
        FireEvent(band->onAfterPrint, band->name);
        if (!band->child.empty())
            if (Band* child = plan_.FindBand(band->child); child && child != band) ShowBand(child);
        return true;
    }
    const double top = pages_.Place(*band, std::move(built), allowBreak, fixedTop, flows, builtShift);
    CountBand(band);
    FireEvent(band->onAfterPrint, band->name);
    if (!band->child.empty()) {
        Band* child = plan_.FindBand(band->child);
        if (child && child != band) {
            // A child spans the page as its band does.
            const int spans = !flows && pages_.HasPageColumns();
            pages_.Span(spans);
            // A child under a footer placed at a fixed position follows it.
            ShowBand(child, allowBreak, fixedTop < 0 ? -1 : top + height);
            pages_.Span(-spans);
        }
    }
    return true;
}

void BandEngine::RunDataNode(DataNode& node) {
    if (node.rowsMissing) return;
    IDataSet* ds = node.dataSet;
    std::int64_t rows = 0;
    if (ds) {
        ds->First();
        if (ds->Eof()) return;
    } else {
        rows = node.band->rowCount;
        if (rows <= 0) return;
    }
    ShowBand(node.header);
    int savedLine = line_;
    int line = 0;
    bool first = true;
    std::int64_t index = 0;
    if (ds) iterating_.emplace_back(ds, &index);
    struct PopIterating {
        std::vector<std::pair<IDataSet*, const std::int64_t*>>& list;
        bool pushed;
        ~PopIterating() {
            if (pushed) list.pop_back();
        }
    } popIterating{iterating_, ds != nullptr};
    // Each row is kept before the dataset moves on: footers print it, and the
    // last one stays visible after the walk. Asking the dataset its size
    // instead would make a query read from its cursor fetch every row first.
    std::vector<Value> previousRow;
    while (ds ? !ds->Eof() : index < rows) {
        CountStep();
        if (index > 0 && rows_.HasFinished()) ForgetFinishedDetails(node);
        if (!node.groups.empty()) {
            std::size_t changedFrom = node.groups.size();
            std::vector<Value> values;
            values.reserve(node.groups.size());
            for (Group& g : node.groups) {
                try {
                    values.push_back(g.condition ? runtime_->Evaluate(*g.condition) : Value());
                } catch (const ScriptException& e) {
                    Fail(g.header->name + ": " + e.what());
                }
            }
            if (first) changedFrom = 0;
            else
                for (std::size_t i = 0; i < node.groups.size(); ++i)
                    if (!(values[i] == node.groups[i].last)) {
                        changedFrom = i;
                        break;
                    }
            if (!first)
                for (std::size_t i = node.groups.size(); i-- > changedFrom;)
                    if (node.groups[i].shown) ShowFooterOfRow(node.groups[i].footer, ds, previousRow);
            for (std::size_t i = changedFrom; i < node.groups.size(); ++i) {
                node.groups[i].last = values[i];
                node.groups[i].shown = false;
            }
        }
        first = false;
        bool print = true;
        if (!node.band->printIfDetailEmpty && !node.details.empty()) {
            print = false;
            for (DataNode* d : node.details) {
                if (!d->dataSet) {
                    if (d->band->rowCount > 0) print = true;
                } else {
                    d->dataSet->First();
                    if (!d->dataSet->Eof()) print = true;
                }
            }
        }
        if (print) {
            // A group shows its header with its first printed row, so a group
            // whose rows are all skipped leaves no trace.
            for (Group& g : node.groups)
                if (!g.shown) {
                    // A group that starts a page does so unless the page holds no data yet.
                    if (g.header->startNewPage && pages_.HasDataBands()) pages_.NewPage();
                    ShowBand(g.header);
                    g.shown = true;
                }
            line_ = ++line;
            if (node.band->startNewPage && pages_.HasDataBands() && !capture_) pages_.NewPage();
            ShowBand(node.band);
            for (DataNode* d : node.details) RunDataNode(*d);
            line_ = line;
        }
        if (ds) engine::RowMemory::Keep(*ds, previousRow);
        if (ds) ds->Next();
        ++index;
    }
    for (std::size_t i = node.groups.size(); i-- > 0;)
        if (node.groups[i].shown) ShowFooterOfRow(node.groups[i].footer, ds, previousRow);
    ShowFooterOfRow(node.footer, ds, previousRow);
    if (ds && ds->Eof()) rows_.KeepFinished(*ds, std::move(previousRow));
    line_ = savedLine;
}

void BandEngine::RunPage(PageRuntime& pr) {
    pages_.Begin(pr);
    std::vector<VerticalSlice> slices;
    PlanColumns(pr, slices, true);
    // Columns of vertical bands that do not fit across the page print the
    // page again, down first, then across.
    for (VerticalSlice& slice : slices) {
        pr.verticalColumns = std::move(slice);
        pages_.StartSheets();
        for (DataNode* root : pr.roots) RunDataNode(*root);
        pages_.LeaveColumns();
        ShowBand(pr.summary);
        pages_.EndPage(true);
    }
}

void BandEngine::Run() {
    try {
        for (const auto& d : report_.dataSets_) d.dataSet->First();
        try {
            runtime_->RunMain();
        } catch (const ScriptException& e) {
            Fail(e.what());
        }
        FireEvent(layout_.onStartReport, "Report");
        // Texts that show the page total are filled in once the last page
        // is known: until then the pages wait in the spool.
        if (deferTotals_ && plan_.UsesTotalPages()) pages_.SpoolUntilFinished(report_.scratchFolder_);
        for (auto& pr : plan_.Pages())
            if (!pr->subreportOnly) RunPage(*pr);
        FireEvent(layout_.onStopReport, "Report");
        if (deferTotals_ && plan_.UsesTotalPages()) totalPages_ = pages_.PageCount();
        pages_.Finish([this](const DeferredText& d, TextObject& text) { FillTotals(d, text); });
    } catch (const Abort&) {
        pages_.Discard();
    }
}

void BandEngine::FillTotals(const DeferredText& d, TextObject& text) {
    std::string value;
    evaluatingPage_ = d.pageNumber;
    for (auto it = d.parts.rbegin(); it != d.parts.rend(); ++it) {
        value.clear();
        try {
            Value v = runtime_->Evaluate(*it->second);
            if (d.markup) {
                std::string plain = v.AsText();
                AppendEscapedMarkup(value, plain);
            } else {
                v.AppendText(value);
            }
        } catch (const ScriptException& e) {
            evaluatingPage_ = 0;
            Fail(e.what());
        }
        text.text.insert(std::min(it->first, text.text.size()), value);
    }
    evaluatingPage_ = 0;
}

// ---- Report -------------------------------------------------------------------

namespace {

// The first of two passes only counts the pages.
class CountingPageSink final : public PageSink {
public:
    void AddPage(PreparedPage) override {}
};

}  // namespace

PreparedSummary PrepareReport(Report& report, PageSink& sink) {
    const double now = NowSerial();
    report.errors_.clear();
    report.warnings_ = report.loadWarnings_;
    if (!report.errors_.empty()) return {};
    const auto summary = [&](BandEngine& engine) {
        PreparedReport result = engine.TakeResult();
        return PreparedSummary{report.errors_.empty() ? engine.PageCount() : 0, std::move(result.title),
                               std::move(result.author)};
    };
    {
        BandEngine engine(report, sink, now, 0, true);
        if (!engine.Setup()) return {};
        if (!engine.UsesTotalPages() || engine.CanDeferTotals()) {
            engine.Run();
            return summary(engine);
        }
    }
    // [TOTALPAGES#] inside texts that depend on rows or grow: count the pages
    // in a first pass, then prepare again with the count known.
    int pages = 0;
    {
        CountingPageSink counter;
        BandEngine counting(report, counter, now, 0, false);
        counting.Setup();
        counting.Run();
        if (!report.errors_.empty()) return {};
        pages = counting.PageCount();
    }
    BandEngine final(report, sink, now, pages, false);
    final.Setup();
    final.Run();
    return summary(final);
}

}  // namespace report
