#pragma once
// Places built bands on sheets: the cursor down the page being filled, a
// new sheet when a band does not fit (or a band cut across sheets), bands
// printed in columns, page columns, and the finished sheets handed on — to
// the sink, or to a spool until the page total is known. The page's own
// bands (headers, footers, titles, overlays) print through one callback.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/PageSpool.h"
#include "platform/report/Report.h"
#include "platform/report/engine/BandBuilder.h"
#include "platform/report/engine/Diagnostics.h"
#include "platform/report/engine/LayoutPlan.h"

namespace report::engine {

// How the paginator prints a page's own bands: as the walk prints any band.
class PageBands {
public:
    virtual ~PageBands() = default;
    // Prints `band` (null: nothing) where it cannot break; `fixedTop` ≥ 0
    // places it there, below 0 at the cursor.
    virtual void ShowPageBand(Band* band, double fixedTop) = 0;
};

class Paginator {
public:
    Paginator(PageSink& sink, const PrepareLimits& limits, Diagnostics& diagnostics, PageBands& bands)
        : sink_(sink), limits_(limits), diagnostics_(diagnostics), bands_(bands) {}
    Paginator(const Paginator&) = delete;
    Paginator& operator=(const Paginator&) = delete;

    // Sheets wait in a spool in `folder` until Finish fills in their page totals.
    void SpoolUntilFinished(const std::string& folder) { spool_ = std::make_unique<PageSpool>(folder); }
    // The layout page whose sheets come next; StartSheets begins them again
    // (a run of vertical columns prints the page's sheets once more).
    void Begin(PageRuntime& page);
    void StartSheets();
    void NewPage();
    void EndPage(bool last);
    // Page columns: whether `band` goes down the columns (the page's title,
    // summary, header and footer span the page), and the next column, or a
    // new page after the last one.
    bool InPageColumns(const Band& band, bool capturing) const;
    void NextColumnOrPage();
    // The summary spans the page under the lowest column.
    void LeaveColumns();
    // Places a built band at the cursor (or at `fixedTop`), in its band
    // columns, on a new sheet or across sheets; answers where it landed.
    // `flows`: it goes down the page columns, built `builtShift` right.
    double Place(Band& band, BuiltBand built, bool allowBreak, double fixedTop, bool flows, double builtShift);
    // Every sheet is made: they are handed on, the page totals filled in by
    // `fill` when the sheets waited in the spool.
    void Finish(const std::function<void(const DeferredText&, TextObject&)>& fill);
    void Discard() { result_.pages.clear(); }
    PreparedReport TakeResult() { return std::move(result_); }

    int PageCount() const { return handedOver_ + static_cast<int>(result_.pages.size()); }
    int PageNumber() const { return pageNumber_; }
    const Page& CurrentPage() const { return *page_->page; }
    double Left() const { return leftPx_; }
    double ColumnShift() const { return columnShiftPx_; }
    bool HasPageColumns() const { return !page_->columnLefts.empty(); }
    bool InOpenPageColumns() const { return !page_->columnLefts.empty() && !columnsClosed_; }
    bool HasDataBands() const { return dataBandsOnPage_ > 0; }
    // Bands print (not the sheet's own frame of headers and footers).
    bool PrintingBands() const { return page_ && !result_.pages.empty() && !inPageFrame_; }
    double CursorY() const { return cursorY_; }
    double FreeSpace() const { return std::max(0.0, pageLimit_ - cursorY_); }
    void SetCursorY(double y) { cursorY_ = std::clamp(y, 0.0, std::max(0.0, pageLimit_)); }
    // Inside a band that spans the page (a title's child), by `spans`.
    void Span(int spans) { spanning_ += spans; }

private:
    // A band taller than the room left: pieces on this page and the next ones.
    // Pieces that go on with a cross-tab's lines start with its column headers.
    void AddAcrossPages(const Band& band, PreparedBand prepared, std::vector<DeferredText>& deferred,
                        const std::vector<std::pair<std::size_t, std::size_t>>& groups,
                        const std::vector<RepeatedHeader>& repeats = {});
    // Moves a built band to `top` on the current page.
    void AddToPage(PreparedBand prepared, std::vector<DeferredText>& deferred, double top);
    // The pages before the one being filled are finished: they leave the engine.
    void HandOverFinishedPages();

    PageSink& sink_;
    const PrepareLimits& limits_;
    Diagnostics& diagnostics_;
    PageBands& bands_;
    // `result_` holds the page being filled; the pages before it went to
    // the sink, or to the spool while page totals are still unknown.
    PreparedReport result_;
    int handedOver_ = 0;
    std::unique_ptr<PageSpool> spool_;
    std::vector<DeferredText> deferred_;
    PageRuntime* page_ = nullptr;
    int pageNumber_ = 0;
    double cursorY_ = 0, pageLimit_ = 0, paperHeightPx_ = 0, leftPx_ = 0;
    int dataBandsOnPage_ = 0;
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
    bool firstPageOfReport_ = true;
    bool inPageFrame_ = false;
    // The last sheet of a layout page is ended once: the next layout page
    // starts a sheet of its own without ending it again with its bands.
    bool sheetEnded_ = false;
};

}  // namespace report::engine
