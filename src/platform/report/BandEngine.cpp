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

namespace report {

namespace {

using corvexa::Lower;

}  // namespace

// ---- the engine --------------------------------------------------------------

namespace {

struct Abort {};

struct ViewRuntime {
    View* view = nullptr;
    Band* band = nullptr;
    std::vector<TextSegment> segments;
    bool markup = false;
    bool hasExpressions = false;
    bool usesTotalPages = false;
    ExprPtr fieldExpr;                 // a view bound to DataSetName/DataField
    ExprPtr checkExpr;                 // what checks a check box
    int textChanges = 0;               // texts the script has set
    // Measuring cache: the last text measured and its height.
    std::string lastText;
    Font lastFont;
    double lastWidth = -1, lastHeight = 0;
    // Pictures from a blob field: the last bytes seen and their shared copy.
    std::shared_ptr<const std::string> lastPicture;
    // A cell of a vertical band: the strip of its page it prints in, once per column.
    int strip = -1;
};

struct Group {
    Band* header = nullptr;
    Band* footer = nullptr;
    ExprPtr condition;
    Value last;
    bool shown = false;     // header printed for the current group
};

struct DataNode {
    Band* band = nullptr;
    int level = 1;
    Band* header = nullptr;
    Band* footer = nullptr;
    std::vector<Group> groups;
    std::vector<DataNode*> details;
    IDataSet* dataSet = nullptr;
    bool rowsMissing = false;  // its dataset is not supplied: no rows
};

struct PageRuntime {
    Page* page = nullptr;
    Band* title = nullptr;
    Band* summary = nullptr;
    Band* pageHeader = nullptr;
    Band* pageFooter = nullptr;
    Band* columnHeader = nullptr;
    Band* columnFooter = nullptr;
    Band* overlay = nullptr;
    // The views on the page itself, under and over the bands.
    Band* viewsUnder = nullptr;
    Band* viewsOver = nullptr;
    std::vector<std::unique_ptr<DataNode>> nodes;
    std::vector<DataNode*> roots;
    bool subreportOnly = false;  // printed inside other pages' bands, never on its own
    // Page columns: each one's left edge right of the margin; empty for one column.
    std::vector<double> columnLefts;
    // Vertical bands, the dataset of each (null: none or not supplied), and
    // the columns being printed across the horizontal bands.
    std::vector<VerticalStrip> strips;
    std::vector<IDataSet*> stripDataSets;
    VerticalSlice verticalColumns;
    bool verticalPlanned = false;
};

// Subreports inside subreports: deeper than this is refused (a layout can
// chain pages without a cycle; the stack must not follow it for ever).
constexpr int kMaximumSubreportDepth = 16;

struct AggregateSlot {
    std::string function;              // SUM, COUNT, MIN, MAX, AVG
    const Expr* value = nullptr;       // null for COUNT
    Band* counted = nullptr;           // null until settled when the text names no band
    Band* owner = nullptr;
    bool countInvisible = false;
    bool running = false;
    double sum = 0, min = 0, max = 0;
    std::int64_t count = 0;
};

// The column headers of a cross-tab block (copies, from the band's top) and
// the objects of its lines: a page that goes on with those lines starts with
// the headers again.
struct RepeatedHeader {
    std::size_t linesFirst = 0, linesEnd = 0;
    std::vector<PageObject> header;
    double top = 0, height = 0;
};

// A text whose [TOTALPAGES#] parts are filled in once the page count is known.
struct DeferredText {
    std::size_t page = 0, band = 0, object = 0;
    int pageNumber = 0;
    bool markup = false;
    std::vector<std::pair<std::size_t, const Expr*>> parts;   // insert offset, expression
};

bool IsTotalPages(const Expr& e) { return e.kind == ExprKind::TotalPages; }
bool IsRowDependent(const Expr& e) {
    return e.kind == ExprKind::Field || e.kind == ExprKind::Name || e.kind == ExprKind::Call || e.kind == ExprKind::Aggregate ||
           e.kind == ExprKind::LineNumber || e.kind == ExprKind::Member;
}

// A rich text as a memo template: each run's markup around its escaped
// literals and its [expressions], paragraphs as line breaks.
std::vector<TextSegment> RichTemplate(const RichText& rich) {
    std::vector<TextSegment> out;
    auto literal = [&out](std::string_view text) {
        if (text.empty()) return;
        if (!out.empty() && !out.back().expr) out.back().literal += text;
        else out.push_back({std::string(text), nullptr, DisplayKind::Text, {}});
    };
    for (std::size_t p = 0; p < rich.paragraphs.size(); ++p) {
        if (p > 0) literal("\n");
        for (const RichRun& run : rich.paragraphs[p].runs) {
            literal(RunMarkupOpen(run));
            for (TextSegment& s : ParseTemplate(run.text)) {
                if (s.expr) {
                    out.push_back(std::move(s));
                    continue;
                }
                std::string escaped;
                AppendEscapedMarkup(escaped, s.literal);
                literal(escaped);
            }
            literal(RunMarkupClose(run));
        }
    }
    return out;
}

Rect* BoundsOf(PageObject& object) {
    if (auto* t = std::get_if<TextObject>(&object)) return &t->bounds;
    if (auto* s = std::get_if<ShapeObject>(&object)) return &s->bounds;
    if (auto* i = std::get_if<ImageObject>(&object)) return &i->bounds;
    return nullptr;
}


}  // namespace

class BandEngine final : public ScriptHost, private IDataSetListener {
public:
    // Finished pages go to `sink` as the engine goes.
    BandEngine(Report& report, PageSink& sink, double now, int totalPages, bool deferTotals)
        : report_(report), sink_(sink), layout_(report.layout_), now_(now), totalPages_(totalPages),
          deferTotals_(deferTotals) {}
    ~BandEngine() override {
        for (const FinishedRow& finished : finishedRows_)
            if (finished.dataSet) finished.dataSet->RemoveListener(this);
    }
    BandEngine(const BandEngine&) = delete;
    BandEngine& operator=(const BandEngine&) = delete;

    bool Setup();
    void Run();
    PreparedReport TakeResult() { return std::move(result_); }
    int PageCount() const { return handedOver_ + static_cast<int>(result_.pages.size()); }
    bool UsesTotalPages() const { return usesTotalPages_; }
    bool CanDeferTotals() const { return canDefer_; }

    // ScriptHost
    Value FieldValue(const Expr& field) override;
    void AppendField(const Expr& field, std::string& out) override;
    bool GetName(const std::vector<std::string>& path, Value& out) override;
    bool SetName(const std::vector<std::string>& path, const Value& value) override;
    int PageNumber() override { return evaluatingPage_ ? evaluatingPage_ : pageNumber_; }
    int TotalPages() override { return totalPages_; }
    int LineNumber() override { return line_; }
    Value Aggregate(const Expr& call) override;
    double Now() override { return now_; }
    bool CallMethod(const std::vector<std::string>& path, std::span<const Value> arguments, Value& out) override;
    bool IsObject(std::string_view name) override;
    void ScriptWarning(std::string message) override { Warn(std::move(message)); }

private:
    void Error(std::string message) { report_.errors_.push_back(std::move(message)); }
    void Warn(std::string message) {
        auto& warnings = report_.warnings_;
        if (std::find(warnings.begin(), warnings.end(), message) == warnings.end()) warnings.push_back(std::move(message));
    }
    [[noreturn]] void Fail(std::string message) {
        Error(std::move(message));
        throw Abort{};
    }
    IDataSet* FindDataSet(std::string_view userName);
    const Value& BoundField(const Expr& field);
    // A field of the current row as the bands see it: a footer's own row,
    // or the last row of a dataset its band has walked to the end.
    const Value& RowValue(const IDataSet& ds, int index) const;
    void KeepFinishedRow(IDataSet& ds, std::vector<Value> row);
    // The finished rows of a master's details belong to the master's previous
    // row: a detail queried again only when its band walks it never says so.
    void ForgetFinishedDetails(const DataNode& master);
    void DataSetScrolled(IDataSet& source) override;
    void DataSetGone(IDataSet& source) override;
    // The current row's values, kept before the dataset moves on.
    static void KeepRow(const IDataSet& ds, std::vector<Value>& row);
    void ShowFooterOfRow(Band* footer, const IDataSet* ds, const std::vector<Value>& row);
    void SetupView(View& view, Band& band);
    void ParseText(ViewRuntime& vr);
    void BuildPage(Page& page);
    void CollectAggregates(const Expr& expr, Band& owner, const std::string& where);
    void RegisterAggregate(const AggregateSlot& slot, int index) {
        aggregatesByCounted_[slot.counted].push_back(index);
        if (slot.owner != slot.counted && !slot.running) aggregatesByOwner_[slot.owner].push_back(index);
    }
    // Aggregates that name no band count the data band their text belongs to.
    void SettleAggregateBands();
    void CheckFields(const Expr& expr, const std::string& where);

    void RunPage(PageRuntime& pr);
    // The dataset a data band goes through (null: none named); false when
    // the report does not supply the one it names (warned).
    bool FindBandDataSet(const Band& band, IDataSet*& dataSet);
    void SetupVerticalBands(PageRuntime& pr);
    // The columns of the page's vertical bands, in runs that fit the page's
    // width (`acrossPages`) or in one run.
    void PlanColumns(PageRuntime& pr, std::vector<VerticalSlice>& slices, bool acrossPages);
    // Calls `print` for each cell of a vertical band in `band`, column by
    // column with the band's dataset on the column's row, with how far right
    // of its design place the cell prints.
    void ForEachCell(Band& band, const std::function<void(ViewRuntime&, double)>& print);
    std::unordered_map<const Band*, PageRuntime*> pageOfBand_;   // bands holding cells of vertical bands
    void RunDataNode(DataNode& node);
    bool ShowBand(Band* band, bool allowBreak = true, double fixedTop = -1);
    // The band's objects from its top down, its height settled.
    // `groups` gets the objects of each printed view, as index ranges.
    PreparedBand BuildBand(Band& band, double bandLeft, std::vector<DeferredText>& deferred,
                           std::vector<std::pair<std::size_t, std::size_t>>& groups);
    // A band taller than the room left: pieces on this page and the next ones.
    // Pieces that go on with a cross-tab's lines start with its column headers.
    void AddAcrossPages(const Band& band, PreparedBand prepared, std::vector<DeferredText>& deferred,
                        const std::vector<std::pair<std::size_t, std::size_t>>& groups,
                        const std::vector<RepeatedHeader>& repeats = {});
    // Moves a built band to `top` on the current page.
    void AddToPage(PreparedBand prepared, std::vector<DeferredText>& deferred, double top);
    void NewPage();
    void EndPage(bool last);
    // Page columns: whether `band` goes down the columns (the page's title,
    // summary, header and footer span the page), and the next column, or a
    // new page after the last one.
    bool InPageColumns(const Band& band) const;
    void NextColumnOrPage();
    // The summary spans the page under the lowest column.
    void LeaveColumns();
    // The pages before the one being filled are finished: they leave the engine.
    void HandOverFinishedPages();
    void FireEvent(const std::string& handler, const std::string& sender);
    void RenderView(ViewRuntime& vr, PreparedBand& out, double bandLeft);
    void DrawChart(const View& view, PreparedBand& out, double x);
    void DrawBarcode(ViewRuntime& vr, PreparedBand& out, double x);
    // A subreport's page, printed inside the band at the view's place.
    void DrawSubreport(const View& view, PreparedBand& out, double x);
    void DrawCrossTab(const View& view, PreparedBand& out, double x);
    // Which page each subreport prints; a page that includes itself is an error.
    bool SetupSubreports();
    // A band going through `ds` goes on from its own row after a view read it all.
    void ReturnToIteratedRow(IDataSet& ds);
    void EvaluateText(ViewRuntime& vr, std::string& out, DeferredText* deferred);
    // `hidden`: the band was not printed; only aggregates told to count hidden bands count it.
    void CountBand(Band* band, bool hidden = false);
    void Accumulate(AggregateSlot& slot);
    // A column of the vertical band `strip` printed in the band `cellsOf`:
    // the totals of that band's cells count it (another band's do not).
    void CountColumn(const Band* strip, const Band* cellsOf);
    void CountStep() {
        if (++steps_ > report_.limits_.maxSteps)
            Fail("The report stopped after " + std::to_string(report_.limits_.maxSteps) + " bands and rows; the layout prints without end");
    }
    void PatchTotals();

