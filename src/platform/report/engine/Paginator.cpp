/*
 * Stacks built bands on sheets from the top margin down and opens a new page column or page when
 * one does not fit. Begin picks the layout page, StartSheets opens its first sheet, Place adds the
 * bands and Finish passes on what is left. cursorY_ is where the next flowing band goes and
 * pageLimit_ is how far down it may reach. While inPageFrame_ is set, placed bands leave the row
 * of band columns and the break counters alone. The newest page in result_ takes the bands;
 * earlier ones have moved on to the spool or the sink.
 */
#include "platform/report/engine/Paginator.h"

#include <algorithm>

#include "platform/report/BandLayout.h"
#include "platform/report/PageGeometry.h"
#include "platform/report/engine/PageObjects.h"

namespace report::engine {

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
    // Each side is drawn only if its bit is set in the frame type, so a frame may have fewer than
    // four lines.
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

// A negative fixedTop places the band at the cursor; any other value is used as the top, without
// moving the cursor. The result is the top used, for a split band that of its first piece.
// builtShift is the page column offset the objects already carry.
double Paginator::Place(Band& band, BuiltBand built, bool allowBreak, double fixedTop, bool flows, double builtShift) {
    PreparedBand& prepared = built.band;
    const double height = prepared.height;
    const bool inColumns = band.columns > 1 && fixedTop < 0 && !inPageFrame_;
    int column = inColumns && columnBand_ == &band ? nextColumn_ : 0;
    // Falling back to column 0 sends the cell through the cursor branch below, which can break the
    // page.
    if (column > 0 && columnRowTop_ + height > pageLimit_ + 0.01) column = 0;  // a new row, on the next page
    // Another band ends the row of cells, but a header or footer printed as page frame does not.
    if (!inPageFrame_ && columnBand_ != &band) columnBand_ = nullptr;
    double top = fixedTop;
    if (column > 0) {
        // Beside the row's earlier cells, left to right.
        const double step = band.columnWidth > 0 ? band.columnWidth + band.columnGap : band.width / band.columns;
        for (PageObject& object : prepared.objects) MoveObjectRight(object, step * column);
        top = columnRowTop_;
        // The row is as high as its highest cell: cells of 20 and 35 in a row at 100 leave the
        // cursor at 135.
        columnRowHeight_ = std::max(columnRowHeight_, height);
        cursorY_ = columnRowTop_ + columnRowHeight_;
        AddToPage(std::move(prepared), built.deferred, top);
    } else if (top < 0) {
        // A break helps only if a band already stands in this column or page; without that test a
        // band higher than the page would leave an empty one behind. The 0.01 absorbs rounding.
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
        // The title may be split even when the caller allows no break.
        const bool breakable = allowBreak || &band == page_->title;
        if (breakable && !inColumns && top + height > pageLimit_ + 0.01) {
            AddAcrossPages(band, std::move(prepared), built.deferred, built.groups, built.repeats);
        } else {
            cursorY_ += height;
            AddToPage(std::move(prepared), built.deferred, top);
        }
    } else {
        AddToPage(std::move(prepared), built.deferred, top);
    }
    if (inColumns) {
        // Recorded after any page break, because NewPage and NextColumnOrPage clear columnBand_.
        if (column == 0) {
            columnBand_ = &band;
            columnRowTop_ = top;
            columnRowHeight_ = height;
        }
        // With three columns this runs 1, 2, 0; the 0 makes the next cell start a new row at the
        // cursor.
        nextColumn_ = (column + 1) % band.columns;
    }
    if (!inPageFrame_) {
        ++dataBandsOnPage_;
        ++bandsInColumn_;
    }
    return top;
}

// End the open sheet before switching: EndPage takes its footer, overlay and margins from page_,
// so the old sheet would get those of the new page.
void Paginator::Begin(PageRuntime& page) { page_ = &page; }

// The title prints again and page columns open again for each layout page started here; the page
// number runs on.
void Paginator::StartSheets() {
    firstPageOfReport_ = true;
    columnsClosed_ = false;
    NewPage();
}

// Without a spool the pages have already gone to the sink and fill is not called. With one, each
// page is read back, its deferred texts are filled in, and then it goes to the sink.
void Paginator::Finish(const std::function<void(const DeferredText&, TextObject&)>& fill) {
    HandOverFinishedPages();
    if (!spool_) return;
    std::size_t next = 0;  // deferred texts come in page order
    spool_->ForEach([&](PreparedPage page, int index) {
        for (; next < deferred_.size() && deferred_[next].page == static_cast<std::size_t>(index); ++next) {
            const DeferredText& d = deferred_[next];
            auto& band = page.bands[d.band];
            if (auto* text = std::get_if<TextObject>(&band.objects[d.object])) fill(d, *text);
        }
        sink_.AddPage(std::move(page));
    });
}

// Turns positions within the band into positions on the page, for the objects and for the deferred
// texts' addresses.
void Paginator::AddToPage(PreparedBand prepared, std::vector<DeferredText>& deferred, double top) {
    prepared.top = top;
    for (PageObject& object : prepared.objects) MoveObject(object, top);
    PreparedPage& page = result_.pages.back();
    for (DeferredText& d : deferred) {
        d.page = static_cast<std::size_t>(PageCount() - 1);
        // Taken before the band is added, so the size is the index it will get.
        d.band = page.bands.size();
        d.pageNumber = pageNumber_;
        deferred_.push_back(std::move(d));
    }
    page.bands.push_back(std::move(prepared));
}

// Cuts a band into pieces between views and places each at the cursor, moving on a column or page
// in between. Each entry of groups is one view's range of object indexes, the end not included.
// The objects are copied into the pieces, so prepared stays whole for the later ones.
void Paginator::AddAcrossPages(const Band& band, PreparedBand prepared, std::vector<DeferredText>& deferred,
                                const std::vector<std::pair<std::size_t, std::size_t>>& groups,
                                const std::vector<RepeatedHeader>& repeats) {
    // Each view's objects move together: a chart or a stretched text is never cut.
    std::vector<ObjectSpan> spans;
    spans.reserve(groups.size());
    for (const auto& [first, end] : groups) {
        // Starts inside out, so that the first object measured sets both ends.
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
    const bool flows = InPageColumns(band, false);   // a band inside a subreport is never placed here
    const double builtShift = columnShiftPx_;   // the column the band was placed in
    double start = 0;
    while (true) {
        const double room = pageLimit_ - cursorY_;
        // The piece goes on with a cross-tab's lines: their headers come first.
        const RepeatedHeader* repeat = nullptr;
        if (start > 0) {
            std::size_t first = groups.size();
            // Finds the topmost view still to print; the header repeats if that view lies among
            // its lines and the header takes less than half the room. With 400 left, a header of
            // 150 repeats and one of 250 does not.
            for (std::size_t g = 0; g < groups.size(); ++g)
                if (spans[g].top >= start - 0.01 && (first == groups.size() || spans[g].top < spans[first].top)) first = g;
            if (first < groups.size())
                for (const RepeatedHeader& r : repeats)
                    if (groups[first].first >= r.linesFirst && groups[first].first < r.linesEnd && r.height < room / 2) repeat = &r;
        }
        const double lift = repeat ? repeat->height : 0;
        // For a height of 1000, start 600, room 500 and lift 40, the remaining 400 fits in 460, so
        // this piece is the last and 440 high.
        const double end = prepared.height - start <= room - lift + 0.01 ? prepared.height : NextBandBreak(spans, start, room - lift);
        PreparedBand piece;
        piece.kind = prepared.kind;
        piece.name = prepared.name;
        piece.height = end - start + lift;
        std::vector<DeferredText> pieceDeferred;
        if (background) {
            // A filled band must have its background shape as first object, or std::get throws.
            // Each piece gets its own copy, cut to its height.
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
            // A view belongs to the piece its top falls in, and the last piece takes all that
            // remain.
            if (spans[g].top < start - 0.01 || (!last && spans[g].top >= end - 0.01)) continue;
            for (std::size_t k = groups[g].first; k < groups[g].second; ++k) {
                for (DeferredText& d : deferred)
                    if (d.object == k) {
                        DeferredText moved = d;
                        // The fill and repeated header shift the indexes, so the text is addressed
                        // anew within its piece.
                        moved.object = piece.objects.size();
                        pieceDeferred.push_back(std::move(moved));
                    }
                piece.objects.push_back(prepared.objects[k]);
                // With start 600 and lift 40, a view at 650 lands at 90.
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

// Closes the open sheet, passes it on and sets up the next, with its page frame, down to the
// column header. EndPage comes before the hand-over because it still adds bands to the page.
void Paginator::NewPage() {
    columnBand_ = nullptr;
    if (page_ && !result_.pages.empty() && !sheetEnded_) EndPage(false);
    HandOverFinishedPages();
    if (PageCount() >= limits_.maxPages)
        diagnostics_.Fail("The report has more than " + std::to_string(limits_.maxPages) + " pages" +
             (limits_.maxPagesName ? std::string(", the limit set by ") + limits_.maxPagesName : ""));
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
    // Only the local sizes are swapped: a landscape 210 by 297 is laid out 297 wide, while one
    // already wider than high stays as it is.
    if (layoutPage.landscape && paperWidth < paperHeight) std::swap(paperWidth, paperHeight);
    // An endless page grows up to the longest side readers take; it gets
    // its height when it ends.
    paperHeightPx_ = layoutPage.endlessHeight ? kMaximumPageSidePx : paperHeight * kPixelsPerMm;
    // The frame has to be the first band, since EndPage replaces the front one on endless pages.
    if (layoutPage.frame.typ != 0) page.bands.push_back(PageFrameBand(layoutPage, paperWidth * kPixelsPerMm, paperHeightPx_));
    result_.pages.push_back(std::move(page));
    sheetEnded_ = false;
    ++pageNumber_;
    leftPx_ = layoutPage.leftMargin * kPixelsPerMm;
    cursorY_ = layoutPage.topMargin * kPixelsPerMm;
    pageLimit_ = paperHeightPx_ - layoutPage.bottomMargin * kPixelsPerMm;
    // Footer heights are set aside from the start: a sheet of 1000 with a bottom margin of 40 and
    // footers of 30 and 20 takes bands down to 910.
    if (page_->pageFooter && page_->pageFooter->visible) pageLimit_ -= page_->pageFooter->height;
    if (page_->columnFooter && page_->columnFooter->visible) pageLimit_ -= page_->columnFooter->height;
    dataBandsOnPage_ = 0;
    bandsInColumn_ = 0;
    pageColumn_ = 0;
    columnShiftPx_ = page_->columnLefts.empty() ? 0 : page_->columnLefts.front();
    columnsBottom_ = 0;
    inPageFrame_ = true;
    if (page_->viewsUnder) bands_.ShowPageBand(page_->viewsUnder, cursorY_);
    const bool firstPage = firstPageOfReport_;
    // Cleared before the title prints, so that a NewPage caused by the title does not print it
    // again.
    firstPageOfReport_ = false;
    // A title taller than the page (a long cross-tab or subreport in it)
    // goes on over the next pages, which print their own page frame.
    const int pageBefore = pageNumber_;
    if (firstPage && layoutPage.titleBeforeHeader) bands_.ShowPageBand(page_->title, -1);
    // The inner NewPage has already printed the headers and set the cursor; going on would print
    // them twice.
    if (pageNumber_ != pageBefore) return;
    if (page_->pageHeader && (pageNumber_ > 1 || page_->pageHeader->printOnFirstPage)) bands_.ShowPageBand(page_->pageHeader, -1);
    if (firstPage && !layoutPage.titleBeforeHeader) bands_.ShowPageBand(page_->title, -1);
    if (pageNumber_ != pageBefore) return;
    // Taken above the column header, because each further column starts here and prints its own.
    columnsTop_ = cursorY_;
    if (!columnsClosed_) bands_.ShowPageBand(page_->columnHeader, -1);
    inPageFrame_ = false;
}

bool Paginator::InPageColumns(const Band& band, bool capturing) const {
    if (page_->columnLefts.empty() || capturing || spanning_ > 0 || columnsClosed_) return false;
    switch (band.kind) {
    case BandKind::ReportTitle:
    case BandKind::ReportSummary:
    case BandKind::PageHeader:
    case BandKind::PageFooter:
    case BandKind::Overlay: return false;
    default: return true;
    }
}

void Paginator::NextColumnOrPage() {
    // Also true when the page has no columns, so callers need not check for that.
    if (pageColumn_ + 1 >= page_->columnLefts.size()) {
        NewPage();
        return;
    }
    const bool inFrame = inPageFrame_;
    inPageFrame_ = true;
    // The footer goes out before the shift changes and the header after it, so each lands in its
    // own column.
    bands_.ShowPageBand(page_->columnFooter, -1);
    // Remembers the lowest column end: after columns ending at 700 and 500, LeaveColumns goes on
    // at 700.
    columnsBottom_ = std::max(columnsBottom_, cursorY_);
    columnShiftPx_ = page_->columnLefts[++pageColumn_];
    cursorY_ = columnsTop_;
    columnBand_ = nullptr;
    bands_.ShowPageBand(page_->columnHeader, -1);
    inPageFrame_ = inFrame;
    bandsInColumn_ = 0;
}

// Returns to full width below the longest column. Later sheets print no column header or footer
// until StartSheets opens the columns again; a second call does nothing.
void Paginator::LeaveColumns() {
    if (page_->columnLefts.empty() || columnsClosed_) return;
    inPageFrame_ = true;
    bands_.ShowPageBand(page_->columnFooter, -1);
    inPageFrame_ = false;
    cursorY_ = std::max(cursorY_, columnsBottom_);
    columnsClosed_ = true;
    columnBand_ = nullptr;
}

// Pages leave in the order they were made, and references into result_.pages end here. handedOver_
// keeps count of those gone.
void Paginator::HandOverFinishedPages() {
    PageSink& next = spool_ ? static_cast<PageSink&>(*spool_) : sink_;
    for (PreparedPage& page : result_.pages) {
        next.AddPage(std::move(page));
        ++handedOver_;
    }
    result_.pages.clear();
}

// Prints what closes a sheet and marks it ended, so NewPage will not close it twice. `last` lets
// the footer be left out on the last page.
void Paginator::EndPage(bool last) {
    inPageFrame_ = true;
    if (!columnsClosed_) bands_.ShowPageBand(page_->columnFooter, -1);
    const Page& layoutPage = *page_->page;
    Band* footer = page_->pageFooter;
    if (footer && footer->visible && (pageNumber_ > 1 || footer->printOnFirstPage) && (!last || footer->printOnLastPage)) {
        // An endless page ends with its footer, right under what it holds.
        const double top = layoutPage.endlessHeight ? cursorY_ : paperHeightPx_ - layoutPage.bottomMargin * kPixelsPerMm - footer->height;
        bands_.ShowPageBand(footer, top);
    }
    if (page_->overlay) bands_.ShowPageBand(page_->overlay, layoutPage.topMargin * kPixelsPerMm);
    if (page_->viewsOver) bands_.ShowPageBand(page_->viewsOver, layoutPage.topMargin * kPixelsPerMm);
    inPageFrame_ = false;
    sheetEnded_ = true;
    if (layoutPage.endlessHeight || layoutPage.endlessWidth) {
        PreparedPage& page = result_.pages.back();
        const std::size_t frameBands = layoutPage.frame.typ != 0 ? 1 : 0;
        FitEndlessPage(layoutPage, page, frameBands);
        // The first frame was drawn for the largest height, so it is drawn again once the page has
        // its fitted size.
        if (frameBands) page.bands.front() = PageFrameBand(layoutPage, page.paperWidthMm * kPixelsPerMm, page.paperHeightMm * kPixelsPerMm);
    }
}

}  // namespace report::engine
