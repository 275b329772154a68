/*
 * Turns one band of a layout into positioned page objects. Build prints each visible view into a
 * PrintedView of its own, lets grown views push others down, stretches or cuts the result to the
 * band's height, and has Assemble join everything into one list. Vertical positions count from the
 * band's top, horizontal ones already include the band's left edge. Deferred texts, breaks and
 * blocks refer to objects by index within their view until Assemble adds the view's offset, so a
 * step that inserts or drops objects must keep them in line. Events fire during printing and may
 * change a view, so its properties are read afterwards.
 */
#include "platform/report/engine/BandBuilder.h"

#include <algorithm>

#include "platform/base/Text.h"
#include "platform/report/BandLayout.h"
#include "platform/report/Barcode.h"
#include "platform/report/Chart.h"
#include "platform/report/Decorations.h"
#include "platform/report/Markup.h"
#include "platform/report/PageGeometry.h"
#include "platform/report/engine/PageObjects.h"

namespace report::engine {

// True for the kinds that print gradient pieces ahead of their main object, which StretchToBottom
// then has to lay again when that object grows.
bool BandBuilder::PrintedView::FilledByGradient() const {
    const ViewKind kind = vr->view->kind;
    return vr->view->gradientFill &&
           (kind == ViewKind::Memo || kind == ViewKind::SysMemo || kind == ViewKind::Rich || kind == ViewKind::Shape);
}

// Hands out an empty list that still has the capacity it grew to in an earlier band; Assemble
// clears the lists and puts them back.
std::vector<PageObject> BandBuilder::TakeObjects() {
    if (spareObjects_.empty()) return {};
    std::vector<PageObject> objects = std::move(spareObjects_.back());
    spareObjects_.pop_back();
    return objects;
}

// A view without a name is reported under the name of its band.
void BandBuilder::FailIn(const ViewRuntime& vr, const std::string& message) {
    const View& v = *vr.view;
    diagnostics_.Fail((v.name.empty() ? vr.band->name : v.name) + ": " + message);
}

// ---- the band ------------------------------------------------------------------

BuiltBand BandBuilder::Build(Band& band, double bandLeft) {
    // Views in their design order; growth of a view pushes down the views under it.
    const auto& views = plan_.ViewsOf(band);
    std::vector<PrintedView> placed;
    placed.reserve(views.size());
    auto print = [&](ViewRuntime& vr, double shift) {
        View& v = *vr.view;
        // Fired before `visible` is tested and before any size or text is read, so the script can
        // still show, hide or change the view for this printing.
        if (!v.onBeforePrint.empty()) host_.FireEvent(v.onBeforePrint, v.name);
        if (!v.visible) return;
        PrintedView printed;
        printed.vr = &vr;
        // The objects are printed at the shifted place already; the shift is kept as well because
        // Grow works out from the design position which views stand under which.
        printed.shift = shift;
        printed.objects = TakeObjects();
        PrintView(vr, printed, bandLeft + shift);
        placed.push_back(std::move(printed));
    };
    // Views that belong to a strip are left out here; ForEachCell gets the same function for them,
    // with a sideways shift for each printing.
    for (ViewRuntime* vr : views)
        if (vr->strip < 0) print(*vr, 0);
    host_.ForEachCell(band, print);

    double height = band.height;
    bool holdsGrown = false;
    // The order matters: views move first, the height is then taken from where they ended up, and
    // only then can views stretch to it. For a band of 40 with a text grown to 60, a stretched
    // band becomes 60, while a fixed one stays at 40 and has the text cut.
    const bool grew = Grow(placed, holdsGrown);
    const bool stretched = band.stretched || holdsGrown;
    if (stretched || grew) {
        if (stretched) height = Bottom(placed, band.height);
        StretchToBottom(placed, height);
    }
    if (grew && !stretched) CutAtBottom(placed, height);

    BuiltBand built;
    built.band.kind = band.kind;
    built.band.name = band.name;
    built.band.height = height;
    if (band.fill != kNoColor) {
        // Goes in ahead of the views so that it lies under them. It takes index 0, which is why
        // Assemble counts from the list's present size and not from zero.
        ShapeObject background;
        background.bounds = {bandLeft, 0, band.width, height};
        background.fill = band.fill;
        background.frame.width = 0;
        built.band.objects.emplace_back(background);
    }
    Assemble(placed, built);
    return built;
}

// Compares each view's printed height with its designed one and moves down what stands under a
// grown view. Returns whether any view grew; `holdsGrown` is set only for growth that a view
// announced through printedHeight, which stretches even a band of fixed height.
bool BandBuilder::Grow(std::vector<PrintedView>& placed, bool& holdsGrown) {
    bool grew = false;
    std::vector<PlacedView> geometry;
    geometry.reserve(placed.size());
    for (const PrintedView& p : placed) {
        const View& v = *p.vr->view;
        // The designed height stands in for the printed one until a better figure is found below;
        // the last value tells whether the view may be pushed down at all.
        PlacedView g{v.left + p.shift, v.top, v.width, v.height, v.height, v.shift != ShiftMode::Never};
        // A negative printedHeight means the view gave none, so the height of its main object is
        // taken, if that has bounds.
        if (p.printedHeight >= 0) g.printedHeight = p.printedHeight;
        else if (!p.objects.empty())
            if (const Rect* r = BoundsOf(p.objects[p.Main()])) g.printedHeight = r->height;
        // The margin of 0.01 keeps rounding in measured heights from counting as growth.
        if (g.printedHeight > v.height + 0.01) {
            grew = true;
            // A subreport or a cross-tab always has the room it needs.
            if (p.printedHeight >= 0) holdsGrown = true;
        }
        geometry.push_back(g);
    }
    if (!grew) return false;
    // Shifts come from the designed places and printed heights of all views together, so they are
    // worked out once, before any object moves. A view's objects then move as one.
    const std::vector<double> shifts = GrowthShifts(geometry);
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (shifts[i] > 0)
            for (PageObject& object : placed[i].objects) MoveObject(object, shifts[i]);
    return true;
}

double BandBuilder::Bottom(const std::vector<PrintedView>& placed, double height) {
    // Starting from the given height means a band can grow but does not shrink to its contents.
    double bottom = height;
    for (const PrintedView& p : placed)
        for (const PageObject& object : p.objects)
            if (const Rect* r = BoundsOf(object)) bottom = std::max(bottom, r->top + r->height);
    return bottom;
}

// Extends the main object of each MaxHeight view down to the band's bottom: in a band of 60, an
// object at top 10 with height 20 becomes 50 high. One that already reaches the bottom is left as
// it is.
void BandBuilder::StretchToBottom(std::vector<PrintedView>& placed, double height) {
    for (PrintedView& p : placed) {
        if (p.vr->view->stretch != StretchMode::MaxHeight || p.objects.empty()) continue;
        const std::size_t main = p.Main();
        Rect* r = BoundsOf(p.objects[main]);
        if (!r || height - r->top <= r->height) continue;
        r->height = height - r->top;
        if (!p.FilledByGradient()) continue;
        // The gradient under the view is laid again over its new height.
        const Rect area = *r;
        // A shape's gradient has to follow its outline and corner radius; the other kinds are
        // filled as plain rectangles.
        const auto* shape = std::get_if<ShapeObject>(&p.objects[main]);
        std::vector<PageObject> gradient;
        LayoutGradient(p.vr->view->gradient, area, shape ? shape->kind : ShapeKind::Rectangle, shape ? shape->curve : 0,
                       gradient);
        const std::size_t laid = gradient.size();
        // Only the objects from the main one on are carried over; the old gradient pieces before
        // it are dropped.
        gradient.insert(gradient.end(), std::make_move_iterator(p.objects.begin() + static_cast<std::ptrdiff_t>(main)),
                        std::make_move_iterator(p.objects.end()));
        p.objects = std::move(gradient);
        // The new gradient may have another number of pieces: with 12 before and 20 now, a text at
        // index 12 is found at 20.
        for (DeferredText& d : p.deferred) d.object = d.object - main + laid;
    }
}

// Drops or shortens what passes the bottom of a band that keeps its height. Kept objects close up
// in place, and keptAt maps each old index to its new one, so that deferred texts can follow.
void BandBuilder::CutAtBottom(std::vector<PrintedView>& placed, double height) {
    for (PrintedView& p : placed) {
        constexpr std::size_t kCut = static_cast<std::size_t>(-1);
        std::vector<std::size_t> keptAt(p.objects.size(), kCut);
        std::size_t kept = 0;
        for (std::size_t k = 0; k < p.objects.size(); ++k) {
            PageObject& object = p.objects[k];
            double top = 0, bottom = 0;
            VerticalExtent(object, top, bottom);
            // An object that begins at the bottom edge goes only if it has some height: at a
            // height of 40, a horizontal line at 40 stays and a text starting there is dropped.
            if (top > height + 0.01 || (top >= height - 0.01 && bottom > top)) continue;
            // An object across the edge ends at it: top 30 and height 20 become a height of 10 in
            // a band of 40. One without bounds is kept whole.
            if (Rect* r = BoundsOf(object); r && bottom > height) r->height = height - r->top;
            keptAt[k] = kept;
            // Skipped while nothing has been dropped yet, since the object would be moved onto
            // itself.
            if (kept != k) p.objects[kept] = std::move(object);
            ++kept;
        }
        p.objects.resize(kept);
        // A text cut away takes its page total with it.
        std::erase_if(p.deferred, [&](DeferredText& d) {
            if (d.object >= keptAt.size() || keptAt[d.object] == kCut) return true;
            d.object = keptAt[d.object];
            return false;
        });
        // Both still use the numbering from before the cut. Without them the view becomes one
        // group and yields no repeated header.
        p.breaks.clear();
        p.blocks.clear();
    }
}

// Joins the views' objects in printing order and turns every index kept per view into one for the
// whole band. It also forms the groups, half-open index ranges, and the headers to repeat, and it
// leaves the views' lists empty.
void BandBuilder::Assemble(std::vector<PrintedView>& placed, BuiltBand& built) {
    std::vector<PageObject>& objects = built.band.objects;
    std::size_t count = objects.size();
    for (const PrintedView& p : placed) count += p.objects.size();
    objects.reserve(count);
    for (PrintedView& p : placed) {
        // Both are fixed before the objects move, as p.objects is empty by the time groups are
        // made.
        const std::size_t base = objects.size(), end = base + p.objects.size();
        for (DeferredText& d : p.deferred) {
            d.object += base;
            built.deferred.push_back(std::move(d));
        }
        for (PageObject& object : p.objects) objects.push_back(std::move(object));
        p.objects.clear();
        spareObjects_.push_back(std::move(p.objects));
        if (base == end) continue;
        // Breaks at the view's start or past its end would make empty groups and are passed over.
        // With base 5, ten objects and breaks 0 and 4, the groups are 5 to 9 and 9 to 15.
        std::size_t from = base;
        for (std::size_t b : p.breaks)
            if (base + b > from && base + b < end) {
                built.groups.emplace_back(from, base + b);
                from = base + b;
            }
        built.groups.emplace_back(from, end);
        for (const CrossTabGrid::Block& block : p.blocks) {
            // Objects from block.first up to block.end form the header, those from there to
            // linesEnd the lines it heads. The top starts at the band's height so that the first
            // header object above that lowers it.
            RepeatedHeader r{base + block.end, base + block.linesEnd, {}, built.band.height, 0};
            double bottom = 0;
            for (std::size_t k = base + block.first; k < base + block.end; ++k) {
                double top = 0, objectBottom = 0;
                VerticalExtent(objects[k], top, objectBottom);
                r.top = std::min(r.top, top);
                bottom = std::max(bottom, objectBottom);
                // Copied, not moved: the header still prints at its own place in this band.
                r.header.push_back(objects[k]);
            }
            r.height = bottom - r.top;
            if (r.height > 0) built.repeats.push_back(std::move(r));
        }
    }
}

// ---- views, one function per kind ------------------------------------------------

void BandBuilder::PrintView(ViewRuntime& vr, PrintedView& out, double bandLeft) {
    const View& v = *vr.view;
    const double x = bandLeft + v.left;
    // Has to be a named local, so that it lasts until the view's kind has been printed,
    // expressions included.
    ScriptRuntime::Within within(*runtime_, v.name);
    // There is no default: a kind added to ViewKind prints nothing until it gets a case here.
    switch (v.kind) {
    case ViewKind::Line: PrintLine(v, out, x); return;
    case ViewKind::Shape: PrintShape(v, out, x); return;
    case ViewKind::Picture: PrintPicture(vr, out, x); return;
    case ViewKind::Chart: PrintChart(v, out, x); return;
    case ViewKind::Barcode: PrintBarcode(vr, out, x); return;
    case ViewKind::Subreport: PrintSubreport(v, out, x); return;
    case ViewKind::CrossTab: PrintCrossTab(v, out, x); return;
    case ViewKind::Gradient: PrintGradient(v, out, x); return;
    case ViewKind::CheckBox: PrintCheckBox(vr, out, x); return;
    case ViewKind::Memo:
    case ViewKind::SysMemo:
    case ViewKind::Rich: PrintText(vr, out, x); return;
    }
}

void BandBuilder::PrintLine(const View& v, PrintedView& out, double x) {
    LineObject line;
    line.x1 = x;
    line.y1 = v.top;
    // Unless marked diagonal, a line follows the longer side of its view: 100 by 2 prints level
    // along the top, 2 by 100 upright along the left. Zero width always makes it upright.
    bool vertical = v.width == 0 || (v.height != 0 && !v.diagonal && v.height > v.width);
    line.x2 = v.diagonal ? x + v.width : (vertical ? x : x + v.width);
    line.y2 = v.diagonal ? v.top + v.height : (vertical ? v.top + v.height : v.top);
    line.width = v.frame.width;
    line.color = v.frame.color;
    out.objects.emplace_back(line);
}

void BandBuilder::PrintShape(const View& v, PrintedView& out, double x) {
    ShapeObject shape;
    shape.bounds = {x, v.top, v.width, v.height};
    shape.kind = v.shape;
    // The format's Curve counts steps of a millimetre of corner radius;
    // without one the renderers round by a quarter of the shorter side.
    shape.curve = v.curve > 0 ? v.curve * kPixelsPerMm : 0;
    shape.fill = v.fill;
    if (v.gradientFill) {
        LayoutGradient(v.gradient, shape.bounds, shape.kind, shape.curve, out.objects);
        // The shape comes after the gradient and would cover it with a fill of its own; only its
        // frame is still wanted.
        shape.fill = kNoColor;
    }
    shape.frame = {kFrameAll, v.frame.width, v.frame.color};
    out.objects.emplace_back(shape);
}

void BandBuilder::PrintPicture(ViewRuntime& vr, PrintedView& out, double x) {
    const View& v = *vr.view;
    ImageObject image;
    image.bounds = {x, v.top, v.width, v.height};
    image.stretch = v.pictureStretched;
    image.keepAspectRatio = v.keepAspectRatio;
    image.center = v.center;
    // A bound field takes the place of the stored picture altogether: if it holds no text, nothing
    // is printed, not even the stored picture.
    if (vr.fieldExpr) {
        const Value& bytes = sources_.Read(*vr.fieldExpr, rows_);
        if (bytes.IsText() && !bytes.TextRef().empty()) {
            // Rows that repeat a picture share one string. A different picture gets a new string
            // instead of overwriting the old, which images printed earlier may still hold.
            if (!vr.lastPicture || *vr.lastPicture != bytes.TextRef())
                vr.lastPicture = std::make_shared<const std::string>(bytes.TextRef());
            image.encoded = vr.lastPicture;
        }
    } else {
        image.encoded = v.picture;
    }
    if (image.encoded) out.objects.emplace_back(std::move(image));
}

// A chart reads its whole dataset while its band prints; the drawing itself
// is Chart.cpp's.
void BandBuilder::PrintChart(const View& v, PrintedView& out, double x) {
    const Rect bounds{x, v.top, v.width, v.height};
    if (v.series.empty()) {
        // A chart stored only in the format's own binary settings: an empty
        // box where it stands, and a word about it; never a failed report.
        LayoutEmptyChart(bounds, out.objects);
        diagnostics_.Warn("Chart \"" + v.name + "\" has no data series we can read (no series item naming a dataset and its fields): printed as an empty box");
        return;
    }
    const ChartSeries& series = v.series[0];
    // A chart whose data cannot be found prints as a box, with a word why.
    IDataSet* ds = sources_.Find(series.dataSetName);
    if (!ds) {
        LayoutEmptyChart(bounds, out.objects);
        diagnostics_.Warn("Chart \"" + v.name + "\": unknown dataset \"" + series.dataSetName + "\": printed as an empty box");
        return;
    }
    const int cat = ds->FieldIndex(series.categoryField), val = ds->FieldIndex(series.valueField);
    for (const auto& [index, field] : {std::pair{cat, &series.categoryField}, std::pair{val, &series.valueField}})
        if (index < 0) {
            LayoutEmptyChart(bounds, out.objects);
            diagnostics_.Warn("Chart \"" + v.name + "\": dataset \"" + series.dataSetName + "\" has no field \"" + *field +
                              "\": printed as an empty box");
            return;
        }
    std::vector<ChartBar> bars;
    // Reads one row more than may be drawn, which is how the test below tells a dataset of exactly
    // the maximum from a larger one.
    for (ds->First(); !ds->Eof() && bars.size() <= kMaximumChartBars; ds->Next()) {
        host_.CountStep();
        bars.push_back({ds->FieldValue(cat).AsText(), ds->FieldValue(val)});
    }
    // The loop moved the dataset's cursor, and a band may be iterating the same dataset. Done
    // before the size test so that both ways out restore the row.
    host_.ReturnToIteratedRow(*ds);
    if (bars.size() > kMaximumChartBars) {
        // Bars that thin print as a grey smear: not drawn rather than drawn
        // in part, which would read as the whole data.
        LayoutEmptyChart(bounds, out.objects);
        diagnostics_.Warn("Chart \"" + v.name + "\": dataset \"" + series.dataSetName + "\" has more than " +
                          std::to_string(kMaximumChartBars) + " rows, too many bars to draw: printed as an empty box");
        return;
    }
    ChartStyle style;
    style.legend = v.chartLegend;
    style.labelRotation = v.chartLabelRotation;
    style.axisStep = v.chartAxisStep;
    LayoutChart(bars, style, bounds, measurer_, out.objects);
}

// A barcode's value is its text (or bound field); the symbol is Barcode.cpp's.
void BandBuilder::PrintBarcode(ViewRuntime& vr, PrintedView& out, double x) {
    const View& v = *vr.view;
    std::string value;
    try {
        // The bound field counts only when the view has no text. No DeferredText is passed, so a
        // page total is evaluated at once: a symbol cannot be completed later.
        if (vr.fieldExpr && v.text.empty()) value = sources_.Read(*vr.fieldExpr, rows_).AsText();
        else EvaluateText(vr, value, nullptr);
    } catch (const ScriptException& e) {
        FailIn(vr, e.what());
    }
    const Rect bounds{x, v.top, v.width, v.height};
    try {
        LayoutBarcode(v, value, bounds, out.objects);
        // A symbol at its own size taller than its view has the room it needs.
        double bottom = v.top + v.height;
        for (const PageObject& object : out.objects)
            if (const Rect* r = BoundsOf(object)) bottom = std::max(bottom, r->top + r->height);
        // Set only when needed: it makes Grow report holdsGrown, so even a band of fixed height
        // stretches instead of cutting the symbol.
        if (bottom > v.top + v.height + 0.01) out.printedHeight = bottom - v.top;
    } catch (const BarcodeException& e) {
        // A value that cannot be encoded costs only this symbol and a warning, whereas a failing
        // expression above goes to FailIn.
        LayoutEmptyBarcode(bounds, out.objects);
        diagnostics_.Warn("Barcode \"" + v.name + "\" (" + v.barType + ") cannot encode \"" + value + "\": " + e.what() +
                          "; printed as an empty box");
    }
}

// A subreport's page, printed inside the band at the view's place.
void BandBuilder::PrintSubreport(const View& v, PrintedView& out, double x) {
    PageRuntime* page = plan_.SubreportPage(v);
    if (!page) return;
    std::vector<BuiltBand> captured = host_.PrintSubreport(v, *page);
    // The page's bands were built at the page's left margin; they stand at the view's place.
    const double dx = x - host_.PageLeft();
    double y = v.top;
    // Each captured band starts below the one before, from the view's top, and brings its own
    // indexes, which are moved up by `base`.
    for (BuiltBand& c : captured) {
        const std::size_t base = out.objects.size();
        out.breaks.push_back(base);
        // Groups become breaks, so a subreport can be divided where its own bands could. Group 0
        // is left out because `base` already opens it, together with a background that is in no
        // group.
        for (std::size_t g = 1; g < c.groups.size(); ++g) out.breaks.push_back(base + c.groups[g].first);
        for (DeferredText& d : c.deferred) {
            d.object += base;
            out.deferred.push_back(std::move(d));
        }
        for (PageObject& object : c.band.objects) {
            MoveObject(object, y);
            MoveObjectRight(object, dx);
            out.objects.push_back(std::move(object));
        }
        y += c.band.height;
    }
    // Never less than the designed height, and never negative, so Grow takes this figure and not
    // that of a single object.
    out.printedHeight = std::max(v.height, y - v.top);
}

void BandBuilder::PrintCrossTab(const View& v, PrintedView& out, double x) {
    if (!v.crossTab) return;
    const CrossTabSpec& spec = *v.crossTab;
    const Rect bounds{x, v.top, v.width, v.height};
    if (spec.scriptFilled) {
        LayoutEmptyChart(bounds, out.objects);
        diagnostics_.Warn("Cross-tab \"" + v.name + "\" is filled cell by cell from the script, which reports here cannot do: printed as an empty box");
        return;
    }
    // The cross-tab names its dataset by component, while sources are looked up by user name. If
    // no reference matches, or the match has no user name, the name is used as it stands.
    std::string userName = spec.dataSetName;
    for (const DataSetRef& ref : plan_.GetLayout().dataSets)
        if (NamesEqual(ref.component, userName) && !ref.userName.empty()) userName = ref.userName;
    IDataSet* ds = sources_.Find(userName);
    if (!ds) {
        LayoutEmptyChart(bounds, out.objects);
        diagnostics_.Warn("Cross-tab \"" + v.name + "\": dataset \"" + userName + "\" is not supplied: printed as an empty box");
        return;
    }
    CrossTabMatrix matrix;
    try {
        matrix = BuildCrossTab(spec, *ds, [this] { host_.CountStep(); });
    } catch (const CrossTabException& e) {
        // Fail comes last here: the row has to be restored first, as in the successful case below.
        host_.ReturnToIteratedRow(*ds);
        diagnostics_.Fail("Cross-tab \"" + v.name + "\": " + e.what());
    }
    host_.ReturnToIteratedRow(*ds);
    // Columns use the width left on the paper right of the view.
    const Page& page = host_.CurrentPage();
    double paperWidth = page.paperWidth, paperHeight = page.paperHeight;
    // Swapped only if the paper is still stored upright: 210 by 297 becomes 297 wide, while a
    // landscape page stored as 297 by 210 is not turned again.
    if (page.landscape && paperWidth < paperHeight) std::swap(paperWidth, paperHeight);
    const double right = page.endlessWidth ? kMaximumPageSideMm : paperWidth;
    // Page sizes and margins are in millimetres, `x` is in pixels. The view's own width is the
    // least the grid gets, even if it reaches past the margin.
    const double room = std::max(v.width, (right - page.rightMargin) * kPixelsPerMm - x);
    CrossTabGrid grid = LayoutCrossTab(spec, matrix, x, v.top, room, measurer_);
    // Line starts and blocks can be taken as they are because out.objects is still empty, so the
    // grid's indexes are also the view's.
    out.breaks.assign(grid.lineStarts.begin(), grid.lineStarts.end());
    out.blocks = std::move(grid.blocks);
    for (PageObject& object : grid.objects) out.objects.push_back(std::move(object));
    out.printedHeight = std::max(v.height, grid.height);
}

void BandBuilder::PrintGradient(const View& v, PrintedView& out, double x) {
    const Rect area{x, v.top, v.width, v.height};
    LayoutGradient(v.gradient, area, ShapeKind::Rectangle, 0, out.objects);
    LayoutFrameLines(area, v.frame, out.objects);
}

void BandBuilder::PrintCheckBox(ViewRuntime& vr, PrintedView& out, double x) {
    const View& v = *vr.view;
    bool checked = v.checked;
    try {
        // An expression goes before a bound field, and either goes before the state stored in the
        // layout.
        if (vr.checkExpr) checked = ChecksBox(runtime_->Evaluate(*vr.checkExpr));
        else if (vr.fieldExpr) checked = ChecksBox(sources_.Read(*vr.fieldExpr, rows_));
    } catch (const ScriptException& e) {
        FailIn(vr, e.what());
    }
    LayoutCheckBox(v, checked, {x, v.top, v.width, v.height}, out.objects);
}

// ---- texts ---------------------------------------------------------------------------

void BandBuilder::EvaluateText(ViewRuntime& vr, std::string& out, DeferredText* deferred) {
    const View& v = *vr.view;
    // When none of these holds, a segment without its own format takes the short way below and is
    // appended directly, without a Value in between.
    bool formatted = v.displayKind != DisplayKind::Text || v.hideZeros || vr.markup;
    for (const TextSegment& s : vr.segments) {
        if (!s.expr) {
            out += s.literal;
            continue;
        }
        if (deferred && deferTotals_ && AnyExpr(*s.expr, IsTotalPages)) {
            // Keeps the offset where the total belongs: after "Page 1 of " that is 10. Later
            // segments are appended as if nothing stood there.
            deferred->parts.emplace_back(out.size(), s.expr.get());
            continue;
        }
        const bool ownFormat = s.formatKind != DisplayKind::Text;
        if (!formatted && !ownFormat) {
            runtime_->AppendEvaluated(*s.expr, out);
            continue;
        }
        Value value = runtime_->Evaluate(*s.expr);
        // Only the value is left out; literals around it still print.
        if (v.hideZeros && value.IsNumeric() && value.AsNumber() == 0) continue;
        const DisplayKind kind = ownFormat ? s.formatKind : v.displayKind;
        const std::string& format = ownFormat ? s.format : v.displayFormat;
        if (vr.markup) {
            std::string plain;
            AppendFormatted(plain, value, kind, format);
            // Formatted first, then escaped, so that characters in the data are not taken for
            // markup. The literals may contain markup and are not escaped.
            AppendEscapedMarkup(out, plain);
        } else {
            AppendFormatted(out, value, kind, format);
        }
    }
}

// One value: printed with the display format, kept typed for spreadsheets.
void BandBuilder::EvaluateValue(ViewRuntime& vr, const Expr& only, std::string& out, CellValue& cell) {
    const View& v = *vr.view;
    Value computed;
    const Value* value = &computed;
    // A field's value is used by reference to save a copy; it is finished with before anything
    // else is read.
    if (only.kind == ExprKind::Field) value = &sources_.Read(only, rows_);
    else computed = runtime_->Evaluate(only);
    if (!(v.hideZeros && value->IsNumeric() && value->AsNumber() == 0)) {
        if (vr.markup) {
            std::string plain;
            AppendFormatted(plain, *value, v.displayKind, v.displayFormat);
            AppendEscapedMarkup(out, plain);
        } else {
            AppendFormatted(out, *value, v.displayKind, v.displayFormat);
        }
    }
    // Outside the test above: a zero hidden in the text still reaches the cell.
    cell = ToCellValue(*value);
}

double BandBuilder::TextHeight(ViewRuntime& vr, const Font& font, const std::string& text) {
    const View& v = *vr.view;
    const double width = v.width - 2 * v.gapX;
    // Rows often repeat a text, so the last measurement is kept. It is stored without the view's
    // height, which is applied afresh each time and may have been changed by a script.
    if (width == vr.lastWidth && font == vr.lastFont && text == vr.lastText) return std::max(v.height, vr.lastHeight);
    double measured = measurer_.TextHeight(font, text, width, v.wordWrap, vr.markup, v.hyphenate) + 2 * v.gapY;
    vr.lastText = text;
    vr.lastWidth = width;
    vr.lastFont = font;
    vr.lastHeight = measured;
    return std::max(v.height, measured);
}

void BandBuilder::PrintText(ViewRuntime& vr, PrintedView& out, double x) {
    const View& v = *vr.view;
    TextObject text;
    DeferredText deferred;
    // One buffer serves all texts to keep its capacity, hence the clearing before each use.
    std::string& buffer = textBuffer_;
    buffer.clear();
    try {
        const Expr* only = nullptr;
        if (vr.fieldExpr && v.text.empty()) only = vr.fieldExpr.get();
        else if (vr.segments.size() == 1 && vr.segments[0].expr && !vr.usesTotalPages) only = vr.segments[0].expr.get();
        if (only) {
            EvaluateValue(vr, *only, buffer, text.value);
        } else {
            EvaluateText(vr, buffer, vr.usesTotalPages ? &deferred : nullptr);
            if (!buffer.empty()) text.value.kind = CellValue::Kind::Text;
        }
    } catch (const ScriptException& e) {
        FailIn(vr, e.what());
    }
    if (!v.onAfterData.empty()) {
        const int changesBefore = vr.textChanges;
        host_.FireEvent(v.onAfterData, v.name);
        // The script set the text, so it is evaluated anew; the recorded offsets belonged to the
        // old buffer and go with it.
        if (vr.textChanges != changesBefore) {
            buffer.clear();
            deferred.parts.clear();
            try {
                EvaluateText(vr, buffer, vr.usesTotalPages ? &deferred : nullptr);
            } catch (const ScriptException& e) {
                diagnostics_.Fail(v.name + ": " + e.what());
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
    const double height = v.stretch != StretchMode::DontStretch ? TextHeight(vr, font, buffer) : v.height;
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
    if (!deferred.parts.empty()) {
        // Taken after the gradient pieces and before the text is added, so the list's size is the
        // index the text is about to get.
        deferred.object = out.objects.size();
        deferred.markup = vr.markup;
        out.deferred.push_back(std::move(deferred));
    }
    out.objects.emplace_back(std::move(text));
}

}  // namespace report::engine