    Report& report_;
    PageSink& sink_;
    Layout layout_;                     // a working copy: scripts change it
    double now_;
    int totalPages_;
    bool deferTotals_;
    bool usesTotalPages_ = false;
    bool canDefer_ = true;
    std::shared_ptr<const Script> script_;
    std::unique_ptr<ScriptRuntime> runtime_;
    std::vector<std::unique_ptr<PageRuntime>> pages_;
    // Bands of our own that carry the views placed on pages outside any band.
    std::vector<std::unique_ptr<Band>> pageViewBands_;
    Band* PageViewBand(Page& page, std::size_t from, std::size_t to);
    std::unordered_map<const View*, std::unique_ptr<ViewRuntime>> views_;
    std::unordered_map<std::string, Band*> bandsByName_;
    std::unordered_map<std::string, ViewRuntime*> viewsByName_;
    std::unordered_map<const Band*, std::vector<ViewRuntime*>> bandViews_;
    std::vector<AggregateSlot> aggregates_;
    std::unordered_map<const Band*, std::vector<int>> aggregatesByCounted_;
    std::unordered_map<const Band*, std::vector<int>> aggregatesByOwner_;
    std::unordered_map<std::string, ExprPtr> variableExprs_;
    // Values the script gave report variables that are no texts (texts are
    // expressions, as the layout's own variables are).
    std::unordered_map<std::string, Value> scriptValues_;
    bool IsLayoutQuery(std::string_view name) const {
        for (const LayoutQuery& q : layout_.queries)
            if (NamesEqual(q.name, name) || NamesEqual(q.userName, name)) return true;
        return false;
    }
    bool IsPage(std::string_view name) const {
        for (const Page& p : layout_.pages)
            if (NamesEqual(p.name, name)) return true;
        return false;
    }
    // Report.Variables['X'] := V.
    void SetVariable(const std::string& name, const Value& value);
    bool DataSetMember(const std::string& object, const std::string& member, std::span<const Value> arguments, Value& out);
    TextMeasurer measurer_;
    TextMeasurer* measurer() { return &measurer_; }

    // Page state. `result_` holds the page being filled; the pages before it
    // went to the sink, or to the spool while page totals are still unknown.
    PreparedReport result_;
    int handedOver_ = 0;
    std::unique_ptr<PageSpool> spool_;
    PageRuntime* page_ = nullptr;
    int pageNumber_ = 0;
    int evaluatingPage_ = 0;
    double cursorY_ = 0, pageLimit_ = 0, paperHeightPx_ = 0, leftPx_ = 0;
    int dataBandsOnPage_ = 0;
    // Datasets that data bands are going through, with the row each is on:
    // a chart reading one of them puts it back on that row.
    std::vector<std::pair<IDataSet*, const std::int64_t*>> iterating_;
    // The row of a band printed in columns: the band, the next column, the row's top and height.
    Band* columnBand_ = nullptr;
    int nextColumn_ = 0;
    double columnRowTop_ = 0, columnRowHeight_ = 0;
    // Page columns: the column being filled and its offset, where the
    // columns start on the page and how low the finished ones reached.
    std::size_t pageColumn_ = 0;
    double columnShiftPx_ = 0, columnsTop_ = 0, columnsBottom_ = 0;
    int bandsInColumn_ = 0;
    int spanning_ = 0;              // inside a band that spans the page (a title's child)
    bool columnsClosed_ = false;    // the summary has begun: the rest spans the page
    std::int64_t steps_ = 0;
    int line_ = 0;
    bool firstPageOfReport_ = true;
    bool inPageFrame_ = false;
    // The last sheet of a layout page is ended once: the next layout page
    // starts a sheet of its own without ending it again with its bands.
    bool sheetEnded_ = false;
    std::vector<DeferredText> deferred_;
    // Footers print after their dataset moved on (to the next group's first
    // row or past the end): they read the fields of the row they close.
    struct HeldRow {
        const IDataSet* dataSet;
        const std::vector<Value>* values;
    };
    std::vector<HeldRow> heldRows_;
    // A dataset whose band walked it to the end still shows its last row to
    // bands printed later (a header or summary after the band), until it
    // moves again; a dataset with no rows stays empty.
    struct FinishedRow {
        IDataSet* dataSet;
        std::vector<Value> values;  // empty once the dataset moved again
    };
    std::vector<FinishedRow> finishedRows_;
    // Datasets the layout names that the report does not supply: their
    // fields read as empty.
    std::vector<std::string> missingDataSets_;
    bool IsMissingDataSet(std::string_view name) const {
        for (const std::string& missing : missingDataSets_)
            if (NamesEqual(missing, name)) return true;
        return false;
    }
    std::vector<DeferredText>* bandDeferred_ = nullptr;   // texts of the band being built
    // Bands printed inside a subreport gather here instead of on the page.
    struct CapturedBand {
        PreparedBand band;
        std::vector<DeferredText> deferred;
        std::vector<std::pair<std::size_t, std::size_t>> groups;
    };
    std::vector<CapturedBand>* capture_ = nullptr;
    int subreportDepth_ = 0;
    std::unordered_map<const View*, PageRuntime*> subreportPages_;
    // A view that printed taller than designed (a subreport, a cross-tab):
    // its height, and the objects where a page may break inside it.
    double viewHeight_ = -1;
    std::vector<std::size_t> viewBreaks_;
    std::vector<CrossTabGrid::Block> viewBlocks_;
    // The headers of the band just built that its pieces on further pages repeat.
    std::vector<RepeatedHeader> builtRepeats_;
    std::string textBuffer_;
};

IDataSet* BandEngine::FindDataSet(std::string_view userName) {
    for (const auto& d : report_.dataSets_)
        if (NamesEqual(d.name, userName)) return d.dataSet;
    return nullptr;
}

const Value& BandEngine::BoundField(const Expr& field) {
    if (!field.boundDataSet) {
        IDataSet* ds = FindDataSet(field.dataSet);
        if (!ds && IsMissingDataSet(field.dataSet)) {
            static const Value kNull;
            return kNull;
        }
        if (!ds) throw ScriptException("Unknown dataset \"" + field.dataSet + "\"");
        int index = ds->FieldIndex(field.field);
        if (index < 0) throw ScriptException("Unknown field \"" + field.field + "\" in dataset \"" + field.dataSet + "\"");
        field.boundDataSet = ds;
        field.boundIndex = index;
    }
    return RowValue(*static_cast<const IDataSet*>(field.boundDataSet), field.boundIndex);
}

const Value& BandEngine::RowValue(const IDataSet& ds, int index) const {
    const auto at = static_cast<std::size_t>(index);
    for (const HeldRow& held : heldRows_)
        if (held.dataSet == &ds && at < held.values->size()) return (*held.values)[at];
    if (!finishedRows_.empty() && ds.Eof())
        for (const FinishedRow& finished : finishedRows_)
            if (finished.dataSet == &ds && at < finished.values.size()) return finished.values[at];
    return ds.FieldValue(index);
}

void BandEngine::KeepFinishedRow(IDataSet& ds, std::vector<Value> row) {
    for (FinishedRow& finished : finishedRows_)
        if (finished.dataSet == &ds) {
            finished.values = std::move(row);
            return;
        }
    ds.AddListener(this);
    finishedRows_.push_back({&ds, std::move(row)});
}

void BandEngine::ForgetFinishedDetails(const DataNode& master) {
    for (const DataNode* detail : master.details) {
        if (detail->dataSet) DataSetScrolled(*detail->dataSet);
        ForgetFinishedDetails(*detail);
    }
}

void BandEngine::DataSetScrolled(IDataSet& source) {
    for (FinishedRow& finished : finishedRows_)
        if (finished.dataSet == &source) finished.values.clear();
}

void BandEngine::DataSetGone(IDataSet& source) {
    for (FinishedRow& finished : finishedRows_)
        if (finished.dataSet == &source) {
            finished.dataSet = nullptr;
            finished.values.clear();
        }
}

void BandEngine::KeepRow(const IDataSet& ds, std::vector<Value>& row) {
    const int count = ds.FieldCount();
    row.resize(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) row[static_cast<std::size_t>(i)] = ds.FieldValue(i);
}

void BandEngine::ShowFooterOfRow(Band* footer, const IDataSet* ds, const std::vector<Value>& row) {
    if (!footer) return;
    if (!ds || row.empty()) {
        ShowBand(footer);
        return;
    }
    heldRows_.push_back({ds, &row});
    struct Release {
        std::vector<HeldRow>& rows;
        ~Release() { rows.pop_back(); }
    } release{heldRows_};
    ShowBand(footer);
}

Value BandEngine::FieldValue(const Expr& field) { return BoundField(field); }

void BandEngine::AppendField(const Expr& field, std::string& out) { BoundField(field).AppendText(out); }

void BandEngine::CheckFields(const Expr& expr, const std::string& where) {
    if (expr.kind == ExprKind::Field) {
        try {
            BoundField(expr);
        } catch (const ScriptException& e) {
            Error(where + ": " + e.what());
        }
    }
    for (const auto& a : expr.args)
        if (a) CheckFields(*a, where);
}

void BandEngine::CollectAggregates(const Expr& expr, Band& owner, const std::string& where) {
    if (expr.kind == ExprKind::Aggregate) {
        AggregateSlot slot;
        slot.function = expr.name;
        std::size_t bandIndex = expr.name == "COUNT" ? 0 : 1;
        slot.owner = &owner;
        slot.value = expr.name == "COUNT" ? nullptr : expr.args[0].get();
        if (expr.args.size() > bandIndex + 1) {
            // 1: bands hidden by a script count too; 2: a running total, never reset.
            const std::int64_t flags = expr.args[bandIndex + 1]->literal.AsInteger();
            slot.countInvisible = (flags & 1) != 0;
            slot.running = (flags & 2) != 0;
        }
        expr.slot = static_cast<int>(aggregates_.size());
        if (expr.args.size() > bandIndex) {
            const std::string& bandName = expr.args[bandIndex]->path[0];
            auto it = bandsByName_.find(Lower(bandName));
            if (it == bandsByName_.end()) {
                Error(where + ": " + expr.name + " names the unknown band \"" + bandName + "\"");
                return;
            }
            slot.counted = it->second;
            RegisterAggregate(slot, expr.slot);
        }
        aggregates_.push_back(slot);
    }
    for (const auto& a : expr.args)
        if (a) CollectAggregates(*a, owner, where);
}

void BandEngine::ParseText(ViewRuntime& vr) {
    View& v = *vr.view;
    vr.markup = v.allowHtml || v.kind == ViewKind::Rich;
    const bool rich = v.kind == ViewKind::Rich;
    vr.segments = rich ? RichTemplate(v.rich) : ParseTemplate(v.text);
    vr.hasExpressions = false;
    vr.usesTotalPages = false;
    for (TextSegment& s : vr.segments) {
        if (s.expr) {
            vr.hasExpressions = true;
            if (AnyExpr(*s.expr, IsTotalPages)) {
                vr.usesTotalPages = true;
                usesTotalPages_ = true;
                if (AnyExpr(*s.expr, IsRowDependent) || v.stretch != StretchMode::DontStretch) canDefer_ = false;
            }
        } else if (vr.markup && !rich) {
            s.literal = HtmlToMarkup(s.literal);
        }
    }
}

void BandEngine::SetupView(View& view, Band& band) {
    auto vr = std::make_unique<ViewRuntime>();
    vr->view = &view;
    vr->band = &band;
    std::string where = view.name.empty() ? band.name : view.name;
    if (!view.dataField.empty() && !view.dataSetName.empty()) {
        vr->fieldExpr = std::make_unique<Expr>();
        vr->fieldExpr->kind = ExprKind::Field;
        vr->fieldExpr->dataSet = view.dataSetName;
        vr->fieldExpr->field = view.dataField;
        CheckFields(*vr->fieldExpr, where);
    }
    if (view.kind == ViewKind::Memo || view.kind == ViewKind::SysMemo || view.kind == ViewKind::Rich ||
        view.kind == ViewKind::Barcode) {
        try {
            ParseText(*vr);
            for (const TextSegment& s : vr->segments) {
                if (!s.expr) continue;
                CheckFields(*s.expr, where);
                CollectAggregates(*s.expr, band, where);
            }
        } catch (const ScriptException& e) {
            Error(where + ": " + e.what());
        }
    }
    if (view.kind == ViewKind::CheckBox && !view.checkExpression.empty()) {
        try {
            vr->checkExpr = ParseExpression(view.checkExpression);
            CheckFields(*vr->checkExpr, where);
            CollectAggregates(*vr->checkExpr, band, where);
        } catch (const ScriptException& e) {
            Warn("Check box \"" + view.name + "\": its expression cannot be read (" + e.what() +
                 "); it prints as stored (" + (view.checked ? "checked" : "not checked") + ")");
        }
    }
    if (!view.name.empty()) viewsByName_[Lower(view.name)] = vr.get();
    bandViews_[&band].push_back(vr.get());
    views_[&view] = std::move(vr);
}

void BandEngine::SettleAggregateBands() {
    std::unordered_map<const Band*, Band*> dataBandOf;
    for (const auto& pr : pages_) {
        Band* first = pr->roots.empty() ? nullptr : pr->roots.front()->band;
        for (Band& b : pr->page->bands) dataBandOf[&b] = first;
        for (const auto& node : pr->nodes) {
            for (Band* b : {node->band, node->header, node->footer})
                if (b) dataBandOf[b] = node->band;
            for (const Group& g : node->groups)
                for (Band* b : {g.header, g.footer})
                    if (b) dataBandOf[b] = node->band;
        }
    }
    for (std::size_t i = 0; i < aggregates_.size(); ++i) {
        AggregateSlot& slot = aggregates_[i];
        if (slot.counted) continue;
        auto found = dataBandOf.find(slot.owner);
        if (found == dataBandOf.end() || !found->second) {
            Error(slot.owner->name + ": " + slot.function + " names no band and its page has no data band to count");
            continue;
        }
        slot.counted = found->second;
        RegisterAggregate(slot, static_cast<int>(i));
    }
}

// Views on a page outside any band print with every page at their place: a
// band of our own carries them, stretched to what they print.
Band* BandEngine::PageViewBand(Page& page, std::size_t from, std::size_t to) {
    if (from >= to) return nullptr;
    auto band = std::make_unique<Band>();
    band->kind = BandKind::Overlay;
    band->name = page.name;
    band->font = page.font;
    band->stretched = true;
    band->height = 0;
    band->views.assign(page.views.begin() + static_cast<std::ptrdiff_t>(from),
                       page.views.begin() + static_cast<std::ptrdiff_t>(to));
    for (View& v : band->views) SetupView(v, *band);
    pageViewBands_.push_back(std::move(band));
    return pageViewBands_.back().get();
}

void BandEngine::BuildPage(Page& page) {
    auto pr = std::make_unique<PageRuntime>();
    pr->page = &page;
    const std::size_t under = std::min(page.viewsUnderBands, page.views.size());
    pr->viewsUnder = PageViewBand(page, 0, under);
    pr->viewsOver = PageViewBand(page, under, page.views.size());
    pr->columnLefts = PageColumnLefts(page);
    std::vector<Band*> sorted;
    for (Band& b : page.bands) sorted.push_back(&b);
    std::stable_sort(sorted.begin(), sorted.end(), [](Band* a, Band* b) { return a->top < b->top; });
    Band* pendingHeader = nullptr;
    std::vector<Band*> pendingGroups;
    DataNode* lastAtLevel[4] = {};
    std::vector<DataNode*> order;
    auto single = [&](Band*& slot, Band* b) {
        if (!slot) slot = b;
        else Error("Page \"" + page.name + "\" has more than one band of the kind of \"" + b->name + "\"; \"" + b->name + "\" is not printed");
    };
    for (Band* b : sorted) {
        if (b->vertical) continue;   // printed across the others, below
        switch (b->kind) {
        case BandKind::ReportTitle: single(pr->title, b); break;
        case BandKind::ReportSummary: single(pr->summary, b); break;
        case BandKind::PageHeader: single(pr->pageHeader, b); break;
        case BandKind::PageFooter: single(pr->pageFooter, b); break;
        case BandKind::ColumnHeader: single(pr->columnHeader, b); break;
        case BandKind::ColumnFooter: single(pr->columnFooter, b); break;
        case BandKind::Overlay: single(pr->overlay, b); break;
        case BandKind::Header: pendingHeader = b; break;
        case BandKind::GroupHeader: pendingGroups.push_back(b); break;
        case BandKind::MasterData:
        case BandKind::DetailData:
        case BandKind::SubdetailData: {
            auto node = std::make_unique<DataNode>();
            node->band = b;
            node->level = b->kind == BandKind::MasterData ? 1 : b->kind == BandKind::DetailData ? 2 : 3;
            node->header = pendingHeader;
            pendingHeader = nullptr;
            for (Band* g : pendingGroups) {
                Group group;
                group.header = g;
                std::string condition = g->condition;
                if (condition.size() >= 2 && condition.front() == '[' && condition.back() == ']')
                    condition = condition.substr(1, condition.size() - 2);
                try {
                    if (condition.empty()) throw ScriptException("empty condition");
                    group.condition = ParseExpression(condition);
                    CheckFields(*group.condition, g->name);
                } catch (const ScriptException& e) {
                    Error(g->name + ": bad group condition: " + e.what());
                }
                node->groups.push_back(std::move(group));
            }
            pendingGroups.clear();
            node->rowsMissing = !FindBandDataSet(*b, node->dataSet);
            DataNode* parent = nullptr;
            for (int l = node->level - 1; l >= 1 && !parent; --l) parent = lastAtLevel[l];
            if (parent) parent->details.push_back(node.get());
            else pr->roots.push_back(node.get());
            lastAtLevel[node->level] = node.get();
            for (int l = node->level + 1; l < 4; ++l) lastAtLevel[l] = nullptr;
            order.push_back(node.get());
            pr->nodes.push_back(std::move(node));
            break;
        }
        case BandKind::GroupFooter: {
            bool placed = false;
            for (auto it = order.rbegin(); it != order.rend() && !placed; ++it)
                for (auto g = (*it)->groups.rbegin(); g != (*it)->groups.rend(); ++g)
                    if (!g->footer) {
                        g->footer = b;
                        placed = true;
                        break;
                    }
            break;
        }
        case BandKind::Footer:
            for (auto it = order.rbegin(); it != order.rend(); ++it)
                if (!(*it)->footer) {
                    (*it)->footer = b;
                    break;
                }
            break;
        case BandKind::Child:
        case BandKind::None: break;
        }
    }
    SetupVerticalBands(*pr);
    pages_.push_back(std::move(pr));
}

bool BandEngine::FindBandDataSet(const Band& band, IDataSet*& dataSet) {
    dataSet = nullptr;
    if (band.dataSetName.empty() && band.dataSet.empty()) return true;
    std::string userName = band.dataSetName;
    if (userName.empty())
        for (const DataSetRef& ref : layout_.dataSets)
            if (NamesEqual(ref.component, band.dataSet)) userName = ref.userName;
    dataSet = FindDataSet(userName);
    if (dataSet) return true;
    // A dataset the report does not supply: the band prints nothing.
    const std::string missing = userName.empty() ? band.dataSet : userName;
    Warn(band.name + ": dataset \"" + missing + "\" is not supplied; the band prints nothing");
    if (!IsMissingDataSet(missing)) missingDataSets_.push_back(missing);
    return false;
}

void BandEngine::SetupVerticalBands(PageRuntime& pr) {
    std::vector<const Band*> skipped;
    pr.strips = VerticalStrips(*pr.page, &skipped);
    for (const Band* b : skipped) Warn(b->name + ": a band of this kind does not print vertically; it is not printed");
    if (pr.strips.empty()) return;
    for (const VerticalStrip& strip : pr.strips) {
        IDataSet* ds = nullptr;
        if (strip.role == StripRole::Data) FindBandDataSet(*strip.band, ds);
        pr.stripDataSets.push_back(ds);
        if (!strip.band->views.empty())
            Warn(strip.band->name + ": the views of a vertical band are not printed; its cells are the views of the bands it crosses");
    }
    for (Band& b : pr.page->bands) {
        if (b.vertical) continue;
        for (ViewRuntime* vr : bandViews_[&b]) {
            vr->strip = StripOfView(pr.strips, b, *vr->view);
            if (vr->strip >= 0) pageOfBand_[&b] = &pr;
        }
    }
}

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
            for (ViewRuntime* vr : bandViews_[&b])
                if (vr->strip == static_cast<int>(i) && vr->view->width <= 0) vr->view->width = width;
    }
    pr.verticalPlanned = true;
}

