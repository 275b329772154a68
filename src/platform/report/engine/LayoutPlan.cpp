/*
 * Turns a layout into the structures the printing walks: a runtime for each view, a tree of data
 * bands with their headers, footers and groups for each page, and the links from subreports to
 * pages. Build drives it in a fixed order, since views need the band names, pages need the views,
 * and aggregates can be settled only when the trees stand. Problems are listed in the diagnostics
 * and the work goes on, so one pass can report several. The runtimes and nodes hold plain pointers
 * into the layout, whose pages, bands and views must therefore stay where they are.
 */
#include "platform/report/engine/LayoutPlan.h"

#include <algorithm>

#include "platform/base/Text.h"
#include "platform/report/Markup.h"
#include "platform/report/PageGeometry.h"

namespace report::engine {

namespace {

using corvexa::Lower;

// Kinds whose value may depend on the row or on the moment of printing. ParseText uses this to
// decide whether an expression with the page total can wait until the end.
bool IsRowDependent(const Expr& e) {
    return e.kind == ExprKind::Field || e.kind == ExprKind::Name || e.kind == ExprKind::Call || e.kind == ExprKind::Aggregate ||
           e.kind == ExprKind::LineNumber || e.kind == ExprKind::Member;
}

// A rich text as a memo template: each run's markup around its escaped
// literals and its [expressions], paragraphs as line breaks.
std::vector<TextSegment> RichTemplate(const RichText& rich) {
    std::vector<TextSegment> out;
    // Joins neighbouring literals into one segment, so a run's markup and its text do not become
    // separate pieces. A run "A [X] B" gives three segments: opening markup with "A ", then X,
    // then " B" with the closing markup.
    auto literal = [&out](std::string_view text) {
        if (text.empty()) return;
        if (!out.empty() && !out.back().expr) out.back().literal += text;
        else out.push_back({std::string(text), nullptr, DisplayKind::Text, {}});
    };
    for (std::size_t p = 0; p < rich.paragraphs.size(); ++p) {
        // The break goes before each paragraph but the first, so an empty paragraph still keeps
        // its line.
        if (p > 0) literal("\n");
        for (const RichRun& run : rich.paragraphs[p].runs) {
            literal(RunMarkupOpen(run));
            for (TextSegment& s : ParseTemplate(run.text)) {
                if (s.expr) {
                    out.push_back(std::move(s));
                    continue;
                }
                // Literal text is escaped because the result is read as markup; without this,
                // characters typed in the rich text could be taken for tags.
                std::string escaped;
                AppendEscapedMarkup(escaped, s.literal);
                literal(escaped);
            }
            literal(RunMarkupClose(run));
        }
    }
    return out;
}

}  // namespace

namespace {

// Every expression of a statement and of the statements inside it.
void ForEachExpr(const Stmt& s, const std::function<void(const Expr&)>& visit) {
    // The visitor gets whole expressions and not their arguments; looking inside them is its own
    // task. Unused slots of a statement are null.
    for (const Expr* e : {s.targetExpr.get(), s.expr.get(), s.expr2.get()})
        if (e) visit(*e);
    for (const auto& inner : s.body) ForEachExpr(*inner, visit);
    for (const auto& inner : s.elseBody) ForEachExpr(*inner, visit);
    for (const auto& branch : s.branches) {
        for (const auto& label : branch.labels) visit(*label);
        // A case branch may have labels and no statement.
        if (branch.statement) ForEachExpr(*branch.statement, visit);
    }
}

}  // namespace

// SUM(...) in an event handler gives what the same call gives in a text of
// the band whose event (or whose view's) runs it: the same slot, counting and
// starting again alike. A handler shared by several objects counts for the
// first of them.
void LayoutPlan::CollectScriptAggregates(const Script& script) {
    std::unordered_map<const Routine*, bool> seen;
    auto collect = [&](const std::string& handler, const std::string& owner, Band& band) {
        const Routine* routine = handler.empty() ? nullptr : script.FindRoutine(handler);
        // Keyed by the routine found, not by the event, so a handler shared by two bands is
        // collected once and its calls are not counted twice.
        if (!routine || !seen.emplace(routine, true).second) return;
        const std::string where = owner + "." + handler;
        for (const auto& statement : routine->body)
            ForEachExpr(*statement, [&](const Expr& e) { aggregates_.Collect(e, band, where, bandsByName_); });
    };
    for (Page& p : layout_.pages)
        for (Band& b : p.bands) {
            // A band's own events come before those of its views, which decides who is first when
            // they share a handler.
            for (const std::string* handler : {&b.onBeforePrint, &b.onAfterCalcHeight, &b.onAfterPrint})
                collect(*handler, b.name, b);
            for (View& v : b.views)
                for (const std::string* handler : {&v.onBeforePrint, &v.onAfterData, &v.onAfterPrint})
                    collect(*handler, v.name, b);
        }
}

// Names go in lower case, so lookups ignore case, and of two bands with one name the later is
// found. The map must be full before SetupView runs, because collecting aggregates resolves band
// names through it.
void LayoutPlan::Build(const Script* script) {
    for (Page& p : layout_.pages)
        for (Band& b : p.bands)
            if (!b.name.empty()) bandsByName_[Lower(b.name)] = &b;
    for (Page& p : layout_.pages)
        for (Band& b : p.bands)
            for (View& v : b.views) SetupView(v, b);
    // Pages come after the views because vertical bands look up the view runtimes of the bands
    // they cross.
    for (Page& p : layout_.pages) BuildPage(p);
    SetupSubreports();
    if (script) CollectScriptAggregates(*script);
    // Needs the nodes of the pages and the aggregates of texts and scripts alike, so it stays
    // after both.
    SettleAggregateBands();
    for (Page& p : layout_.pages)
        for (Band& b : p.bands)
            if (!b.child.empty() && !bandsByName_.count(Lower(b.child)))
                diagnostics_.Error(b.name + ": child band \"" + b.child + "\" does not exist");
    // This is a plain search of the source, so even a mention in a comment counts. A script may
    // use the total while it runs, when a text filled in later would be no help; deferring is
    // therefore turned off for the whole report.
    if (layout_.scriptText.find("TOTALPAGES") != std::string::npos ||
        Lower(layout_.scriptText).find("totalpages") != std::string::npos) {
        usesTotalPages_ = true;
        canDefer_ = false;
    }
}

// A handler that does not exist is only warned about, so the report still prints. Events left
// empty are passed over.
void LayoutPlan::CheckEvents(const std::function<bool(const std::string&)>& exists) {
    auto check = [&](const std::string& handler, const std::string& owner) {
        if (!handler.empty() && !exists(handler))
            diagnostics_.Warn(owner + ": event handler \"" + handler + "\" is not in the script; the event is skipped");
    };
    auto checkView = [&](const View& v) {
        check(v.onBeforePrint, v.name);
        check(v.onAfterData, v.name);
        check(v.onAfterPrint, v.name);
    };
    check(layout_.onStartReport, "Report");
    check(layout_.onStopReport, "Report");
    for (Page& p : layout_.pages)
        for (Band& b : p.bands) {
            check(b.onBeforePrint, b.name);
            check(b.onAfterCalcHeight, b.name);
            check(b.onAfterPrint, b.name);
            for (View& v : b.views) checkView(v);
        }
    // These bands are made by PageViewBand, which gives them no events, so only their views are
    // checked.
    for (const auto& b : pageViewBands_)
        for (View& v : b->views) checkView(v);
}

Band* LayoutPlan::FindBand(std::string_view name) const {
    auto it = bandsByName_.find(Lower(name));
    return it == bandsByName_.end() ? nullptr : it->second;
}

ViewRuntime* LayoutPlan::FindView(std::string_view name) const {
    auto it = viewsByName_.find(Lower(name));
    return it == viewsByName_.end() ? nullptr : it->second;
}

bool LayoutPlan::IsPage(std::string_view name) const {
    for (const Page& p : layout_.pages)
        if (NamesEqual(p.name, name)) return true;
    return false;
}

// Null for a view that is not a subreport or whose page was not found by SetupSubreports.
PageRuntime* LayoutPlan::SubreportPage(const View& view) const {
    auto it = subreportPages_.find(&view);
    return it == subreportPages_.end() ? nullptr : it->second;
}

// Null unless at least one view of the band lies in a vertical strip.
PageRuntime* LayoutPlan::PageOfCells(const Band& band) const {
    auto it = pageOfBand_.find(&band);
    return it == pageOfBand_.end() ? nullptr : it->second;
}

// Reads each field once, so that a wrong dataset or field name is reported before printing starts;
// the read also binds the expression. Fields of datasets noted as missing pass, since they read as
// Null. Arguments are checked too, down to the innermost.
void LayoutPlan::CheckFields(const Expr& expr, const std::string& where) {
    if (expr.kind == ExprKind::Field) {
        try {
            sources_.Read(expr, rows_);
        } catch (const ScriptException& e) {
            diagnostics_.Error(where + ": " + e.what());
        }
    }
    for (const auto& a : expr.args)
        if (a) CheckFields(*a, where);
}

void LayoutPlan::ParseText(ViewRuntime& vr) {
    View& v = *vr.view;
    vr.markup = v.allowHtml || v.kind == ViewKind::Rich;
    const bool rich = v.kind == ViewKind::Rich;
    vr.segments = rich ? RichTemplate(v.rich) : ParseTemplate(v.text);
    // The view's flags start over, so a runtime can be parsed again with another text. The plan's
    // own usesTotalPages_ and canDefer_ are only ever switched one way here.
    vr.hasExpressions = false;
    vr.usesTotalPages = false;
    for (TextSegment& s : vr.segments) {
        if (s.expr) {
            vr.hasExpressions = true;
            if (AnyExpr(*s.expr, IsTotalPages)) {
                vr.usesTotalPages = true;
                usesTotalPages_ = true;
                // A total can be filled in late only if nothing else in its expression depends on
                // the row and the view's height does not depend on the text. "Page [TOTALPAGES#]"
                // in a view that does not stretch qualifies; the same text in a stretching view
                // does not. One unfit text turns deferring off for the plan.
                if (AnyExpr(*s.expr, IsRowDependent) || v.stretch != StretchMode::DontStretch) canDefer_ = false;
            }
        } else if (vr.markup && !rich) {
            // Rich literals are markup already from RichTemplate; converting them again would
            // damage them.
            s.literal = HtmlToMarkup(s.literal);
        }
    }
}

void LayoutPlan::SetupView(View& view, Band& band) {
    auto vr = std::make_unique<ViewRuntime>();
    vr->view = &view;
    vr->band = &band;
    std::string where = view.name.empty() ? band.name : view.name;
    if (!view.dataField.empty() && !view.dataSetName.empty()) {
        vr->fieldExpr = std::make_unique<Expr>();
        vr->fieldExpr->kind = ExprKind::Field;
        vr->fieldExpr->dataSet = view.dataSetName;
        vr->fieldExpr->field = view.dataField;
        // A bad field is listed as an error inside CheckFields, so it does not throw here and the
        // rest of the view is still set up.
        CheckFields(*vr->fieldExpr, where);
    }
    if (view.kind == ViewKind::Memo || view.kind == ViewKind::SysMemo || view.kind == ViewKind::Rich ||
        view.kind == ViewKind::Barcode) {
        try {
            ParseText(*vr);
            for (const TextSegment& s : vr->segments) {
                if (!s.expr) continue;
                CheckFields(*s.expr, where);
                aggregates_.Collect(*s.expr, band, where, bandsByName_);
            }
        } catch (const ScriptException& e) {
            diagnostics_.Error(where + ": " + e.what());
        }
    }
    if (view.kind == ViewKind::CheckBox && !view.checkExpression.empty()) {
        try {
            // If the parse throws, checkExpr stays null and the stored state is used, hence a
            // warning. An unknown field in an expression that parses is still an error, from
            // CheckFields.
            vr->checkExpr = ParseExpression(view.checkExpression);
            CheckFields(*vr->checkExpr, where);
            aggregates_.Collect(*vr->checkExpr, band, where, bandsByName_);
        } catch (const ScriptException& e) {
            diagnostics_.Warn("Check box \"" + view.name + "\": its expression cannot be read (" + e.what() +
                 "); it prints as stored (" + (view.checked ? "checked" : "not checked") + ")");
        }
    }
    // The maps take the plain pointer before views_ takes ownership on the last line; the runtime
    // itself does not move. bandViews_ keeps the order in which the views were set up.
    if (!view.name.empty()) viewsByName_[Lower(view.name)] = vr.get();
    bandViews_[&band].push_back(vr.get());
    views_[&view] = std::move(vr);
}

void LayoutPlan::SettleAggregateBands() {
    std::unordered_map<const Band*, Band*> dataBandOf;
    for (const auto& pr : pages_) {
        Band* first = pr->roots.empty() ? nullptr : pr->roots.front()->band;
        // Each band of the page first falls back to the first root data band, or null on a page
        // without data; the loop below then overrides this for bands tied to a node. With master M
        // and detail D, the page header goes to M and D's footer to D.
        for (Band& b : pr->page->bands) dataBandOf[&b] = first;
        for (const auto& node : pr->nodes) {
            for (Band* b : {node->band, node->header, node->footer})
                if (b) dataBandOf[b] = node->band;
            for (const Group& g : node->groups)
                for (Band* b : {g.header, g.footer})
                    if (b) dataBandOf[b] = node->band;
        }
    }
    aggregates_.Settle(dataBandOf);
}

// Views on a page outside any band print with every page at their place: a
// band of our own carries them, stretched to what they print.
Band* LayoutPlan::PageViewBand(Page& page, std::size_t from, std::size_t to) {
    if (from >= to) return nullptr;
    auto band = std::make_unique<Band>();
    band->kind = BandKind::Overlay;
    band->name = page.name;
    band->font = page.font;
    band->stretched = true;
    band->height = 0;
    // The views are copied, so the runtimes, and the names in viewsByName_, refer to these copies
    // and not to page.views. The list must be complete before SetupView runs, which keeps the
    // address of each view.
    band->views.assign(page.views.begin() + static_cast<std::ptrdiff_t>(from),
                       page.views.begin() + static_cast<std::ptrdiff_t>(to));
    for (View& v : band->views) SetupView(v, *band);
    pageViewBands_.push_back(std::move(band));
    return pageViewBands_.back().get();
}

void LayoutPlan::BuildPage(Page& page) {
    auto pr = std::make_unique<PageRuntime>();
    pr->page = &page;
    // The layout's count is held to the views there are, so both ranges stay within the list.
    const std::size_t under = std::min(page.viewsUnderBands, page.views.size());
    pr->viewsUnder = PageViewBand(page, 0, under);
    pr->viewsOver = PageViewBand(page, under, page.views.size());
    pr->columnLefts = PageColumnLefts(page);
    std::vector<Band*> sorted;
    for (Band& b : page.bands) sorted.push_back(&b);
    // Only pointers are sorted, so the bands keep their addresses. Bands with the same top stay in
    // layout order, and the matching below relies on this top-down order.
    std::stable_sort(sorted.begin(), sorted.end(), [](Band* a, Band* b) { return a->top < b->top; });
    Band* pendingHeader = nullptr;
    std::vector<Band*> pendingGroups;
    // Indexed by level, 1 to 3; slot 0 is not used. Each slot holds the latest data band to which
    // deeper ones can attach.
    DataNode* lastAtLevel[4] = {};
    std::vector<DataNode*> order;
    auto single = [&](Band*& slot, Band* b) {
        if (!slot) slot = b;
        else diagnostics_.Error("Page \"" + page.name + "\" has more than one band of the kind of \"" + b->name + "\"; \"" + b->name + "\" is not printed");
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
        // Group headers wait here, outermost first, until the next data band below takes them all.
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
                // Conditions may be written in brackets like a text: "[Orders.Id]" is parsed as
                // "Orders.Id".
                std::string condition = g->condition;
                if (condition.size() >= 2 && condition.front() == '[' && condition.back() == ']')
                    condition = condition.substr(1, condition.size() - 2);
                try {
                    if (condition.empty()) throw ScriptException("empty condition");
                    group.condition = ParseExpression(condition);
                    CheckFields(*group.condition, g->name);
                } catch (const ScriptException& e) {
                    diagnostics_.Error(g->name + ": bad group condition: " + e.what());
                }
                // Added even when its condition failed to parse, so the footers further down still
                // pair with the right headers.
                node->groups.push_back(std::move(group));
            }
            pendingGroups.clear();
            // A band that names no dataset gets a null dataSet and rowsMissing false; only a named
            // one that is not supplied sets the flag.
            node->rowsMissing = !sources_.OfBand(*b, node->dataSet);
            DataNode* parent = nullptr;
            // Takes the nearest filled level above, so a subdetail right under a master, with no
            // detail between, becomes the master's child. A band that finds no parent is a root.
            for (int l = node->level - 1; l >= 1 && !parent; --l) parent = lastAtLevel[l];
            if (parent) parent->details.push_back(node.get());
            else pr->roots.push_back(node.get());
            lastAtLevel[node->level] = node.get();
            // Deeper slots are cleared so that later bands cannot attach across a sibling: after
            // M1, D1, M2, a subdetail goes under M2 and not under D1.
            for (int l = node->level + 1; l < 4; ++l) lastAtLevel[l] = nullptr;
            order.push_back(node.get());
            // pr->nodes owns the nodes; roots, details, order and lastAtLevel borrow pointers that
            // remain valid because the node stays on the heap.
            pr->nodes.push_back(std::move(node));
            break;
        }
        case BandKind::GroupFooter: {
            bool placed = false;
            // Footers close the innermost open group first, searching from the latest data band
            // back. With group headers G1 and G2 above a band, the first footer below goes to G2
            // and the second to G1.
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
            // The latest data band still without a footer takes it: under a master and its detail,
            // the first footer is the detail's and the next the master's.
            for (auto it = order.rbegin(); it != order.rend(); ++it)
                if (!(*it)->footer) {
                    (*it)->footer = b;
                    break;
                }
            break;
        // A child band is reached through the name another band gives in its child field, so it
        // takes no place in the tree.
        case BandKind::Child:
        case BandKind::None: break;
        }
    }
    SetupVerticalBands(*pr);
    pages_.push_back(std::move(pr));
}

