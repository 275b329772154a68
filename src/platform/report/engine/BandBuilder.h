#pragma once
// Builds one printed band: each view printed by the function of its kind
// into objects of its own, views that grew pushing down the views under
// them, the band stretched to what it holds or cut at its bottom, then the
// views' objects laid out in order with the places where a page may break
// between them.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/CrossTab.h"
#include "platform/report/Layout.h"
#include "platform/report/Script.h"
#include "platform/report/TextMeasure.h"
#include "platform/report/engine/DataSources.h"
#include "platform/report/engine/Diagnostics.h"
#include "platform/report/engine/LayoutPlan.h"
#include "platform/report/engine/RowMemory.h"

namespace report::engine {

// A text whose [TOTALPAGES#] parts are filled in once the page count is known.
struct DeferredText {
    std::size_t page = 0, band = 0, object = 0;
    int pageNumber = 0;
    bool markup = false;
    std::vector<std::pair<std::size_t, const Expr*>> parts;   // insert offset, expression
};

// The column headers of a cross-tab block (copies, from the band's top) and
// the objects of its lines: a page that goes on with those lines starts with
// the headers again.
struct RepeatedHeader {
    std::size_t linesFirst = 0, linesEnd = 0;
    std::vector<PageObject> header;
    double top = 0, height = 0;
};

// A built band, its objects from its top: the deferred texts among them,
// the objects of each printed view (a page may break between two ranges)
// and the headers its pieces on further pages repeat.
struct BuiltBand {
    PreparedBand band;
    std::vector<DeferredText> deferred;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::vector<RepeatedHeader> repeats;
};

// What building a band asks of the walk.
class BandBuilderHost {
public:
    virtual ~BandBuilderHost() = default;
    virtual void FireEvent(const std::string& handler, const std::string& sender) = 0;
    // One more row read or band built, against the preparation's limit.
    virtual void CountStep() = 0;
    // A band going through `ds` goes on from its own row after a view read it all.
    virtual void ReturnToIteratedRow(IDataSet& ds) = 0;
    // The bands of a subreport's page, built at the page's left margin.
    virtual std::vector<BuiltBand> PrintSubreport(const View& view, PageRuntime& page) = 0;
    // The left margin and the layout page of the sheet being filled.
    virtual double PageLeft() const = 0;
    virtual const Page& CurrentPage() const = 0;
    // Calls `print` for each cell of a vertical band in `band`, with how far
    // right of its design place the cell prints.
    virtual void ForEachCell(Band& band, const std::function<void(ViewRuntime&, double)>& print) = 0;
};

class BandBuilder {
public:
    BandBuilder(LayoutPlan& plan, const DataSources& sources, const RowMemory& rows, Diagnostics& diagnostics,
                BandBuilderHost& host, bool deferTotals)
        : plan_(plan), sources_(sources), rows_(rows), diagnostics_(diagnostics), host_(host), deferTotals_(deferTotals) {}
    BandBuilder(const BandBuilder&) = delete;
    BandBuilder& operator=(const BandBuilder&) = delete;

    void Attach(ScriptRuntime& runtime) { runtime_ = &runtime; }
    // The band's objects from its top down, its height settled; `bandLeft`
    // is where its left edge stands on the paper.
    BuiltBand Build(Band& band, double bandLeft);

private:
    // One view as printed: its own objects until the band is final.
    struct PrintedView {
        ViewRuntime* vr = nullptr;
        double shift = 0;                          // a vertical band's cell: how far right of its design place
        std::vector<PageObject> objects;
        std::vector<DeferredText> deferred;        // `object` counts in `objects`
        double printedHeight = -1;                 // when the view says how tall it printed
        std::vector<std::size_t> breaks;           // objects where a page may break inside it
        std::vector<CrossTabGrid::Block> blocks;   // a cross-tab's headers and lines
        // The object whose size is the view's: the first, or the last where
        // a gradient lies under a text or a shape.
        std::size_t Main() const { return FilledByGradient() ? objects.size() - 1 : 0; }
        bool FilledByGradient() const;
    };

    void PrintView(ViewRuntime& vr, PrintedView& out, double x);
    void PrintLine(const View& v, PrintedView& out, double x);
    void PrintShape(const View& v, PrintedView& out, double x);
    void PrintPicture(ViewRuntime& vr, PrintedView& out, double x);
    void PrintChart(const View& v, PrintedView& out, double x);
    void PrintBarcode(ViewRuntime& vr, PrintedView& out, double x);
    void PrintSubreport(const View& v, PrintedView& out, double x);
    void PrintCrossTab(const View& v, PrintedView& out, double x);
    void PrintGradient(const View& v, PrintedView& out, double x);
    void PrintCheckBox(ViewRuntime& vr, PrintedView& out, double x);
    void PrintText(ViewRuntime& vr, PrintedView& out, double x);
    // The text's value; the text for a single value is typed in `cell`.
    void EvaluateText(ViewRuntime& vr, std::string& out, DeferredText* deferred);
    void EvaluateValue(ViewRuntime& vr, const Expr& only, std::string& out, CellValue& cell);
    double TextHeight(ViewRuntime& vr, const Font& font, const std::string& text);

    // Moves down the views under those that grew; true when any grew.
    bool Grow(std::vector<PrintedView>& placed, bool& holdsGrown);
    double Bottom(const std::vector<PrintedView>& placed, double height);
    // Views that stretch to the band's bottom; a gradient under one is laid again.
    void StretchToBottom(std::vector<PrintedView>& placed, double height);
    // What grew past the bottom of a band that keeps its height is cut there.
    void CutAtBottom(std::vector<PrintedView>& placed, double height);
    void Assemble(std::vector<PrintedView>& placed, BuiltBand& built);

    std::vector<PageObject> TakeObjects();
    [[noreturn]] void FailIn(const ViewRuntime& vr, const std::string& message);

    LayoutPlan& plan_;
    const DataSources& sources_;
    const RowMemory& rows_;
    Diagnostics& diagnostics_;
    BandBuilderHost& host_;
    bool deferTotals_;
    ScriptRuntime* runtime_ = nullptr;
    TextMeasurer measurer_;
    std::string textBuffer_;
    // Object lists of views of earlier bands, kept for their room.
    std::vector<std::vector<PageObject>> spareObjects_;
};

}  // namespace report::engine