void BandEngine::ForEachCell(Band& band, const std::function<void(ViewRuntime&, double)>& print) {
    auto found = pageOfBand_.find(&band);
    if (found == pageOfBand_.end()) return;
    PageRuntime& owner = *found->second;
    if (!owner.verticalPlanned) {
        std::vector<VerticalSlice> slices;
        PlanColumns(owner, slices, false);
        owner.verticalColumns = std::move(slices.front());
    }
    const auto& views = bandViews_[&band];
    std::vector<std::int64_t> at(owner.strips.size(), -1);   // the row each strip's dataset is on
    // Totals over a vertical band count the columns printed on the runs of pages before.
    for (std::size_t i = 0; i < owner.strips.size() && i < owner.verticalColumns.rowsBefore.size(); ++i) {
        IDataSet* ds = owner.stripDataSets[i];
        const std::int64_t before = owner.verticalColumns.rowsBefore[i];
        if (before == 0 || !aggregatesByCounted_.count(owner.strips[i].band)) continue;
        if (ds) ds->First();
        for (at[i] = 0; at[i] < before && !(ds && ds->Eof()); ++at[i]) {
            CountStep();
            CountColumn(owner.strips[i].band, &band);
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
        if (strip.role == StripRole::Data) CountColumn(strip.band, &band);
        FireEvent(strip.band->onAfterPrint, strip.band->name);
    }
    for (std::size_t i = 0; i < owner.strips.size(); ++i)
        if (at[i] >= 0 && owner.stripDataSets[i]) ReturnToIteratedRow(*owner.stripDataSets[i]);
}

bool BandEngine::Setup() {
    std::size_t errorsBefore = report_.errors_.size();
    // Datasets the layout declares or binds bands to but the report does not supply.
    auto noteMissing = [this](const std::string& name) {
        if (!name.empty() && !FindDataSet(name) && !IsMissingDataSet(name)) missingDataSets_.push_back(name);
    };
    for (const DataSetRef& ref : layout_.dataSets) noteMissing(ref.userName);
    // Queries and tables the layout defines for itself: they are not run
    // (the report's data comes from the service); they read as empty.
    for (const LayoutQuery& q : layout_.queries) {
        if (FindDataSet(q.userName) || FindDataSet(q.name)) continue;
        Warn("Database component \"" + q.name + "\" (" + q.className +
             ") defined in the layout is not run here: layouts do not run their own SQL; it reads as an empty dataset");
        noteMissing(q.userName.empty() ? q.name : q.userName);
        if (!q.userName.empty() && !NamesEqual(q.userName, q.name)) noteMissing(q.name);
    }
    for (Page& p : layout_.pages)
        for (Band& b : p.bands) noteMissing(b.dataSetName);
    for (Page& p : layout_.pages)
        for (Band& b : p.bands)
            if (!b.name.empty()) bandsByName_[Lower(b.name)] = &b;
    for (Page& p : layout_.pages)
        for (Band& b : p.bands)
            for (View& v : b.views) SetupView(v, b);
    for (Page& p : layout_.pages) BuildPage(p);
    SetupSubreports();
    SettleAggregateBands();
    for (Page& p : layout_.pages)
        for (Band& b : p.bands)
            if (!b.child.empty() && !bandsByName_.count(Lower(b.child)))
                Error(b.name + ": child band \"" + b.child + "\" does not exist");
    if (!layout_.scriptText.empty()) {
        try {
            script_ = Script::Parse(layout_.scriptText);
        } catch (const ScriptException& e) {
            Error(e.what());
        }
    }
    if (layout_.scriptText.find("TOTALPAGES") != std::string::npos ||
        Lower(layout_.scriptText).find("totalpages") != std::string::npos) {
        usesTotalPages_ = true;
        canDefer_ = false;
    }
    runtime_ = std::make_unique<ScriptRuntime>(script_, *this);
    // Every event a band or view names must exist in the script.
    auto checkEvent = [&](const std::string& handler, const std::string& owner) {
        if (!handler.empty() && !runtime_->HasRoutine(handler))
            Warn(owner + ": event handler \"" + handler + "\" is not in the script; the event is skipped");
    };
    if (report_.errors_.size() == errorsBefore) {
        checkEvent(layout_.onStartReport, "Report");
        checkEvent(layout_.onStopReport, "Report");
        for (Page& p : layout_.pages)
            for (Band& b : p.bands) {
                checkEvent(b.onBeforePrint, b.name);
                checkEvent(b.onAfterCalcHeight, b.name);
                checkEvent(b.onAfterPrint, b.name);
                for (View& v : b.views) {
                    checkEvent(v.onBeforePrint, v.name);
                    checkEvent(v.onAfterData, v.name);
                    checkEvent(v.onAfterPrint, v.name);
                }
            }
        for (const auto& b : pageViewBands_)
            for (View& v : b->views) {
                checkEvent(v.onBeforePrint, v.name);
                checkEvent(v.onAfterData, v.name);
                checkEvent(v.onAfterPrint, v.name);
            }
    }
    return report_.errors_.size() == errorsBefore;
}

// ---- names and properties ----------------------------------------------------

bool BandEngine::GetName(const std::vector<std::string>& path, Value& out) {
    if (path.size() == 1) {
        const std::string& name = path[0];
        for (const auto& fixed : report_.variables_)
            if (NamesEqual(fixed.name, name)) {
                out = fixed.value;
                return true;
            }
        if (!scriptValues_.empty())
            if (auto set = scriptValues_.find(Lower(name)); set != scriptValues_.end()) {
                out = set->second;
                return true;
            }
        const Variable* declared = nullptr;
        for (const Variable& v : layout_.variables)
            if (!v.IsCategory() && NamesEqual(v.name, name)) declared = &v;
        if (report_.getValue_) {
            Value asked;
            report_.getValue_(declared ? std::string_view(declared->name) : std::string_view(name), asked);
            if (!asked.IsNull()) {
                out = std::move(asked);
                return true;
            }
        }
        if (declared) {
            if (declared->value.empty()) {
                out = Value();
                return true;
            }
            auto& expr = variableExprs_[Lower(name)];
            if (!expr) expr = ParseExpression(declared->value);
            out = runtime_->Evaluate(*expr);
            return true;
        }
        return false;
    }
    std::string object = Lower(path[0]);
    std::string property = Lower(path[1]);
    for (std::size_t i = 2; i < path.size(); ++i) property += "." + Lower(path[i]);
    if (object == "engine") {
        if (property == "finalpass") { out = Value::Bool(totalPages_ > 0 || !usesTotalPages_); return true; }
        if (property == "totalpages") { out = Value::Integer(totalPages_); return true; }
        if (property == "curry") { out = Value::Number(cursorY_); return true; }
        if (property == "freespace") { out = Value::Number(std::max(0.0, pageLimit_ - cursorY_)); return true; }
        if (property == "pageno") { out = Value::Integer(PageNumber()); return true; }
        return false;
    }
    if (object == "report" && path.size() == 3 && property.starts_with("variables.")) {
        if (!GetName({path[2]}, out)) throw ScriptException("Unknown variable \"" + path[2] + "\"");
        return true;
    }
    if (auto it = viewsByName_.find(object); it != viewsByName_.end()) {
        View& v = *it->second->view;
        if (property == "visible") out = Value::Bool(v.visible);
        else if (property == "text" || property == "memo" || property == "memo.text" || property == "lines.text") out = Value::Text(v.kind == ViewKind::Rich ? v.rich.PlainText() : v.text);
        else if (property == "left") out = Value::Number(v.left);
        else if (property == "top") out = Value::Number(v.top);
        else if (property == "width") out = Value::Number(v.width);
        else if (property == "height") out = Value::Number(v.height);
        else if (property == "font.color") out = Value::Integer(v.font.color);
        else if (property == "font.style") out = Value::Integer(v.font.style);
        else if (property == "font.size") out = Value::Number(v.font.sizePt);
        else if (property == "font.name") out = Value::Text(v.font.name);
        else if (property == "fill.backcolor" || property == "color") out = Value::Integer(v.fill);
        else if (property == "frame.typ") out = Value::Integer(v.frame.typ);
        else if (property == "frame.width") out = Value::Number(v.frame.width);
        else if (property == "frame.color") out = Value::Integer(v.frame.color);
        else if (property == "name") out = Value::Text(v.name);
        else if (property == "dataset") out = v.dataSetName.empty() ? Value() : Value::Text(v.dataSetName);
        else if (property == "datafield") out = Value::Text(v.dataField);
        else if (property == "wordwrap") out = Value::Bool(v.wordWrap);
        else if (property == "halign") out = Value::Integer(static_cast<int>(v.hAlign));
        else if (property == "valign") out = Value::Integer(v.vAlign == VAlign::Top ? 0 : v.vAlign == VAlign::Bottom ? 1 : 2);
        else if (property == "checked") out = Value::Bool(v.checked);
        else return false;
        return true;
    }
    if (auto it = bandsByName_.find(object); it != bandsByName_.end()) {
        Band& b = *it->second;
        if (property == "dataset") {
            // The band's dataset as an object: MasterData1.DataSet.RecordCount.
            std::string userName = b.dataSetName;
            if (userName.empty())
                for (const DataSetRef& ref : layout_.dataSets)
                    if (NamesEqual(ref.component, b.dataSet)) userName = ref.userName;
            if (userName.empty()) userName = b.dataSet;
            out = userName.empty() ? Value() : Value::Text(userName);
            return true;
        }
        if (property == "name") out = Value::Text(b.name);
        else if (property == "visible") out = Value::Bool(b.visible);
        else if (property == "height") out = Value::Number(b.height);
        else if (property == "top") out = Value::Number(b.top);
        else if (property == "startnewpage") out = Value::Bool(b.startNewPage);
        else if (property == "fill.backcolor" || property == "color") out = Value::Integer(b.fill);
        else return false;
        return true;
    }
    return DataSetMember(path[0], property, {}, out);
}

void BandEngine::SetVariable(const std::string& name, const Value& value) {
    for (auto& fixed : report_.variables_)
        if (NamesEqual(fixed.name, name)) {
            fixed.value = value;
            return;
        }
    const std::string key = Lower(name);
    variableExprs_.erase(key);
    scriptValues_.erase(key);
    if (!value.IsText()) {
        scriptValues_[key] = value;
        return;
    }
    // A text is an expression, as in the layout's variable list
    // ('''Text''' for a literal); one that does not read as an expression
    // counts as the text itself.
    Variable* declared = nullptr;
    for (Variable& v : layout_.variables)
        if (!v.IsCategory() && NamesEqual(v.name, name)) declared = &v;
    try {
        if (!value.TextRef().empty()) variableExprs_[key] = ParseExpression(value.TextRef());
    } catch (const ScriptException&) {
        variableExprs_.erase(key);
        scriptValues_[key] = value;
        return;
    }
    if (declared) declared->value = value.TextRef();
    else layout_.variables.push_back({name, value.TextRef()});
}

bool BandEngine::SetName(const std::vector<std::string>& path, const Value& value) {
    if (path.size() < 2) {
        if (path.size() == 1)
            for (auto& fixed : report_.variables_)
                if (NamesEqual(fixed.name, path[0])) {
                    fixed.value = value;
                    return true;
                }
        return false;
    }
    std::string object = Lower(path[0]);
    std::string property = Lower(path[1]);
    for (std::size_t i = 2; i < path.size(); ++i) property += "." + Lower(path[i]);
    if (object == "report" && path.size() == 3 && property.starts_with("variables.")) {
        SetVariable(path[2], value);
        return true;
    }
    if (object == "engine" && property == "curry") {
        cursorY_ = std::clamp(value.AsNumber(), 0.0, std::max(0.0, pageLimit_));
        return true;
    }
    // The layout's own queries take their SQL, parameters and state quietly:
    // they were reported once as not run.
    if (IsLayoutQuery(path[0]) && !FindDataSet(path[0])) return true;
    if (auto it = viewsByName_.find(object); it != viewsByName_.end()) {
        ViewRuntime& vr = *it->second;
        View& v = *vr.view;
        if (property == "visible") v.visible = value.AsBool();
        else if (property == "text" || property == "memo" || property == "memo.text" || property == "lines.text") {
            if (v.kind == ViewKind::Rich) v.rich = RichText::FromPlain(value.AsText());
            else v.text = value.AsText();
            ++vr.textChanges;
            ParseText(vr);
            for (const TextSegment& s : vr.segments)
                if (s.expr && AnyExpr(*s.expr, [](const Expr& e) { return e.kind == ExprKind::Aggregate; }))
                    throw ScriptException("Aggregates cannot be set from the script");
        }
        else if (property == "left") v.left = value.AsNumber();
        else if (property == "top") v.top = value.AsNumber();
        else if (property == "width") v.width = value.AsNumber();
        else if (property == "height") v.height = value.AsNumber();
        else if (property == "font.color") v.font.color = static_cast<Color>(value.AsInteger());
        else if (property == "font.style") v.font.style = static_cast<unsigned>(value.AsInteger()) & 15u;
        else if (property == "font.size") v.font.sizePt = value.AsNumber();
        else if (property == "font.name") v.font.name = value.AsText();
        else if (property == "fill.backcolor" || property == "color") v.fill = static_cast<Color>(value.AsInteger());
        else if (property == "frame.typ") v.frame.typ = static_cast<unsigned>(value.AsInteger()) & kFrameAll;
        else if (property == "frame.width") v.frame.width = std::max(0.0, value.AsNumber());
        else if (property == "frame.color") v.frame.color = static_cast<Color>(value.AsInteger());
        else if (property == "wordwrap") v.wordWrap = value.AsBool();
        else if (property == "halign") v.hAlign = static_cast<HAlign>(std::clamp<std::int64_t>(value.AsInteger(), 0, 3));
        else if (property == "valign") {
            // The layouts' order: vaTop, vaBottom, vaCenter.
            const std::int64_t a = value.AsInteger();
            v.vAlign = a == 1 ? VAlign::Bottom : a == 2 ? VAlign::Center : VAlign::Top;
        }
        else if (property == "checked") v.checked = ChecksBox(value);
        else return false;
        return true;
    }
    if (auto it = bandsByName_.find(object); it != bandsByName_.end()) {
        Band& b = *it->second;
        if (property == "visible") b.visible = value.AsBool();
        else if (property == "height") b.height = std::max(0.0, value.AsNumber());
        else if (property == "startnewpage") b.startNewPage = value.AsBool();
        else if (property == "fill.backcolor" || property == "color") b.fill = static_cast<Color>(value.AsInteger());
        else return false;
        return true;
    }
    return false;
}

bool BandEngine::IsObject(std::string_view name) {
    const std::string lower = Lower(name);
    return lower == "report" || lower == "engine" || viewsByName_.count(lower) || bandsByName_.count(lower) || IsPage(name) ||
           FindDataSet(name) || IsMissingDataSet(name) || IsLayoutQuery(name);
}

// Members of a dataset: the report's own ones read their current row and
// are never moved by the script (the bands go through them); a dataset the
// layout names but the report lacks, or a query of the layout, is empty.
bool BandEngine::DataSetMember(const std::string& object, const std::string& member, std::span<const Value> arguments,
                               Value& out) {
    IDataSet* ds = FindDataSet(object);
    if (!ds && !IsMissingDataSet(object) && !IsLayoutQuery(object)) return false;
    if (member == "recordcount") out = Value::Integer(ds ? std::max<std::int64_t>(ds->RecordCount(), 0) : 0);
    else if (member == "eof") out = Value::Bool(!ds || ds->Eof());
    else if (member == "isempty") out = Value::Bool(!ds || ds->RecordCount() == 0 || (ds->RecordCount() < 0 && ds->Eof()));
    else if (member == "active") out = Value::Bool(ds != nullptr);
    else if (member == "fieldbyname" || member == "fieldvalues" || member.starts_with("fieldvalues.")) {
        const std::string field = member == "fieldbyname" || member == "fieldvalues"
                                      ? (arguments.empty() ? std::string() : arguments[0].AsText())
                                      : member.substr(std::strlen("fieldvalues."));
        if (!ds) {
            out = Value();
            return true;
        }
        const int index = ds->FieldIndex(field);
        if (index < 0) throw ScriptException("Unknown field \"" + field + "\" in dataset \"" + object + "\"");
        out = RowValue(*ds, index);
    } else if (member == "first" || member == "next" || member == "prior" || member == "last" || member == "open" ||
               member == "close" || member == "refresh" || member == "execsql" || member == "prepare") {
        if (ds && member != "open" && member != "refresh")
            Warn("Script: \"" + object + "." + member + "\" skipped: the bands go through the dataset, the script does not move it");
        out = Value();
    } else if (!ds) {
        // SQL.Text, ParamByName('P'): the query is not run, so nothing of it matters.
        out = member == "parambyname" || member == "sql" ? Value::Text(object) : Value();
    } else {
        return false;
    }
    return true;
}

bool BandEngine::CallMethod(const std::vector<std::string>& path, std::span<const Value> arguments, Value& out) {
    if (path.size() < 2) return false;
    const std::string object = Lower(path[0]);
    std::string method = Lower(path[1]);
    for (std::size_t i = 2; i < path.size(); ++i) method += "." + Lower(path[i]);
    if ((object == "report" || IsPage(object)) && (method == "findobject" || method == "findcomponent")) {
        if (arguments.size() != 1) throw ScriptException(path[0] + "." + path[1] + " takes the name of an object");
        const std::string name = arguments[0].AsText();
        const std::string lower = Lower(name);
        out = viewsByName_.count(lower) || bandsByName_.count(lower) || IsPage(name) ? Value::Text(name) : Value();
        return true;
    }
    if (object == "engine") {
        if (method == "showband") {
            if (arguments.size() != 1) throw ScriptException("Engine.ShowBand takes a band");
            auto band = bandsByName_.find(Lower(arguments[0].AsText()));
            if (band == bandsByName_.end()) throw ScriptException("Engine.ShowBand: unknown band \"" + arguments[0].AsText() + "\"");
            if (!page_ || result_.pages.empty() || inPageFrame_) throw ScriptException("Engine.ShowBand is only possible while bands print");
            ShowBand(band->second);
            out = Value();
            return true;
        }
        if (method == "newpage" || method == "newcolumn") {
            if (!page_ || result_.pages.empty() || inPageFrame_) throw ScriptException("Engine." + path[1] + " is only possible while bands print");
            if (method == "newcolumn" && !page_->columnLefts.empty() && !columnsClosed_) NextColumnOrPage();
            else NewPage();
            out = Value();
            return true;
        }
        return false;
    }
    if (auto it = viewsByName_.find(object); it != viewsByName_.end()) {
        ViewRuntime& vr = *it->second;
        const bool lines = method == "lines.add" || method == "memo.add" || method == "lines.clear" || method == "memo.clear";
        if (!lines || vr.view->kind == ViewKind::Rich) return false;
        std::string text = vr.view->text;
        if (method.ends_with(".clear")) {
            text.clear();
        } else {
            if (arguments.size() != 1) throw ScriptException(path[0] + "." + method + " takes one text");
            if (!text.empty()) text += "\r\n";
            text += arguments[0].AsText();
        }
        SetName({path[0], "Text"}, Value::Text(std::move(text)));
        out = Value();
        return true;
    }
    return DataSetMember(path[0], method, arguments, out);
}

Value BandEngine::Aggregate(const Expr& call) {
    if (call.slot < 0 || call.slot >= static_cast<int>(aggregates_.size()))
        throw ScriptException(call.name + " is only available in band texts");
    const AggregateSlot& s = aggregates_[static_cast<std::size_t>(call.slot)];
    if (s.function == "COUNT") return Value::Integer(s.count);
    if (s.function == "SUM") return Value::Number(s.sum);
    if (s.count == 0) return Value::Integer(0);
    if (s.function == "AVG") return Value::Number(s.sum / static_cast<double>(s.count));
    if (s.function == "MIN") return Value::Number(s.min);
    return Value::Number(s.max);
}

void BandEngine::Accumulate(AggregateSlot& s) {
    if (s.value) {
        double v;
        try {
            v = runtime_->Evaluate(*s.value).AsNumber();
        } catch (const ScriptException& e) {
            Fail(s.owner->name + ": " + s.function + ": " + e.what());
        }
        if (s.count == 0) s.min = s.max = v;
        s.sum += v;
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
    }
    ++s.count;
}

void BandEngine::CountColumn(const Band* strip, const Band* cellsOf) {
    auto counted = aggregatesByCounted_.find(strip);
    if (counted == aggregatesByCounted_.end()) return;
    for (int index : counted->second) {
        AggregateSlot& s = aggregates_[static_cast<std::size_t>(index)];
        if (s.owner == cellsOf) Accumulate(s);
    }
}

void BandEngine::CountBand(Band* band, bool hidden) {
    auto counted = aggregatesByCounted_.find(band);
    if (counted != aggregatesByCounted_.end()) {
        for (int index : counted->second) {
            AggregateSlot& s = aggregates_[static_cast<std::size_t>(index)];
            if (hidden && !s.countInvisible) continue;
            Accumulate(s);
        }
    }
    if (hidden) return;
    // A footer's totals start again once it has printed.
    auto owned = aggregatesByOwner_.find(band);
    if (owned != aggregatesByOwner_.end())
        for (int index : owned->second) {
            AggregateSlot& s = aggregates_[static_cast<std::size_t>(index)];
            s.sum = s.min = s.max = 0;
            s.count = 0;
        }
}

// ---- printing ------------------------------------------------------------------

void BandEngine::FireEvent(const std::string& handler, const std::string& sender) {
    if (handler.empty() || !runtime_->HasRoutine(handler)) return;
    try {
        runtime_->CallEvent(handler, sender);
    } catch (const ScriptException& e) {
        Fail(sender + "." + handler + ": " + e.what());
    }
}

void BandEngine::EvaluateText(ViewRuntime& vr, std::string& out, DeferredText* deferred) {
    View& v = *vr.view;
    bool formatted = v.displayKind != DisplayKind::Text || v.hideZeros || vr.markup;
    for (const TextSegment& s : vr.segments) {
        if (!s.expr) {
            out += s.literal;
            continue;
        }
        if (deferred && deferTotals_ && AnyExpr(*s.expr, IsTotalPages)) {
            deferred->parts.emplace_back(out.size(), s.expr.get());
            continue;
        }
        const bool ownFormat = s.formatKind != DisplayKind::Text;
        if (!formatted && !ownFormat) {
            runtime_->AppendEvaluated(*s.expr, out);
            continue;
        }
        Value value = runtime_->Evaluate(*s.expr);
        if (v.hideZeros && value.IsNumeric() && value.AsNumber() == 0) continue;
        const DisplayKind kind = ownFormat ? s.formatKind : v.displayKind;
        const std::string& format = ownFormat ? s.format : v.displayFormat;
        if (vr.markup) {
            std::string plain;
            AppendFormatted(plain, value, kind, format);
            AppendEscapedMarkup(out, plain);
        } else {
            AppendFormatted(out, value, kind, format);
        }
    }
}

// A barcode's value is its text (or bound field); the symbol is Barcode.cpp's.
void BandEngine::DrawBarcode(ViewRuntime& vr, PreparedBand& out, double x) {
    const View& v = *vr.view;
    std::string value;
    try {
        if (vr.fieldExpr && v.text.empty()) value = BoundField(*vr.fieldExpr).AsText();
        else EvaluateText(vr, value, nullptr);
    } catch (const ScriptException& e) {
        Fail((v.name.empty() ? vr.band->name : v.name) + ": " + e.what());
    }
    const Rect bounds{x, v.top, v.width, v.height};
    try {
        const std::size_t first = out.objects.size();
        LayoutBarcode(v, value, bounds, out.objects);
        // A symbol at its own size taller than its view has the room it needs.
        double bottom = v.top + v.height;
        for (std::size_t k = first; k < out.objects.size(); ++k)
            if (const Rect* r = BoundsOf(out.objects[k])) bottom = std::max(bottom, r->top + r->height);
        if (bottom > v.top + v.height + 0.01) viewHeight_ = bottom - v.top;
    } catch (const BarcodeException& e) {
        LayoutEmptyBarcode(bounds, out.objects);
        Warn("Barcode \"" + v.name + "\" (" + v.barType + ") cannot encode \"" + value + "\": " + e.what() +
             "; printed as an empty box");
    }
}

// A chart reads its whole dataset while its band prints; the drawing itself
// is Chart.cpp's.
void BandEngine::DrawChart(const View& v, PreparedBand& out, double x) {
    const Rect bounds{x, v.top, v.width, v.height};
    if (v.series.empty()) {
        // A chart stored only in the format's own binary settings: an empty
        // box where it stands, and a word about it; never a failed report.
        LayoutEmptyChart(bounds, out.objects);
        Warn("Chart \"" + v.name + "\" has no data series we can read (no series item naming a dataset and its fields): printed as an empty box");
        return;
    }
    const ChartSeries& series = v.series[0];
    // A chart whose data cannot be found prints as a box, with a word why.
    IDataSet* ds = FindDataSet(series.dataSetName);
    if (!ds) {
        LayoutEmptyChart(bounds, out.objects);
        Warn("Chart \"" + v.name + "\": unknown dataset \"" + series.dataSetName + "\": printed as an empty box");
        return;
    }
    const int cat = ds->FieldIndex(series.categoryField), val = ds->FieldIndex(series.valueField);
    for (const auto& [index, field] : {std::pair{cat, &series.categoryField}, std::pair{val, &series.valueField}})
        if (index < 0) {
            LayoutEmptyChart(bounds, out.objects);
            Warn("Chart \"" + v.name + "\": dataset \"" + series.dataSetName + "\" has no field \"" + *field +
                 "\": printed as an empty box");
            return;
        }
    std::vector<ChartBar> bars;
    for (ds->First(); !ds->Eof() && bars.size() <= kMaximumChartBars; ds->Next()) {
        CountStep();
        bars.push_back({ds->FieldValue(cat).AsText(), ds->FieldValue(val)});
    }
    ReturnToIteratedRow(*ds);
    if (bars.size() > kMaximumChartBars) {
        // Bars that thin print as a grey smear: not drawn rather than drawn
        // in part, which would read as the whole data.
        LayoutEmptyChart(bounds, out.objects);
        Warn("Chart \"" + v.name + "\": dataset \"" + series.dataSetName + "\" has more than " +
             std::to_string(kMaximumChartBars) + " rows, too many bars to draw: printed as an empty box");
        return;
    }
    ChartStyle style;
    style.legend = v.chartLegend;
    style.labelRotation = v.chartLabelRotation;
    style.axisStep = v.chartAxisStep;
    LayoutChart(bars, style, bounds, measurer_, out.objects);
}

void BandEngine::RenderView(ViewRuntime& vr, PreparedBand& out, double bandLeft) {
    View& v = *vr.view;
    const double x = bandLeft + v.left;
    switch (v.kind) {
    case ViewKind::Line: {
        LineObject line;
        line.x1 = x;
        line.y1 = v.top;
        bool vertical = v.width == 0 || (v.height != 0 && !v.diagonal && v.height > v.width);
        line.x2 = v.diagonal ? x + v.width : (vertical ? x : x + v.width);
        line.y2 = v.diagonal ? v.top + v.height : (vertical ? v.top + v.height : v.top);
        line.width = v.frame.width;
        line.color = v.frame.color;
        out.objects.emplace_back(line);
        return;
    }
    case ViewKind::Shape: {
        ShapeObject shape;
        shape.bounds = {x, v.top, v.width, v.height};
        shape.kind = v.shape;
        // The format's Curve counts steps of a millimetre of corner radius;
        // without one the renderers round by a quarter of the shorter side.
        shape.curve = v.curve > 0 ? v.curve * kPixelsPerMm : 0;
        shape.fill = v.fill;
        if (v.gradientFill) {
            LayoutGradient(v.gradient, shape.bounds, shape.kind, shape.curve, out.objects);
            shape.fill = kNoColor;
        }
        shape.frame = {kFrameAll, v.frame.width, v.frame.color};
        out.objects.emplace_back(shape);
        return;
    }
    case ViewKind::Picture: {
        ImageObject image;
        image.bounds = {x, v.top, v.width, v.height};
        image.stretch = v.pictureStretched;
        image.keepAspectRatio = v.keepAspectRatio;
        image.center = v.center;
        if (vr.fieldExpr) {
            const Value& bytes = BoundField(*vr.fieldExpr);
            if (bytes.IsText() && !bytes.TextRef().empty()) {
                if (!vr.lastPicture || *vr.lastPicture != bytes.TextRef())
                    vr.lastPicture = std::make_shared<const std::string>(bytes.TextRef());
                image.encoded = vr.lastPicture;
            }
        } else {
            image.encoded = v.picture;
        }
        if (image.encoded) out.objects.emplace_back(std::move(image));
        return;
    }
    case ViewKind::Chart: {
        DrawChart(v, out, x);
        return;
    }
    case ViewKind::Barcode: {
        DrawBarcode(vr, out, x);
        return;
    }
    case ViewKind::Subreport: {
        DrawSubreport(v, out, x);
        return;
    }
    case ViewKind::CrossTab: {
        DrawCrossTab(v, out, x);
        return;
    }
    case ViewKind::Gradient: {
        const Rect area{x, v.top, v.width, v.height};
        LayoutGradient(v.gradient, area, ShapeKind::Rectangle, 0, out.objects);
        LayoutFrameLines(area, v.frame, out.objects);
        return;
    }
    case ViewKind::CheckBox: {
        bool checked = v.checked;
        try {
            if (vr.checkExpr) checked = ChecksBox(runtime_->Evaluate(*vr.checkExpr));
            else if (vr.fieldExpr) checked = ChecksBox(BoundField(*vr.fieldExpr));
        } catch (const ScriptException& e) {
            Fail((v.name.empty() ? vr.band->name : v.name) + ": " + e.what());
        }
        LayoutCheckBox(v, checked, {x, v.top, v.width, v.height}, out.objects);
        return;
    }
    case ViewKind::Memo:
    case ViewKind::SysMemo:
    case ViewKind::Rich: break;
    }

    TextObject text;
    DeferredText deferred;
    std::string& buffer = textBuffer_;
    buffer.clear();
    try {
        const Expr* only = nullptr;
        if (vr.fieldExpr && v.text.empty()) only = vr.fieldExpr.get();
        else if (vr.segments.size() == 1 && vr.segments[0].expr && !vr.usesTotalPages) only = vr.segments[0].expr.get();
        if (only) {
            // One value: printed with the display format, kept typed for spreadsheets.
            Value computed;
            const Value* value = &computed;
            if (only->kind == ExprKind::Field) value = &BoundField(*only);
            else computed = runtime_->Evaluate(*only);
            if (!(v.hideZeros && value->IsNumeric() && value->AsNumber() == 0)) {
                if (vr.markup) {
                    std::string plain;
                    AppendFormatted(plain, *value, v.displayKind, v.displayFormat);
                    AppendEscapedMarkup(buffer, plain);
                } else {
                    AppendFormatted(buffer, *value, v.displayKind, v.displayFormat);
                }
            }
            text.value = ToCellValue(*value);
        } else {
            EvaluateText(vr, buffer, vr.usesTotalPages ? &deferred : nullptr);
            if (!buffer.empty()) text.value.kind = CellValue::Kind::Text;
        }
    } catch (const ScriptException& e) {
        Fail((v.name.empty() ? vr.band->name : v.name) + ": " + e.what());
    }
    if (!v.onAfterData.empty()) {
        const int changesBefore = vr.textChanges;
        FireEvent(v.onAfterData, v.name);
        if (vr.textChanges != changesBefore) {
            buffer.clear();
            deferred.parts.clear();
            try {
                EvaluateText(vr, buffer, vr.usesTotalPages ? &deferred : nullptr);
            } catch (const ScriptException& e) {
                Fail(v.name + ": " + e.what());
            }
        }
        if (!v.visible) return;
    }
    // Bytes that are not UTF-8 (a layout or a value from outside) become
    // U+FFFD, so that measuring and drawing see the same valid text.
    if (!corvexa::IsValidUtf8(buffer)) buffer = corvexa::RepairUtf8(buffer);
    // A rich text's runs carry their own weight and slant.
    Font font = v.font;
    if (v.kind == ViewKind::Rich) font.style = 0;
    double height = v.height;
    if (v.stretch != StretchMode::DontStretch) {
        const double width = v.width - 2 * v.gapX;
        if (width == vr.lastWidth && font == vr.lastFont && buffer == vr.lastText) {
            height = std::max(height, vr.lastHeight);
        } else {
            double measured = measurer()->TextHeight(font, buffer, width, v.wordWrap, vr.markup, v.hyphenate) + 2 * v.gapY;
            vr.lastText = buffer;
            vr.lastWidth = width;
            vr.lastFont = font;
            vr.lastHeight = measured;
            height = std::max(height, measured);
        }
    }
    text.bounds = {x, v.top, v.width, height};
    text.text = buffer;
    text.markup = vr.markup;
    text.font = font;
    text.hAlign = v.hAlign;
    text.vAlign = v.vAlign;
    text.wordWrap = v.wordWrap;
    text.hyphenate = v.hyphenate;
    text.rotation = v.rotation;
    text.gapX = v.gapX;
    text.gapY = v.gapY;
    text.frame = {v.frame.typ, v.frame.width, v.frame.color};
    text.fill = v.fill;
    if (v.displayKind != DisplayKind::Text) text.displayFormat = v.displayFormat;
    if (v.gradientFill) {
        // Under the text, which keeps no fill of its own.
        LayoutGradient(v.gradient, text.bounds, ShapeKind::Rectangle, 0, out.objects);
        text.fill = kNoColor;
    }
    if (!deferred.parts.empty() && bandDeferred_) {
        deferred.object = out.objects.size();
        deferred.markup = vr.markup;
        bandDeferred_->push_back(std::move(deferred));
    }
    out.objects.emplace_back(std::move(text));
}

namespace {

void MoveObjectRight(PageObject& object, double dx) {
    if (Rect* r = BoundsOf(object)) r->left += dx;
    else if (auto* l = std::get_if<LineObject>(&object)) {
        l->x1 += dx;
        l->x2 += dx;
    }
}

void VerticalExtent(PageObject& object, double& top, double& bottom) {
    if (Rect* r = BoundsOf(object)) {
        top = r->top;
        bottom = r->top + r->height;
    } else if (auto* l = std::get_if<LineObject>(&object)) {
        top = std::min(l->y1, l->y2);
        bottom = std::max(l->y1, l->y2);
    }
}

void MoveObject(PageObject& object, double dy) {
    if (Rect* r = BoundsOf(object)) r->top += dy;
    else if (auto* l = std::get_if<LineObject>(&object)) {
        l->y1 += dy;
        l->y2 += dy;
    }
}

}  // namespace


// ---- subreports and cross-tabs -------------------------------------------------

bool BandEngine::SetupSubreports() {
    const std::size_t count = pages_.size();
    std::vector<std::vector<std::size_t>> includes(count);
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i)
        for (Band& b : pages_[i]->page->bands)
            for (View& v : b.views) {
                if (v.kind != ViewKind::Subreport) continue;
                std::size_t target = count;
                for (std::size_t k = 0; k < count && target == count; ++k)
                    if (NamesEqual(pages_[k]->page->name, v.subreportPage)) target = k;
                if (target == count) {
                    Error("Subreport \"" + v.name + "\" names the page \"" + v.subreportPage + "\", which the layout does not have");
                    ok = false;
                    continue;
                }
                subreportPages_[&v] = pages_[target].get();
                pages_[target]->subreportOnly = true;
                includes[i].push_back(target);
            }
    // A page that includes itself, directly or through other pages, would
    // print without end: found by a walk that keeps its path (no recursion,
    // whatever the number of pages).
    enum { kUnseen, kOnPath, kDone };
    std::vector<int> state(count, kUnseen);
    for (std::size_t start = 0; start < count && ok; ++start) {
        if (state[start] != kUnseen) continue;
        std::vector<std::pair<std::size_t, std::size_t>> path{{start, 0}};   // page, next include to look at
        state[start] = kOnPath;
        while (!path.empty() && ok) {
            auto& [page, next] = path.back();
            if (next == includes[page].size()) {
                state[page] = kDone;
                path.pop_back();
                continue;
            }
            const std::size_t target = includes[page][next++];
            if (state[target] == kOnPath) {
                std::string cycle;
                bool inCycle = false;
                for (const auto& step : path) {
                    inCycle = inCycle || step.first == target;
                    if (inCycle) cycle += "\"" + pages_[step.first]->page->name + "\" → ";
                }
                Error("Subreports include each other without end: page " + cycle + "\"" + pages_[target]->page->name + "\"");
                ok = false;
            } else if (state[target] == kUnseen) {
                state[target] = kOnPath;
                path.emplace_back(target, 0);
            }
        }
    }
    return ok;
}