void LayoutPlan::SetupVerticalBands(PageRuntime& pr) {
    std::vector<const Band*> skipped;
    pr.strips = VerticalStrips(*pr.page, &skipped);
    for (const Band* b : skipped) diagnostics_.Warn(b->name + ": a band of this kind does not print vertically; it is not printed");
    if (pr.strips.empty()) return;
    for (const VerticalStrip& strip : pr.strips) {
        IDataSet* ds = nullptr;
        if (strip.role == StripRole::Data) sources_.OfBand(*strip.band, ds);
        // Pushed for each strip, null where it is not a data strip or its dataset is not supplied,
        // so that both lists share one index.
        pr.stripDataSets.push_back(ds);
        if (!strip.band->views.empty())
            diagnostics_.Warn(strip.band->name + ": the views of a vertical band are not printed; its cells are the views of the bands it crosses");
    }
    for (Band& b : pr.page->bands) {
        if (b.vertical) continue;
        for (ViewRuntime* vr : bandViews_[&b]) {
            // A negative strip means the view stands outside the vertical bands and prints as
            // usual.
            vr->strip = StripOfView(pr.strips, b, *vr->view);
            if (vr->strip >= 0) pageOfBand_[&b] = &pr;
        }
    }
}

bool LayoutPlan::SetupSubreports() {
    const std::size_t count = pages_.size();
    std::vector<std::vector<std::size_t>> includes(count);
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i)
        for (Band& b : pages_[i]->page->bands)
            for (View& v : b.views) {
                if (v.kind != ViewKind::Subreport) continue;
                std::size_t target = count;
                // The first page with the name is taken; a target still equal to count means none
                // was found.
                for (std::size_t k = 0; k < count && target == count; ++k)
                    if (NamesEqual(pages_[k]->page->name, v.subreportPage)) target = k;
                if (target == count) {
                    diagnostics_.Error("Subreport \"" + v.name + "\" names the page \"" + v.subreportPage + "\", which the layout does not have");
                    ok = false;
                    continue;
                }
                subreportPages_[&v] = pages_[target].get();
                pages_[target]->subreportOnly = true;
                // The same target may be listed twice when two subreports name it; the walk below
                // finds it done the second time.
                includes[i].push_back(target);
            }
    // A page that includes itself, directly or through other pages, would
    // print without end: found by a walk that keeps its path (no recursion,
    // whatever the number of pages).
    enum { kUnseen, kOnPath, kDone };
    // On path means still being followed, done means all its includes were found free of cycles.
    // Pages with a missing target have cleared ok, and the walk is then skipped.
    std::vector<int> state(count, kUnseen);
    for (std::size_t start = 0; start < count && ok; ++start) {
        if (state[start] != kUnseen) continue;
        std::vector<std::pair<std::size_t, std::size_t>> path{{start, 0}};   // page, next include to look at
        state[start] = kOnPath;
        while (!path.empty() && ok) {
            // These references point into the vector, so they must not be used after pop_back or
            // emplace_back; next is advanced before a page is pushed.
            auto& [page, next] = path.back();
            if (next == includes[page].size()) {
                state[page] = kDone;
                path.pop_back();
                continue;
            }
            const std::size_t target = includes[page][next++];
            // Only a page still on the path closes a cycle; one that is done may be shared by
            // several pages.
            if (state[target] == kOnPath) {
                std::string cycle;
                bool inCycle = false;
                for (const auto& step : path) {
                    // Pages that merely lead to the cycle are left out. With A including B, B
                    // including C and C including B, the message names B, C and B again.
                    inCycle = inCycle || step.first == target;
                    if (inCycle) cycle += "\"" + pages_[step.first]->page->name + "\" → ";
                }
                diagnostics_.Error("Subreports include each other without end: page " + cycle + "\"" + pages_[target]->page->name + "\"");
                ok = false;
            } else if (state[target] == kUnseen) {
                state[target] = kOnPath;
                path.emplace_back(target, 0);
            }
        }
    }
    return ok;
}

}  // namespace report::engine
