#pragma once
// The layout bound for one preparation, built once before the walk: each
// page's bands sorted into titles, headers, data bands with their groups,
// details and footers; each view with its parsed text and bound field; the
// look-ups by name the script uses; which page each subreport prints; the
// strips of vertical bands and the views that print in them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/report/Layout.h"
#include "platform/report/Script.h"
#include "platform/report/VerticalBands.h"
#include "platform/report/engine/Aggregates.h"
#include "platform/report/engine/DataSources.h"
#include "platform/report/engine/Diagnostics.h"
#include "platform/report/engine/RowMemory.h"

namespace report::engine {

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

// [TOTALPAGES#]: known only once every page is made.
inline bool IsTotalPages(const Expr& e) { return e.kind == ExprKind::TotalPages; }

class LayoutPlan {
public:
    // `layout` is the preparation's working copy: the plan points into it.
    LayoutPlan(Layout& layout, DataSources& sources, const RowMemory& rows, Aggregates& aggregates, Diagnostics& diagnostics)
        : layout_(layout), sources_(sources), rows_(rows), aggregates_(aggregates), diagnostics_(diagnostics) {}
    LayoutPlan(const LayoutPlan&) = delete;
    LayoutPlan& operator=(const LayoutPlan&) = delete;

    // Binds the whole layout; problems go to the error list. Aggregates an
    // event handler of `script` calls count as in a text of its object's band.
    void Build(const Script* script = nullptr);
    // Warns about each event a band or view names that `exists` denies.
    void CheckEvents(const std::function<bool(const std::string&)>& exists);

    Layout& GetLayout() { return layout_; }
    const std::vector<std::unique_ptr<PageRuntime>>& Pages() const { return pages_; }
    const std::unordered_map<std::string, Band*>& BandsByName() const { return bandsByName_; }
    // Look-ups by name, case-insensitive; null when there is none.
    Band* FindBand(std::string_view name) const;
    ViewRuntime* FindView(std::string_view name) const;
    bool IsPage(std::string_view name) const;
    // The views of a band in their design order.
    const std::vector<ViewRuntime*>& ViewsOf(const Band& band) { return bandViews_[&band]; }
    // The page a subreport view prints (null: none).
    PageRuntime* SubreportPage(const View& view) const;
    // The page whose vertical bands cross `band` (null: none).
    PageRuntime* PageOfCells(const Band& band) const;

    // A view's text changed (set by the script): read it again.
    void ParseText(ViewRuntime& vr);
    // [TOTALPAGES#] printed somewhere, and whether every such text can be
    // filled in after the pages are made (no row-dependent or growing one).
    bool UsesTotalPages() const { return usesTotalPages_; }
    bool CanDeferTotals() const { return canDefer_; }

private:
    void CheckFields(const Expr& expr, const std::string& where);
    void SetupView(View& view, Band& band);
    void BuildPage(Page& page);
    Band* PageViewBand(Page& page, std::size_t from, std::size_t to);
    void SetupVerticalBands(PageRuntime& pr);
    bool SetupSubreports();
    void SettleAggregateBands();
    void CollectScriptAggregates(const Script& script);

    Layout& layout_;
    DataSources& sources_;
    const RowMemory& rows_;
    Aggregates& aggregates_;
    Diagnostics& diagnostics_;
    std::vector<std::unique_ptr<PageRuntime>> pages_;
    // Bands of our own that carry the views placed on pages outside any band.
    std::vector<std::unique_ptr<Band>> pageViewBands_;
    std::unordered_map<const View*, std::unique_ptr<ViewRuntime>> views_;
    std::unordered_map<std::string, Band*> bandsByName_;
    std::unordered_map<std::string, ViewRuntime*> viewsByName_;
    std::unordered_map<const Band*, std::vector<ViewRuntime*>> bandViews_;
    std::unordered_map<const View*, PageRuntime*> subreportPages_;
    std::unordered_map<const Band*, PageRuntime*> pageOfBand_;   // bands holding cells of vertical bands
    bool usesTotalPages_ = false;
    bool canDefer_ = true;
};

}  // namespace report::engine