void BandEngine::ReturnToIteratedRow(IDataSet& ds) {
    // Not from the first row again, which would print the band without end.
    ds.First();
    for (auto it = iterating_.rbegin(); it != iterating_.rend(); ++it)
        if (it->first == &ds) {
            for (std::int64_t row = 0; row < *it->second && !ds.Eof(); ++row) ds.Next();
            break;
        }
}

void BandEngine::DrawSubreport(const View& v, PreparedBand& out, double x) {
    auto found = subreportPages_.find(&v);
    if (found == subreportPages_.end()) return;
    if (subreportDepth_ >= kMaximumSubreportDepth)
        Fail("Subreport \"" + v.name + "\": subreports nest more than " + std::to_string(kMaximumSubreportDepth) + " deep");
    PageRuntime& sub = *found->second;
    std::vector<CapturedBand> captured;
    {
        struct Restore {
            BandEngine& engine;
            std::vector<CapturedBand>* capture;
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
    // The page's bands were built at the page's left margin; they stand at the view's place.
    const double dx = x - leftPx_;
    double y = v.top;
    std::vector<std::size_t> breaks;
    for (CapturedBand& c : captured) {
        const std::size_t base = out.objects.size();
        breaks.push_back(base);
        for (std::size_t g = 1; g < c.groups.size(); ++g) breaks.push_back(base + c.groups[g].first);
        for (DeferredText& d : c.deferred) {
            d.object += base;
            if (bandDeferred_) bandDeferred_->push_back(std::move(d));
        }
        for (PageObject& object : c.band.objects) {
            MoveObject(object, y);
            MoveObjectRight(object, dx);
            out.objects.push_back(std::move(object));
        }
        y += c.band.height;
    }
    viewHeight_ = std::max(v.height, y - v.top);
    viewBreaks_ = std::move(breaks);
}

void BandEngine::DrawCrossTab(const View& v, PreparedBand& out, double x) {
    if (!v.crossTab) return;
    const CrossTabSpec& spec = *v.crossTab;
    const Rect bounds{x, v.top, v.width, v.height};
    if (spec.scriptFilled) {
        LayoutEmptyChart(bounds, out.objects);
        Warn("Cross-tab \"" + v.name + "\" is filled cell by cell from the script, which reports here cannot do: printed as an empty box");
        return;
    }
    std::string userName = spec.dataSetName;
    for (const DataSetRef& ref : layout_.dataSets)
        if (NamesEqual(ref.component, userName) && !ref.userName.empty()) userName = ref.userName;
    IDataSet* ds = FindDataSet(userName);
    if (!ds) {
        LayoutEmptyChart(bounds, out.objects);
        Warn("Cross-tab \"" + v.name + "\": dataset \"" + userName + "\" is not supplied: printed as an empty box");
        return;
    }
    CrossTabMatrix matrix;
    try {
        matrix = BuildCrossTab(spec, *ds, [this] { CountStep(); });
    } catch (const CrossTabException& e) {
        ReturnToIteratedRow(*ds);
        Fail("Cross-tab \"" + v.name + "\": " + e.what());
    }
    ReturnToIteratedRow(*ds);
    // Columns use the width left on the paper right of the view.
    const Page& page = *page_->page;
    double paperWidth = page.paperWidth, paperHeight = page.paperHeight;
    if (page.landscape && paperWidth < paperHeight) std::swap(paperWidth, paperHeight);
    const double right = page.endlessWidth ? kMaximumPageSideMm : paperWidth;
    const double room = std::max(v.width, (right - page.rightMargin) * kPixelsPerMm - x);
    CrossTabGrid grid = LayoutCrossTab(spec, matrix, x, v.top, room, measurer_);
    const std::size_t base = out.objects.size();
    viewBreaks_.clear();
    for (std::size_t start : grid.lineStarts) viewBreaks_.push_back(base + start);
    viewBlocks_.clear();
    for (CrossTabGrid::Block block : grid.blocks)
        viewBlocks_.push_back({base + block.first, base + block.end, base + block.linesEnd});
    for (PageObject& object : grid.objects) out.objects.push_back(std::move(object));
    viewHeight_ = std::max(v.height, grid.height);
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
    std::vector<DeferredText> deferred;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    const bool flows = InPageColumns(*band);
    const double builtShift = flows ? columnShiftPx_ : 0;
    PreparedBand prepared = BuildBand(*band, leftPx_ + builtShift + band->left, deferred, groups);
    const std::vector<RepeatedHeader> repeats = std::move(builtRepeats_);
    builtRepeats_.clear();
    if (!band->onAfterCalcHeight.empty()) {
        FireEvent(band->onAfterCalcHeight, band->name);
        if (!band->visible) {
            CountBand(band, true);
            return false;
        }
    }
    const double height = prepared.height;
    if (capture_) {
        // Inside a subreport: the band goes into the subreport's view, which
        // places it; no page break, columns or page frame here.
        capture_->push_back({std::move(prepared), std::move(deferred), std::move(groups)});
        CountBand(band);
        FireEvent(band->onAfterPrint, band->name);
        if (!band->child.empty())
            if (auto it = bandsByName_.find(Lower(band->child)); it != bandsByName_.end() && it->second != band) ShowBand(it->second);
        return true;
    }
    const bool inColumns = band->columns > 1 && fixedTop < 0 && !inPageFrame_;
    int column = inColumns && columnBand_ == band ? nextColumn_ : 0;
    if (column > 0 && columnRowTop_ + height > pageLimit_ + 0.01) column = 0;  // a new row, on the next page
    if (!inPageFrame_ && columnBand_ != band) columnBand_ = nullptr;
    double top = fixedTop;
    if (column > 0) {
        // Beside the row's earlier cells, left to right.
        const double step = band->columnWidth > 0 ? band->columnWidth + band->columnGap : band->width / band->columns;
        for (PageObject& object : prepared.objects) MoveObjectRight(object, step * column);
        top = columnRowTop_;
        columnRowHeight_ = std::max(columnRowHeight_, height);
        cursorY_ = columnRowTop_ + columnRowHeight_;
        AddToPage(std::move(prepared), deferred, top);
    } else if (top < 0) {
        if (allowBreak && cursorY_ + height > pageLimit_ + 0.01 && (flows ? bandsInColumn_ : dataBandsOnPage_) > 0) {
            if (flows) {
                NextColumnOrPage();
                // Built for the column it did not fit in.
                if (columnShiftPx_ != builtShift)
                    for (PageObject& object : prepared.objects) MoveObjectRight(object, columnShiftPx_ - builtShift);
            } else {
                NewPage();
            }
        }
        top = cursorY_;
        const bool breakable = allowBreak || band == page_->title;
        if (breakable && !inColumns && top + height > pageLimit_ + 0.01) {
            AddAcrossPages(*band, std::move(prepared), deferred, groups, repeats);
        } else {
            cursorY_ += height;
            AddToPage(std::move(prepared), deferred, top);
        }
    } else {
        AddToPage(std::move(prepared), deferred, top);
    }
    if (inColumns) {
        if (column == 0) {
            columnBand_ = band;
            columnRowTop_ = top;
            columnRowHeight_ = height;
        }
        nextColumn_ = (column + 1) % band->columns;
    }
    if (!inPageFrame_) {
        ++dataBandsOnPage_;
        ++bandsInColumn_;
    }
    CountBand(band);
    FireEvent(band->onAfterPrint, band->name);
    if (!band->child.empty()) {
        auto it = bandsByName_.find(Lower(band->child));
        if (it != bandsByName_.end() && it->second != band) {
            // A child spans the page as its band does.
            const int spans = !flows && !page_->columnLefts.empty();
            spanning_ += spans;
            // A child under a footer placed at a fixed position follows it.
            ShowBand(it->second, allowBreak, fixedTop < 0 ? -1 : top + height);
            spanning_ -= spans;
        }
    }
    return true;
}

PreparedBand BandEngine::BuildBand(Band& band, double bandLeft, std::vector<DeferredText>& deferred,
                                   std::vector<std::pair<std::size_t, std::size_t>>& groups) {
    PreparedBand prepared;
    prepared.kind = band.kind;
    prepared.name = band.name;
    struct RestoreDeferred {
        std::vector<DeferredText>*& slot;
        std::vector<DeferredText>* previous;
        ~RestoreDeferred() { slot = previous; }
    } restoreDeferred{bandDeferred_, bandDeferred_};
    if (band.fill != kNoColor) {
        ShapeObject background;
        background.bounds = {bandLeft, 0, band.width, band.height};
        background.fill = band.fill;
        background.frame.width = 0;
        prepared.objects.emplace_back(background);
    }
    // Views in their design order; growth of a view pushes down the views under it.
    auto& views = bandViews_[&band];
    prepared.objects.reserve(views.size() + 1);
    struct Placed {
        ViewRuntime* vr;
        std::size_t first, end;   // objects it produced
        double printedHeight = -1;          // when the view says how tall it printed
        std::vector<std::size_t> breaks;    // objects where a page may break inside it
        std::vector<CrossTabGrid::Block> blocks;   // a cross-tab's headers and lines
        double shift = 0;                   // a vertical band's cell: how far right of its design place
        // The object whose size is the view's: the first, or the last where
        // a gradient lies under a text or a shape.
        std::size_t Main() const { return FilledByGradient() ? end - 1 : first; }
        bool FilledByGradient() const {
            const ViewKind kind = vr->view->kind;
            return vr->view->gradientFill && (kind == ViewKind::Memo || kind == ViewKind::SysMemo ||
                                              kind == ViewKind::Rich || kind == ViewKind::Shape);
        }
    };
    std::vector<Placed> placed;
    placed.reserve(views.size());
    auto print = [&](ViewRuntime& vr, double shift) {
        View& v = *vr.view;
        if (!v.onBeforePrint.empty()) FireEvent(v.onBeforePrint, v.name);
        if (!v.visible) return;
        std::size_t first = prepared.objects.size();
        bandDeferred_ = &deferred;
        viewHeight_ = -1;
        RenderView(vr, prepared, bandLeft + shift);
        placed.push_back({&vr, first, prepared.objects.size(), -1, {}, {}, shift});
        if (viewHeight_ >= 0) {
            placed.back().printedHeight = viewHeight_;
            placed.back().breaks = std::move(viewBreaks_);
            placed.back().blocks = std::move(viewBlocks_);
            viewBreaks_.clear();
            viewBlocks_.clear();
            viewHeight_ = -1;
        }
    };
    for (ViewRuntime* vr : views)
        if (vr->strip < 0) print(*vr, 0);
    ForEachCell(band, print);
    double height = band.height;
    bool grew = false, holdsGrown = false;
    std::vector<PlacedView> geometry;
    geometry.reserve(placed.size());
    for (const Placed& p : placed) {
        const View& v = *p.vr->view;
        PlacedView g{v.left + p.shift, v.top, v.width, v.height, v.height, v.shift != ShiftMode::Never};
        if (p.printedHeight >= 0) g.printedHeight = p.printedHeight;
        else if (p.first != p.end)
            if (Rect* r = BoundsOf(prepared.objects[p.Main()])) g.printedHeight = r->height;
        if (g.printedHeight > v.height + 0.01) {
            grew = true;
            // A subreport or a cross-tab always has the room it needs.
            if (p.printedHeight >= 0) holdsGrown = true;
        }
        geometry.push_back(g);
    }
    if (grew) {
        const std::vector<double> shifts = GrowthShifts(geometry);
        for (std::size_t i = 0; i < placed.size(); ++i)
            if (shifts[i] > 0)
                for (std::size_t k = placed[i].first; k < placed[i].end; ++k) MoveObject(prepared.objects[k], shifts[i]);
    }
    const bool stretched = band.stretched || holdsGrown;
    if (stretched || grew) {
        double bottom = band.height;
        for (const Placed& p : placed)
            for (std::size_t k = p.first; k < p.end; ++k) {
                if (Rect* r = BoundsOf(prepared.objects[k])) bottom = std::max(bottom, r->top + r->height);
            }
        if (stretched) height = bottom;
        // Views that stretch to the band's bottom; a gradient under one is
        // laid again over the grown height.
        for (std::size_t i = 0; i < placed.size(); ++i) {
            Placed& p = placed[i];
            if (p.vr->view->stretch != StretchMode::MaxHeight || p.first == p.end) continue;
            const std::size_t main = p.Main();
            Rect* r = BoundsOf(prepared.objects[main]);
            if (!r || height - r->top <= r->height) continue;
            r->height = height - r->top;
            if (!p.FilledByGradient()) continue;
            const Rect area = *r;
            const auto* shape = std::get_if<ShapeObject>(&prepared.objects[main]);
            std::vector<PageObject> gradient;
            LayoutGradient(p.vr->view->gradient, area, shape ? shape->kind : ShapeKind::Rectangle, shape ? shape->curve : 0,
                           gradient);
            const auto was = static_cast<std::ptrdiff_t>(main - p.first);
            const auto now = static_cast<std::ptrdiff_t>(gradient.size());
            const auto at = prepared.objects.begin() + static_cast<std::ptrdiff_t>(p.first);
            prepared.objects.erase(at, at + was);
            prepared.objects.insert(prepared.objects.begin() + static_cast<std::ptrdiff_t>(p.first),
                                    std::make_move_iterator(gradient.begin()), std::make_move_iterator(gradient.end()));
            // What comes after moved along by the difference.
            const auto moved = [&](std::size_t& index) {
                if (index >= main) index = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index) + now - was);
            };
            moved(p.end);
            for (std::size_t k = i + 1; k < placed.size(); ++k) {
                moved(placed[k].first);
                moved(placed[k].end);
                for (std::size_t& b : placed[k].breaks) moved(b);
            }
            for (DeferredText& d : deferred) moved(d.object);
        }
    }
    if (grew && !stretched) {
        // A band that does not stretch keeps its height: what grew past its
        // bottom is cut there, as the designer shows it, and never overprints
        // the bands that follow.
        std::vector<PageObject> kept;
        kept.reserve(prepared.objects.size());
        std::size_t next = 0;
        auto keep = [&](std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; ++k) {
                PageObject& object = prepared.objects[k];
                double top = 0, bottom = 0;
                VerticalExtent(object, top, bottom);
                if (top > height + 0.01 || (top >= height - 0.01 && bottom > top)) continue;
                if (Rect* r = BoundsOf(object); r && bottom > height) r->height = height - r->top;
                kept.push_back(std::move(object));
            }
        };
        for (Placed& p : placed) {
            for (; next < p.first; ++next) kept.push_back(std::move(prepared.objects[next]));
            const std::size_t first = kept.size();
            keep(p.first, p.end);
            next = p.end;
            p.breaks.clear();
            p.blocks.clear();
            p.first = first;
            p.end = kept.size();
        }
        for (; next < prepared.objects.size(); ++next) kept.push_back(std::move(prepared.objects[next]));
        prepared.objects = std::move(kept);
    }
    if (band.fill != kNoColor) std::get<ShapeObject>(prepared.objects.front()).bounds.height = height;
    prepared.height = height;
    groups.clear();
    for (const Placed& p : placed) {
        if (p.first == p.end) continue;
        std::size_t from = p.first;
        for (std::size_t b : p.breaks)
            if (b > from && b < p.end) {
                groups.emplace_back(from, b);
                from = b;
            }
        groups.emplace_back(from, p.end);
    }
    std::vector<RepeatedHeader> repeats;
    for (const Placed& p : placed)
        for (const CrossTabGrid::Block& block : p.blocks) {
            RepeatedHeader r{block.end, block.linesEnd, {}, prepared.height, 0};
            double bottom = 0;
            for (std::size_t k = block.first; k < block.end; ++k) {
                double top = 0, objectBottom = 0;
                VerticalExtent(prepared.objects[k], top, objectBottom);
                r.top = std::min(r.top, top);
                bottom = std::max(bottom, objectBottom);
                r.header.push_back(prepared.objects[k]);
            }
            r.height = bottom - r.top;
            if (r.height > 0) repeats.push_back(std::move(r));
        }
    builtRepeats_ = std::move(repeats);
    return prepared;
}

void BandEngine::AddToPage(PreparedBand prepared, std::vector<DeferredText>& deferred, double top) {
    prepared.top = top;
    for (PageObject& object : prepared.objects) MoveObject(object, top);
    PreparedPage& page = result_.pages.back();
    for (DeferredText& d : deferred) {
        d.page = static_cast<std::size_t>(PageCount() - 1);
        d.band = page.bands.size();
        d.pageNumber = pageNumber_;
        deferred_.push_back(std::move(d));
    }
    page.bands.push_back(std::move(prepared));
}

void BandEngine::AddAcrossPages(const Band& band, PreparedBand prepared, std::vector<DeferredText>& deferred,
                                const std::vector<std::pair<std::size_t, std::size_t>>& groups,
                                const std::vector<RepeatedHeader>& repeats) {
    // Each view's objects move together: a chart or a stretched text is never cut.
    std::vector<ObjectSpan> spans;
    spans.reserve(groups.size());
    for (const auto& [first, end] : groups) {
        ObjectSpan span{prepared.height, 0};
        for (std::size_t k = first; k < end; ++k) {
            double top = 0, bottom = 0;
            VerticalExtent(prepared.objects[k], top, bottom);
            span.top = std::min(span.top, top);
            span.bottom = std::max(span.bottom, bottom);
        }
        spans.push_back(span);
    }
    const bool background = band.fill != kNoColor;
    const bool flows = InPageColumns(band);
    const double builtShift = columnShiftPx_;   // the column the band was placed in
    double start = 0;
    while (true) {
        const double room = pageLimit_ - cursorY_;
        // The piece goes on with a cross-tab's lines: their headers come first.
        const RepeatedHeader* repeat = nullptr;
        if (start > 0) {
            std::size_t first = groups.size();
            for (std::size_t g = 0; g < groups.size(); ++g)
                if (spans[g].top >= start - 0.01 && (first == groups.size() || spans[g].top < spans[first].top)) first = g;
            if (first < groups.size())
                for (const RepeatedHeader& r : repeats)
                    if (groups[first].first >= r.linesFirst && groups[first].first < r.linesEnd && r.height < room / 2) repeat = &r;
        }
        const double lift = repeat ? repeat->height : 0;
        const double end = prepared.height - start <= room - lift + 0.01 ? prepared.height : NextBandBreak(spans, start, room - lift);
        PreparedBand piece;
        piece.kind = prepared.kind;
        piece.name = prepared.name;
        piece.height = end - start + lift;
        std::vector<DeferredText> pieceDeferred;
        if (background) {
            ShapeObject fill = std::get<ShapeObject>(prepared.objects.front());
            fill.bounds.top = 0;
            fill.bounds.height = piece.height;
            if (flows) fill.bounds.left += columnShiftPx_ - builtShift;
            piece.objects.emplace_back(fill);
        }
        if (repeat)
            for (const PageObject& object : repeat->header) {
                piece.objects.push_back(object);
                MoveObject(piece.objects.back(), -repeat->top);
                if (flows && columnShiftPx_ != builtShift) MoveObjectRight(piece.objects.back(), columnShiftPx_ - builtShift);
            }
        const bool last = end >= prepared.height;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (spans[g].top < start - 0.01 || (!last && spans[g].top >= end - 0.01)) continue;
            for (std::size_t k = groups[g].first; k < groups[g].second; ++k) {
                for (DeferredText& d : deferred)
                    if (d.object == k) {
                        DeferredText moved = d;
                        moved.object = piece.objects.size();
                        pieceDeferred.push_back(std::move(moved));
                    }
                piece.objects.push_back(prepared.objects[k]);
                MoveObject(piece.objects.back(), lift - start);
                if (flows && columnShiftPx_ != builtShift) MoveObjectRight(piece.objects.back(), columnShiftPx_ - builtShift);
            }
        }
        const double top = cursorY_;
        cursorY_ += piece.height;
        AddToPage(std::move(piece), pieceDeferred, top);
        if (last) return;
        start = end;
        if (flows) NextColumnOrPage();
        else NewPage();
    }
}

namespace {

// The lines a page draws around its printable area, as a band of its own
// under everything else on the page.
PreparedBand PageFrameBand(const Page& page, double paperWidthPx, double paperHeightPx) {
    const double left = page.leftMargin * kPixelsPerMm, right = paperWidthPx - page.rightMargin * kPixelsPerMm;
    const double top = page.topMargin * kPixelsPerMm, bottom = paperHeightPx - page.bottomMargin * kPixelsPerMm;
    PreparedBand band;
    band.name = page.name;
    band.top = top;
    band.height = bottom - top;
    auto side = [&](unsigned bit, double x1, double y1, double x2, double y2) {
        if (!(page.frame.typ & bit)) return;
        LineObject line;
        line.x1 = x1;
        line.y1 = y1;
        line.x2 = x2;
        line.y2 = y2;
        line.width = page.frame.width;
        line.color = page.frame.color;
        band.objects.emplace_back(line);
    };
    side(kFrameLeft, left, top, left, bottom);
    side(kFrameRight, right, top, right, bottom);
    side(kFrameTop, left, top, right, top);
    side(kFrameBottom, left, bottom, right, bottom);
    return band;
}

}  // namespace

void BandEngine::NewPage() {
    columnBand_ = nullptr;
    if (page_ && !result_.pages.empty() && !sheetEnded_) EndPage(false);
    HandOverFinishedPages();
    if (PageCount() >= report_.limits_.maxPages)
        Fail("The report has more than " + std::to_string(report_.limits_.maxPages) + " pages" +
             (report_.limits_.maxPagesName ? std::string(", the limit set by ") + report_.limits_.maxPagesName : ""));
    const Page& layoutPage = *page_->page;
    PreparedPage page;
    page.paperWidthMm = layoutPage.paperWidth;
    page.paperHeightMm = layoutPage.paperHeight;
    page.landscape = layoutPage.landscape;
    page.leftMarginMm = layoutPage.leftMargin;
    page.rightMarginMm = layoutPage.rightMargin;
    page.topMarginMm = layoutPage.topMargin;
    page.bottomMarginMm = layoutPage.bottomMargin;
    double paperHeight = layoutPage.paperHeight, paperWidth = layoutPage.paperWidth;
    if (layoutPage.landscape && paperWidth < paperHeight) std::swap(paperWidth, paperHeight);
    // An endless page grows up to the longest side readers take; it gets
    // its height when it ends.
    paperHeightPx_ = layoutPage.endlessHeight ? kMaximumPageSidePx : paperHeight * kPixelsPerMm;
    if (layoutPage.frame.typ != 0) page.bands.push_back(PageFrameBand(layoutPage, paperWidth * kPixelsPerMm, paperHeightPx_));
    result_.pages.push_back(std::move(page));
    sheetEnded_ = false;
    ++pageNumber_;
    leftPx_ = layoutPage.leftMargin * kPixelsPerMm;
    cursorY_ = layoutPage.topMargin * kPixelsPerMm;
    pageLimit_ = paperHeightPx_ - layoutPage.bottomMargin * kPixelsPerMm;
    if (page_->pageFooter && page_->pageFooter->visible) pageLimit_ -= page_->pageFooter->height;
    if (page_->columnFooter && page_->columnFooter->visible) pageLimit_ -= page_->columnFooter->height;
    dataBandsOnPage_ = 0;
    bandsInColumn_ = 0;
    pageColumn_ = 0;
    columnShiftPx_ = page_->columnLefts.empty() ? 0 : page_->columnLefts.front();
    columnsBottom_ = 0;
    inPageFrame_ = true;
    if (page_->viewsUnder) ShowBand(page_->viewsUnder, false, cursorY_);
    const bool firstPage = firstPageOfReport_;
    firstPageOfReport_ = false;
    // A title taller than the page (a long cross-tab or subreport in it)
    // goes on over the next pages, which print their own page frame.
    const int pageBefore = pageNumber_;
    if (firstPage && layoutPage.titleBeforeHeader) ShowBand(page_->title, false);
    if (pageNumber_ != pageBefore) return;
    if (page_->pageHeader && (pageNumber_ > 1 || page_->pageHeader->printOnFirstPage)) ShowBand(page_->pageHeader, false);
    if (firstPage && !layoutPage.titleBeforeHeader) ShowBand(page_->title, false);
    if (pageNumber_ != pageBefore) return;
    columnsTop_ = cursorY_;
    if (!columnsClosed_) ShowBand(page_->columnHeader, false);
    inPageFrame_ = false;
}

bool BandEngine::InPageColumns(const Band& band) const {
    if (page_->columnLefts.empty() || capture_ || spanning_ > 0 || columnsClosed_) return false;
    switch (band.kind) {
    case BandKind::ReportTitle:
    case BandKind::ReportSummary:
    case BandKind::PageHeader:
    case BandKind::PageFooter:
    case BandKind::Overlay: return false;
    default: return true;
    }
}

void BandEngine::NextColumnOrPage() {
    if (pageColumn_ + 1 >= page_->columnLefts.size()) {
        NewPage();
        return;
    }
    const bool inFrame = inPageFrame_;
    inPageFrame_ = true;
    ShowBand(page_->columnFooter, false);
    columnsBottom_ = std::max(columnsBottom_, cursorY_);
    columnShiftPx_ = page_->columnLefts[++pageColumn_];
    cursorY_ = columnsTop_;
    columnBand_ = nullptr;
    ShowBand(page_->columnHeader, false);
    inPageFrame_ = inFrame;
    bandsInColumn_ = 0;
}

void BandEngine::LeaveColumns() {
    if (page_->columnLefts.empty() || columnsClosed_) return;
    inPageFrame_ = true;
    ShowBand(page_->columnFooter, false);
    inPageFrame_ = false;
    cursorY_ = std::max(cursorY_, columnsBottom_);
    columnsClosed_ = true;
    columnBand_ = nullptr;
}

void BandEngine::HandOverFinishedPages() {
    PageSink& next = spool_ ? static_cast<PageSink&>(*spool_) : sink_;
    for (PreparedPage& page : result_.pages) {
        next.AddPage(std::move(page));
        ++handedOver_;
    }
    result_.pages.clear();
}

void BandEngine::EndPage(bool last) {
    inPageFrame_ = true;
    if (!columnsClosed_) ShowBand(page_->columnFooter, false);
    const Page& layoutPage = *page_->page;
    Band* footer = page_->pageFooter;
    if (footer && footer->visible && (pageNumber_ > 1 || footer->printOnFirstPage) && (!last || footer->printOnLastPage)) {
        // An endless page ends with its footer, right under what it holds.
        const double top = layoutPage.endlessHeight ? cursorY_ : paperHeightPx_ - layoutPage.bottomMargin * kPixelsPerMm - footer->height;
        ShowBand(footer, false, top);
    }
    if (page_->overlay) ShowBand(page_->overlay, false, layoutPage.topMargin * kPixelsPerMm);
    if (page_->viewsOver) ShowBand(page_->viewsOver, false, layoutPage.topMargin * kPixelsPerMm);
    inPageFrame_ = false;
    sheetEnded_ = true;
    if (layoutPage.endlessHeight || layoutPage.endlessWidth) {
        PreparedPage& page = result_.pages.back();
        const std::size_t frameBands = layoutPage.frame.typ != 0 ? 1 : 0;
        FitEndlessPage(layoutPage, page, frameBands);
        if (frameBands) page.bands.front() = PageFrameBand(layoutPage, page.paperWidthMm * kPixelsPerMm, page.paperHeightMm * kPixelsPerMm);
    }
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
        if (index > 0 && !finishedRows_.empty()) ForgetFinishedDetails(node);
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
                    if (g.header->startNewPage && dataBandsOnPage_ > 0) NewPage();
                    ShowBand(g.header);
                    g.shown = true;
                }
            line_ = ++line;
            if (node.band->startNewPage && dataBandsOnPage_ > 0 && !capture_) NewPage();
            ShowBand(node.band);
            for (DataNode* d : node.details) RunDataNode(*d);
            line_ = line;
        }
        if (ds) KeepRow(*ds, previousRow);
        if (ds) ds->Next();
        ++index;
    }
    for (std::size_t i = node.groups.size(); i-- > 0;)
        if (node.groups[i].shown) ShowFooterOfRow(node.groups[i].footer, ds, previousRow);
    ShowFooterOfRow(node.footer, ds, previousRow);
    if (ds && ds->Eof()) KeepFinishedRow(*ds, std::move(previousRow));
    line_ = savedLine;
}

void BandEngine::RunPage(PageRuntime& pr) {
    page_ = &pr;
    std::vector<VerticalSlice> slices;
    PlanColumns(pr, slices, true);
    // Columns of vertical bands that do not fit across the page print the
    // page again, down first, then across.
    for (VerticalSlice& slice : slices) {
        pr.verticalColumns = std::move(slice);
        firstPageOfReport_ = true;
        columnsClosed_ = false;
        NewPage();
        for (DataNode* root : pr.roots) RunDataNode(*root);
        LeaveColumns();
        ShowBand(pr.summary);
        EndPage(true);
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
        if (deferTotals_ && usesTotalPages_) spool_ = std::make_unique<PageSpool>(report_.scratchFolder_);
        for (auto& pr : pages_)
            if (!pr->subreportOnly) RunPage(*pr);
        FireEvent(layout_.onStopReport, "Report");
        HandOverFinishedPages();
        if (spool_) PatchTotals();
    } catch (const Abort&) {
        result_.pages.clear();
    }
    result_.title = layout_.name;
    result_.author = layout_.author;
}

void BandEngine::PatchTotals() {
    totalPages_ = PageCount();
    std::string value;
    std::size_t next = 0;  // deferred texts come in page order
    spool_->ForEach([&](PreparedPage page, int index) {
        for (; next < deferred_.size() && deferred_[next].page == static_cast<std::size_t>(index); ++next) {
            DeferredText& d = deferred_[next];
            auto& band = page.bands[d.band];
            auto* text = std::get_if<TextObject>(&band.objects[d.object]);
            if (!text) continue;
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
                text->text.insert(std::min(it->first, text->text.size()), value);
            }
            evaluatingPage_ = 0;
        }
        sink_.AddPage(std::move(page));
    });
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

Report::Report() = default;
Report::~Report() = default;

void Report::LoadFromXml(std::string_view text) {
    std::vector<std::string> warnings;
    Layout loaded = ReadLayoutXml(text, warnings);
    layout_ = std::move(loaded);
    loadWarnings_ = std::move(warnings);
    errors_.clear();
    warnings_ = loadWarnings_;
}

std::string Report::SaveToXml() const { return WriteLayoutXml(layout_); }

void Report::AddDataSet(std::string userName, IDataSet& dataSet) {
    for (auto& d : dataSets_)
        if (NamesEqual(d.name, userName)) {
            d.dataSet = &dataSet;
            return;
        }
    dataSets_.push_back({std::move(userName), &dataSet});
}

void Report::ClearDataSets() { dataSets_.clear(); }

void Report::SetVariable(std::string name, Value value) {
    for (auto& v : variables_)
        if (NamesEqual(v.name, name)) {
            v.value = std::move(value);
            return;
        }
    variables_.push_back({std::move(name), std::move(value)});
}

void Report::SetGetValue(GetValueCallback callback) { getValue_ = std::move(callback); }

PreparedReport Report::Prepare() {
    PreparedReport prepared;
    CollectingPageSink collector(prepared.pages);
    PreparedSummary summary = PrepareReport(*this, collector);
    if (!errors_.empty()) prepared.pages.clear();
    prepared.title = std::move(summary.title);
    prepared.author = std::move(summary.author);
    return prepared;
}

PreparedSummary Report::PrepareInto(PageSink& sink) { return PrepareReport(*this, sink); }

std::string Report::ErrorText() const {
    std::string text;
    for (const std::string& e : errors_) text += e + "\r\n";
    return text;
}

void Report::Clear() {
    layout_ = Layout();
    loadWarnings_.clear();
    errors_.clear();
    warnings_.clear();
}

}  // namespace report
