/*
 * Draws prepared report pages with pango and cairo, either on a cairo context or through a PDF
 * writer, and works out the height of texts by the same line breaking. A text is tried as plain
 * words from a per-font cache, then as simple markup, and last as a pango layout from a second
 * cache. Line segments and the glyphs of unclipped plain texts wait in groups, which go out before
 * something covers an area and at the end of the page. The breaking methods leave their results in
 * shared member vectors, so a result has to be used before the next text is broken.
 */
#include "platform/report/export/PageRenderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/Text.h"
#include "platform/report/Markup.h"
#include "platform/report/TextShaping.h"
#include "platform/report/export/CairoHandles.h"
#include "platform/report/export/Exporters.h"
#include "platform/report/export/ImageDecoder.h"
#include "platform/report/export/PdfWriter.h"
#include "platform/report/export/RenderedTextMeasurer.h"

namespace report::render {

namespace {

// A page unit is 1/96 inch: 210 mm become 210 * 96 / 25.4 = 793.7 units, 297 mm become 1122.5.
constexpr double kPixelsPerMm = 96.0 / 25.4;
constexpr double kPi = 3.14159265358979323846;
// Laid-out texts kept for reuse (rich, justified, rotated or otherwise
// complex texts; plain ones go through the word cache instead).
constexpr std::size_t kLayoutCacheSize = 512;
// Shaped words kept per font before the cache starts over: repeated words
// stay hot, while one-off words (numbers, dates) do not pile up.
constexpr std::size_t kWordCacheLimit = 20000;

// Together with std::equal_to<> this lets the maps be searched by string_view, so a word already
// in the cache costs no std::string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

void SetColor(cairo_t* cr, Color color) {
    // Red sits in the lowest byte and blue in the third: 0x0000FF is pure red, and 0xFF8000 gives
    // red 0, green 0.502, blue 1.
    cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
}

// One glyph of a shaped word, relative to the word's origin on the baseline.
struct WordGlyph {
    // Glyph number within the font, not a character code.
    std::uint32_t index;
    float x, y;
};

// Refers to its glyphs by position in FontEntry::glyphs, since that vector moves as it grows. Test
// usable first: after a failed shaping the glyphs are taken back, but glyphCount keeps the number
// that had been collected.
struct WordShape {
    bool usable = false;     // shaped by the font itself, left to right, no missing glyph
    int width = 0;           // pango units
    std::uint32_t firstGlyph = 0, glyphCount = 0;
};

// One font by name, size and style, with its metrics and the words shaped in it so far. Entries
// are held by unique_ptr and stay until the renderer goes, so plain pointers to them may be kept
// in pending groups, run lists and layout keys.
struct FontEntry {
    Font key;                       // colour ignored
    FontDescriptionPtr description;
    cairo_scaled_font_t* scaledFont = nullptr;  // owned by pango's font, kept alive by `font`
    GObjectPtr<PangoFont> font;
    // Measured on a line of text; the descent is lineHeight minus ascent.
    int ascent = 0, lineHeight = 0;  // pango units
    int emptyAscent = 0, emptyDescent = 0;  // of a line with no text
    // The blank's width and glyph are copied out of the word cache, so they stay valid when that
    // cache is emptied.
    int spaceWidth = 0;
    bool spaceUsable = false;
    std::uint32_t spaceGlyph = 0;
    bool spaceHasGlyph = false;
    // Map nodes do not move when the map grows, so pointers to a WordShape survive later
    // insertions. They end when the map is cleared, which must happen together with glyphs because
    // the shapes index into it.
    std::unordered_map<std::string, WordShape, StringHash, std::equal_to<>> words;
    std::vector<WordGlyph> glyphs;
    // How pango itemised a Latin word in this font: later Latin words are
    // shaped straight away with it, skipping itemisation and line breaking.
    PangoAnalysis latin{};
    // Owns the font that latin.font points to; null until a first Latin word has been itemised.
    GObjectPtr<PangoFont> latinFont;
    // Pair kerning: left character << 32 | right character.
    std::unordered_map<std::uint64_t, int> kerning;
};

// Glyphs of plain texts and line segments wait here until something that
// covers an area is drawn (or the page ends), then go out as one glyph run
// per font and colour and one path per colour and width: far fewer drawing
// operations for the PDF to record and write.
struct PendingGlyphs {
    // Not owned; the entry lives in fonts_ as long as the renderer.
    FontEntry* font;
    Color color;
    // Positions are page coordinates, not relative to a text, so glyphs of many texts can share
    // one run.
    std::vector<cairo_glyph_t> glyphs;
};

// Groups are told apart by exact colour and width; widths 1.0 and 1.01 make two paths.
struct PendingStrokes {
    Color color;
    double width;
    std::vector<double> segments;  // x1 y1 x2 y2 ...
};

// Words our own wrapping handles; texts with other words are wrapped by pango.
using wordbreak::DecodeAt;
using wordbreak::IsPlainWordChar;

// Latin letters, digits and ASCII punctuation: what a Latin run of the
// font shapes exactly as pango's own itemisation would.
bool IsLatinWord(std::string_view word) {
    std::size_t pos = 0;
    while (pos < word.size()) {
        const char32_t c = DecodeAt(word, pos);
        // The blank, 0x20, is left out, so it is shaped through the layout and not by
        // ShapeDirectly.
        if ((c > 0x20 && c < 0x7F) || IsPlainWordChar(c)) continue;
        return false;
    }
    return true;
}

// Keeps a word's glyphs, relative to its origin, in its font's glyph list.
struct GlyphCollector {
    // Refers to the font's own list, so a collector is made for a single shaping call and not
    // kept.
    std::vector<WordGlyph>& glyphs;
    void operator()(PangoGlyph glyph, int x, int yOffset) const {
        // Pango counts 1024 units to a page unit: an x of 5120 is stored as 5.0.
        glyphs.push_back({glyph, static_cast<float>(x / double(PANGO_SCALE)), static_cast<float>(yOffset / double(PANGO_SCALE))});
    }
};

}  // namespace

void PaperSizePx(const PreparedPage& page, double& width, double& height) {
    double w = page.paperWidthMm, h = page.paperHeightMm;
    // Without a usable paper size the page is A4. One bad side replaces both, so that the
    // proportions stay sensible.
    if (w <= 0 || h <= 0) { w = 210; h = 297; }
    // Swaps just when the sides are still upright: 210 x 297 marked landscape becomes 297 x 210,
    // while a page already given as 297 x 210 stays as it is.
    if (page.landscape ? w < h : false) std::swap(w, h);
    width = w * kPixelsPerMm;
    height = h * kPixelsPerMm;
}

// Keeps the fonts, caches, waiting drawing and scratch vectors of one renderer. Nothing here is
// locked, so an instance serves one thread at a time.
class PageRenderer::Impl {
public:
    Impl(cairo_t* cr, const RenderOptions& options, PdfDocumentWriter* pdf) : cr_(cr), options_(options), pdf_(pdf) {
        // The thread's default font map: fonts and their metrics are shared by
        // every export of the thread; the context and layouts are ours.
        PangoFontMap* fontMap = pango_cairo_font_map_get_default();
        context_.reset(pango_font_map_create_context(fontMap));
        // Font sizes are in points: at 96 dpi a 12 pt font is 12 * 96 / 72 = 16 page units high.
        pango_cairo_context_set_resolution(context_.get(), 96);
        FontOptionsPtr fontOptions(cairo_font_options_create());
        // Unhinted metrics: the same text breaks the same way in PDF and PNG.
        cairo_font_options_set_hint_metrics(fontOptions.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fontOptions.get(), CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context_.get(), fontOptions.get());
        // Glyphs where the font puts them, not on whole pixels: PDFs are vector.
        pango_context_set_round_glyph_positions(context_.get(), FALSE);
        // Takes over the scale and target of the context once, before the first font is loaded.
        // The context therefore needs its final scale before the renderer is built, or fonts are
        // measured for another one.
        pango_cairo_update_context(cr_, context_.get());
        measureLayout_.reset(pango_layout_new(context_.get()));
        // Documents whose text is read back (extraction, search, screen
        // readers) get a space glyph between words; a picture needs none.
        writeSpaces_ = pdf_ || cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_PDF;
    }

    void DrawPage(const PreparedPage& page) {
        // Others may have used the context since the last page, so the first Source call has to
        // set the colour for real.
        lastColor_ = kNoColor;
        for (const PreparedBand& band : page.bands) {
            for (const PageObject& object : band.objects) {
                // Overload resolution picks the Draw for the object's type; a new kind of page
                // object needs its own overload or this does not compile.
                std::visit([this](const auto& o) { Draw(o); }, object);
            }
        }
        // What still waits belongs to this page; left in the groups it would appear on the next
        // one.
        Flush();
    }

private:
    // Skips setting a colour that is already the source. As kNoColor stands for an unknown source,
    // passing kNoColor right after a reset sets nothing.
    void Source(Color color) {
        if (color == lastColor_) return;
        SetColor(cr_, color);
        lastColor_ = color;
    }

    // Ends a cairo_save after which the source or lastColor_ may have changed. A bare
    // cairo_restore there would leave lastColor_ naming a colour that is no longer set, and the
    // next Source call could be skipped wrongly.
    void Restore() {
        cairo_restore(cr_);
        lastColor_ = kNoColor;  // the restored source is unknown to us
    }

    // The group for this colour and width, made when there is none. The reference holds until a
    // further group is added, as strokes_ may then move its elements.
    std::vector<double>& StrokesFor(Color color, double width) {
        for (PendingStrokes& group : strokes_)
            if (group.color == color && group.width == width) return group.segments;
        strokes_.push_back({color, width, {}});
        return strokes_.back().segments;
    }

    // The same for glyphs, by font entry and colour. DrawPlainText writes through the reference
    // during its whole loop, so nothing in that loop may add a group or flush.
    std::vector<cairo_glyph_t>& GlyphsFor(FontEntry& font, Color color) {
        for (PendingGlyphs& group : pendingGlyphs_)
            if (group.font == &font && group.color == color) return group.glyphs;
        pendingGlyphs_.push_back({&font, color, {}});
        return pendingGlyphs_.back().glyphs;
    }

    // Draws what waits; the groups keep their memory for the next page.
    void Flush() {
        // Waiting glyphs go out before waiting strokes, whatever order the objects came in: within
        // one batch lines lie over text. Anything that must lie below or above for certain needs a
        // Flush at the right moment.
        for (PendingGlyphs& group : pendingGlyphs_) {
            if (group.glyphs.empty()) continue;
            if (pdf_) {
                pdf_->ShowGlyphs(group.font->font.get(), group.color, group.glyphs.data(), group.glyphs.size());
                group.glyphs.clear();
                continue;
            }
            Source(group.color);
            // The text's size is already part of the scaled font, and the glyph positions are page
            // coordinates, so no transformation is needed here.
            cairo_set_scaled_font(cr_, group.font->scaledFont);
            cairo_show_glyphs(cr_, group.glyphs.data(), static_cast<int>(group.glyphs.size()));
            group.glyphs.clear();
        }
        for (PendingStrokes& group : strokes_) {
            if (group.segments.empty()) continue;
            if (pdf_) {
                pdf_->StrokeSegments(group.color, group.width, group.segments);
                group.segments.clear();
                continue;
            }
            Source(group.color);
            cairo_set_line_width(cr_, group.width);
            // Takes four numbers a segment: with 8 values i is 0, then 4. The test on i + 3 keeps
            // an incomplete group from being read past the end.
            for (std::size_t i = 0; i + 3 < group.segments.size(); i += 4) {
                cairo_move_to(cr_, group.segments[i], group.segments[i + 1]);
                cairo_line_to(cr_, group.segments[i + 2], group.segments[i + 3]);
            }
            // One stroke for the whole path, which works because the segments of a group share
            // colour and width.
            cairo_stroke(cr_);
            group.segments.clear();
        }
    }

    void Draw(const LineObject& line) {
        if (line.color == kNoColor || line.width <= 0) return;
        // Only queued: a line covers no area, so it does not force out what waits.
        auto& segments = StrokesFor(line.color, line.width);
        segments.insert(segments.end(), {line.x1, line.y1, line.x2, line.y2});
    }

    // Adds the outline to the current path of cr_ without painting; the caller fills or strokes
    // it. The PDF writer gets the shape's data instead and does not come through here.
    void ShapePath(const Rect& r, ShapeKind kind, double curve) {
        switch (kind) {
            case ShapeKind::Rectangle:
                cairo_rectangle(cr_, r.left, r.top, r.width, r.height);
                break;
            case ShapeKind::RoundRectangle: {
                // A curve of 0 or less means a quarter of the shorter side, and the radius is held
                // to half of either side so that the arcs cannot overlap. A 100 x 40 box gets 10
                // without a curve, and 20 with a curve of 30.
                const double radius = std::min({curve > 0 ? curve : std::min(r.width, r.height) / 4,
                                                r.width / 2, r.height / 2});
                const double x = r.left, y = r.top, w = r.width, h = r.height;
                // Without a new sub-path the first arc would be joined by a line to whatever point
                // the context was last at.
                cairo_new_sub_path(cr_);
                // Four quarter circles, clockwise from the top right. Cairo joins each arc to the
                // one before by a straight line, which makes the right, bottom and left sides;
                // closing the path makes the top.
                cairo_arc(cr_, x + w - radius, y + radius, radius, -kPi / 2, 0);
                cairo_arc(cr_, x + w - radius, y + h - radius, radius, 0, kPi / 2);
                cairo_arc(cr_, x + radius, y + h - radius, radius, kPi / 2, kPi);
                cairo_arc(cr_, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
                cairo_close_path(cr_);
                break;
            }
            case ShapeKind::Ellipse:
                // A scale of 0 would put the cairo context into an error state, and later drawing
                // on it would do nothing.
                if (r.width <= 0 || r.height <= 0) return;
                // The unit circle is stretched to the box, a 200 x 100 box scaling it by 100 and
                // 50. The old matrix must be back before the caller strokes, or the pen would be
                // stretched too and the frame come out uneven.
                cairo_save(cr_);
                cairo_translate(cr_, r.left + r.width / 2, r.top + r.height / 2);
                cairo_scale(cr_, r.width / 2, r.height / 2);
                cairo_new_sub_path(cr_);
                cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
                cairo_restore(cr_);  // the path stays, drawn in page units
                break;
        }
    }

    void Draw(const ShapeObject& shape) {
        // Leaves before Flush when there is nothing to paint, so that an invisible shape does not
        // split the waiting batch.
        if (shape.bounds.width <= 0 || shape.bounds.height <= 0) return;
        const bool stroke = shape.frame.color != kNoColor && shape.frame.width > 0;
        if (shape.fill == kNoColor && !stroke) return;
        // The shape may cover earlier text and lines, so these have to be on the page first.
        Flush();
        if (pdf_) {
            // A missing frame is passed on as kNoColor, also when the cause is a width of 0 or
            // less.
            pdf_->DrawShape(shape.bounds, shape.kind, shape.curve, shape.fill, stroke ? shape.frame.color : kNoColor,
                            shape.frame.width);
            return;
        }
        ShapePath(shape.bounds, shape.kind, shape.curve);
        if (shape.fill != kNoColor) {
            Source(shape.fill);
            // Filling normally uses up the path; it is preserved when the frame is still to be
            // stroked along it.
            if (stroke) cairo_fill_preserve(cr_); else cairo_fill(cr_);
        }
        if (stroke) {
            Source(shape.frame.color);
            cairo_set_line_width(cr_, shape.frame.width);
            cairo_stroke(cr_);
        }
    }

    void Draw(const ImageObject& image) {
        const Rect& r = image.bounds;
        if (!image.encoded || image.encoded->empty() || r.width <= 0 || r.height <= 0) return;
        // Looked up by the address of the shared bytes, not by content: two objects sharing one
        // string share the picture, while equal bytes at two addresses are decoded twice. A failed
        // decoding is stored as a null surface and not tried again.
        auto found = images_.find(image.encoded.get());
        if (found == images_.end()) {
            // Decoded once per export: the PDF then holds the picture once
            // however many pages show it.
            found = images_.emplace(image.encoded.get(), std::make_pair(image.encoded, DecodeImage(*image.encoded))).first;
        }
        cairo_surface_t* surface = found->second.second.get();
        if (!surface) return;  // not a picture we can read: the area stays empty
        Flush();
        const double iw = cairo_image_surface_get_width(surface), ih = cairo_image_surface_get_height(surface);
        if (iw <= 0 || ih <= 0) return;
        // Without stretching, one pixel of the picture is one page unit, and what reaches past the
        // box is clipped.
        double sx = 1, sy = 1;
        // A 400 x 200 picture in a 100 x 100 box gives sx 0.25 and sy 0.5. Keeping the ratio takes
        // the smaller, so it is drawn 100 x 50, and centring moves it down by 25.
        if (image.stretch) {
            sx = r.width / iw;
            sy = r.height / ih;
            if (image.keepAspectRatio) sx = sy = std::min(sx, sy);
        }
        double x = r.left, y = r.top;
        if (image.center) {
            // Negative for a picture wider than its box, which then shows its middle part.
            x += (r.width - iw * sx) / 2;
            y += (r.height - ih * sy) / 2;
        }
        if (pdf_) {
            pdf_->DrawPicture(surface, r, x, y, iw * sx, ih * sy);
            return;
        }
        // The clip is set in page units before the context is moved and scaled to the picture.
        cairo_save(cr_);
        cairo_rectangle(cr_, r.left, r.top, r.width, r.height);
        cairo_clip(cr_);
        cairo_translate(cr_, x, y);
        cairo_scale(cr_, sx, sy);
        cairo_set_source_surface(cr_, surface, 0, 0);
        // The filter belongs to the source pattern, so it can be set only after the surface has
        // become the source.
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
        cairo_paint(cr_);
        Restore();
    }

    void DrawFrame(const Rect& r, const Frame& frame) {
        // frame.lines is a set of bits, one for each side; 0 means no frame at all.
        if (frame.lines == 0 || frame.color == kNoColor || frame.width <= 0) return;
        // All four sides go to one group, so frames of equal look end up in a single path,
        // together with line objects of that look.
        auto& segments = StrokesFor(frame.color, frame.width);
        const double x1 = r.left, y1 = r.top, x2 = r.left + r.width, y2 = r.top + r.height;
        if (frame.lines & kFrameLeft) segments.insert(segments.end(), {x1, y1, x1, y2});
        if (frame.lines & kFrameRight) segments.insert(segments.end(), {x2, y1, x2, y2});
        if (frame.lines & kFrameTop) segments.insert(segments.end(), {x1, y1, x2, y1});
        if (frame.lines & kFrameBottom) segments.insert(segments.end(), {x1, y2, x2, y2});
    }

    void Draw(const TextObject& text) {
        const Rect& r = text.bounds;
        // A gridOnly text draws nothing here, neither fill nor frame.
        if (r.width <= 0 || r.height <= 0 || text.gridOnly) return;
        if (text.fill != kNoColor) {
            // The fill covers what lies below it, so earlier glyphs and lines must go out first.
            // The text and frame of this object come afterwards and stay visible.
            Flush();
            if (pdf_) {
                pdf_->FillRect(r, text.fill);
            } else {
                Source(text.fill);
                cairo_rectangle(cr_, r.left, r.top, r.width, r.height);
                cairo_fill(cr_);
            }
        }
        if (!text.text.empty() && text.font.color != kNoColor && text.font.sizePt > 0) {
            FontEntry& font = FontFor(text.font);
            // The cheapest way is tried first. DrawPlainText and DrawRichText return false before
            // they have drawn anything, so the next one can start afresh without text appearing
            // twice.
            if (!DrawPlainText(text, font) && !DrawRichText(text)) DrawLaidOutText(text, font);
        }
        DrawFrame(r, text.frame);
    }

    // ---- fonts and words ----

    FontEntry& FontFor(const Font& requested) {
        // Neighbouring texts mostly share a font, so the last one is compared before the list is
        // searched. The colour takes no part: texts differing in colour alone share an entry and
        // its shaped words.
        if (lastFont_ && lastFont_->key.sizePt == requested.sizePt && lastFont_->key.style == requested.style &&
            lastFont_->key.name == requested.name)
            return *lastFont_;
        for (auto& entry : fonts_) {
            if (entry->key.sizePt == requested.sizePt && entry->key.style == requested.style &&
                entry->key.name == requested.name)
                return *(lastFont_ = entry.get());
        }
        auto entry = std::make_unique<FontEntry>();
        entry->key = requested;
        // Cleared so that nobody takes the first user's colour for a property of the entry.
        entry->key.color = 0;
        entry->description.reset(pango_font_description_new());
        pango_font_description_set_family(entry->description.get(), requested.name.c_str());
        // Points times 1024, rounded: 10.5 pt becomes 10752.
        pango_font_description_set_size(entry->description.get(),
                                        static_cast<int>(std::lround(requested.sizePt * PANGO_SCALE)));
        pango_font_description_set_weight(entry->description.get(),
                                          (requested.style & kBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(entry->description.get(),
                                         (requested.style & kItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        entry->font.reset(pango_context_load_font(context_.get(), entry->description.get()));
        // Stays null when no font could be loaded; both breaking methods then refuse and the text
        // goes to a pango layout. The pointer is borrowed from entry->font, so the two must not be
        // separated.
        if (entry->font) entry->scaledFont = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(entry->font.get()));

        // Line metrics as pango's own layouts use them.
        pango_layout_set_font_description(measureLayout_.get(), entry->description.get());
        pango_layout_set_text(measureLayout_.get(), "Ag", 2);
        PangoRectangle logical;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(measureLayout_.get(), 0), nullptr, &logical);
        // The origin of the extents is the baseline and y grows downwards, so the top is negative:
        // y = -15000 with height 19000 means an ascent of 15000 and a descent of 4000.
        entry->ascent = -logical.y;
        entry->lineHeight = logical.height;
        if (entry->font) {
            std::unique_ptr<PangoFontMetrics, Releaser<pango_font_metrics_unref>> metrics(
                pango_font_get_metrics(entry->font.get(), pango_context_get_language(context_.get())));
            entry->emptyAscent = pango_font_metrics_get_ascent(metrics.get());
            entry->emptyDescent = pango_font_metrics_get_descent(metrics.get());
        }
        // The measuring layout has this font already. This has to be noted before Shape is called,
        // which compares measuredFont_ to decide whether to set the font.
        measuredFont_ = entry.get();
        const WordShape& space = Shape(*entry, " ");
        entry->spaceUsable = space.usable;
        entry->spaceWidth = space.width;
        // A blank made of several glyphs or none still has a usable width, but it is not written
        // as a glyph.
        if (space.usable && space.glyphCount == 1) {
            entry->spaceGlyph = entry->glyphs[space.firstGlyph].index;
            entry->spaceHasGlyph = true;
        }
        // Moving the unique_ptr leaves the entry at its address, so measuredFont_, set above,
        // stays right.
        fonts_.push_back(std::move(entry));
        return *(lastFont_ = fonts_.back().get());
    }

    // Looks a word up or shapes and stores it. Unusable words are stored too, so a failure is
    // found again without a second attempt. The returned reference is good until the font's cache
    // is cleared.
    const WordShape& Shape(FontEntry& font, std::string_view word) {
        auto found = font.words.find(word);
        if (found != font.words.end()) return found->second;
        WordShape shape;
        // Once a Latin analysis is known, Latin words skip the layout. Others go through
        // measureLayout_, whose font is changed only if it differs.
        if (font.latinFont && IsLatinWord(word)) {
            ShapeDirectly(font, word, shape);
        } else if (font.scaledFont) {
            if (measuredFont_ != &font) {
                pango_layout_set_font_description(measureLayout_.get(), font.description.get());
                measuredFont_ = &font;
            }
            // Noted before shaping: the word's glyphs are appended from here on, and the count is
            // the growth of the list.
            shape.firstGlyph = static_cast<std::uint32_t>(font.glyphs.size());
            shape.usable = textshaping::ShapeWord(measureLayout_.get(), font.scaledFont, word, shape.width,
                                                  GlyphCollector{font.glyphs});
            shape.glyphCount = static_cast<std::uint32_t>(font.glyphs.size()) - shape.firstGlyph;
            // Glyphs collected before shaping gave up would otherwise stay in the list with no
            // word owning them.
            if (!shape.usable) font.glyphs.resize(shape.firstGlyph);
            PangoLayoutLine* line = pango_layout_get_line_readonly(measureLayout_.get(), 0);
            // Learnt once per font, from a word that pango kept as a single run; with two runs it
            // would be unclear which analysis stands for the font.
            if (shape.usable && !font.latinFont && line->runs && !line->runs->next) {
                const PangoAnalysis& analysis = static_cast<PangoGlyphItem*>(line->runs->data)->item->analysis;
                if (analysis.script == PANGO_SCRIPT_LATIN) {
                    // The layout frees its items when its text changes, so the copy must not lean
                    // on them: the attribute list is dropped and the font gets a reference of its
                    // own.
                    font.latin = analysis;
                    font.latin.extra_attrs = nullptr;
                    font.latinFont.reset(PANGO_FONT(g_object_ref(analysis.font)));
                    font.latin.font = font.latinFont.get();
                }
            }
        }
        return font.words.emplace(std::string(word), shape).first->second;
    }

    // Shapes a word with the remembered analysis. Word and paragraph are the same text in the
    // call, so the result does not depend on neighbours and can be reused anywhere.
    void ShapeDirectly(FontEntry& font, std::string_view word, WordShape& shape) {
        // One glyph string is made at first use and refilled for later words.
        if (!glyphString_) glyphString_.reset(pango_glyph_string_new());
        PangoGlyphString* glyphs = glyphString_.get();
        pango_shape_with_flags(word.data(), static_cast<int>(word.size()), word.data(), static_cast<int>(word.size()),
                               &font.latin, glyphs, PANGO_SHAPE_NONE);
        shape.firstGlyph = static_cast<std::uint32_t>(font.glyphs.size());
        shape.width = 0;
        shape.usable = textshaping::AddGlyphs(glyphs, shape.width, GlyphCollector{font.glyphs});
        shape.glyphCount = static_cast<std::uint32_t>(font.glyphs.size()) - shape.firstGlyph;
        if (!shape.usable) font.glyphs.resize(shape.firstGlyph);
    }

    // ---- plain texts: words shaped once, lines broken at blanks ----

    // Breaks a plain text into lines_ of words_; false when pango must lay it out.
    bool BreakPlainText(const TextObject& text, FontEntry& font, int limit, int& maxWidth) {
        // Turned, justified, underlined or struck-out texts and interpreted markup are refused, as
        // is a font whose blank cannot be shaped. With interpretMarkup off a markup text passes as
        // plain and its tags are shown as characters.
        if (!options_.ownLineBreaking || (text.markup && options_.interpretMarkup) || text.rotation != 0 || text.hAlign == HAlign::Block ||
            (text.font.style & (kUnderline | kStrikeOut)) || !font.scaledFont || !font.spaceUsable)
            return false;
        // Started over only between texts: words_ points into the cache.
        if (font.words.size() >= kWordCacheLimit) {
            // Words and glyphs go together, as a word's firstGlyph would otherwise point at other
            // glyphs. Waiting glyph groups are unaffected, since they hold copies. The size is
            // checked per text, so a long text may still push the cache past its limit.
            font.words.clear();
            font.glyphs.clear();
        }
        // A null shape tells the breaking that this word cannot be set here.
        const auto shapeOf = [&](std::string_view word) -> const WordShape* {
            const WordShape& shape = Shape(font, word);
            return shape.usable ? &shape : nullptr;
        };
        return textshaping::BreakLines<WordShape>(text.text, limit, text.wordWrap, font.spaceWidth, shapeOf, words_, lines_,
                                                  maxWidth);
    }

    bool DrawPlainText(const TextObject& text, FontEntry& font) {
        const Rect& r = text.bounds;
        // Held at 0 when the gaps are wider than the box, since a negative limit means something
        // else to pango.
        const double availableWidth = std::max(0.0, r.width - 2 * text.gapX);
        const int limit = pango_units_from_double(availableWidth);
        int maxWidth = 0;
        // Nothing has been drawn or flushed so far, so refusing is harmless.
        if (!BreakPlainText(text, font, limit, maxWidth)) return false;
        const double lineHeight = font.lineHeight / double(PANGO_SCALE);
        const double totalHeight = lineHeight * static_cast<double>(lines_.size());
        const double availableHeight = r.height - 2 * text.gapY;
        double y = r.top + text.gapY;
        // With 60 units of room and 40 of text, centring adds 10 and bottom alignment 20. A text
        // too high gives negative values: centred it overflows at both ends, at the bottom it
        // loses its first lines.
        if (text.vAlign == VAlign::Center) y += (availableHeight - totalHeight) / 2;
        else if (text.vAlign == VAlign::Bottom) y += availableHeight - totalHeight;
        // The tolerance of 0.01 keeps rounding in the heights from clipping a text that fits
        // exactly; a clipped text costs an extra flush and a drawing call of its own.
        const bool clip = totalHeight > availableHeight + 0.01 || maxWidth > limit;
        if (clip) {
            // Earlier glyphs and lines must go out before the clip is set, or they would be cut to
            // this box.
            Flush();
            if (pdf_) {
                pdf_->PushClip(r);
            } else {
                cairo_save(cr_);
                cairo_rectangle(cr_, r.left, r.top, r.width, r.height);
                cairo_clip(cr_);
            }
        }
        // Clipped glyphs are gathered apart and drawn at once, while their clip is in force; the
        // others join the waiting group of their font and colour.
        std::vector<cairo_glyph_t>& glyphs = clip ? glyphs_ : GlyphsFor(font, text.font.color);
        glyphs_.clear();
        const double ascent = font.ascent / double(PANGO_SCALE);
        for (const textshaping::Line& line : lines_) {
            // Offsets computed as pango computes them, in its units.
            int offset = 0;
            if (text.hAlign == HAlign::Right) {
                offset = limit - line.width;
            } else if (text.hAlign == HAlign::Center) {
                offset = (limit - line.width) / 2;
                // When limit and width are both whole page units, the start is rounded to a whole
                // one as well. A limit of 102400 and a width of 52224 give 25088, or 24.5 units,
                // which becomes 25600, or 25.
                if (((limit | line.width) & (PANGO_SCALE - 1)) == 0) offset = PANGO_UNITS_ROUND(offset);
            }
            const double x = r.left + text.gapX + offset / double(PANGO_SCALE);
            const double baseline = y + ascent;
            // Summed in whole pango units and converted per glyph, so rounding errors do not build
            // up along the line.
            int advance = 0;
            for (std::size_t w = line.firstWord; w < line.endWord; ++w) {
                if (writeSpaces_ && font.spaceHasGlyph) {
                    // Each blank gets a glyph at its own place. Whether or not glyphs are written,
                    // the advance below is the same, so words stand equally in pictures and PDFs.
                    for (int s = 0; s < words_[w].spacesBefore; ++s)
                        glyphs.push_back({font.spaceGlyph, x + (advance + s * font.spaceWidth) / double(PANGO_SCALE), baseline});
                }
                advance += words_[w].spacesBefore * font.spaceWidth;
                const double origin = x + advance / double(PANGO_SCALE);
                const WordShape& shape = *words_[w].shape;
                for (std::uint32_t g = 0; g < shape.glyphCount; ++g) {
                    const WordGlyph& glyph = font.glyphs[shape.firstGlyph + g];
                    glyphs.push_back({glyph.index, origin + glyph.x, baseline + glyph.y});
                }
                advance += shape.width;
            }
            y += lineHeight;
        }
        if (clip && pdf_) {
            // Glyphs that start past the box are not seen: not written either,
            // so that text extraction reads what is shown.
            const double right = r.left + r.width, bottom = r.top + r.height;
            // With the bottom at 100 and an ascent of 12, a baseline at 113 has its line top at
            // 101 and is dropped; one at 110 starts at 98, stays, and is cut by the clip.
            std::erase_if(glyphs_, [&](const cairo_glyph_t& g) { return g.x >= right || g.y - ascent >= bottom; });
            pdf_->ShowGlyphs(font.font.get(), text.font.color, glyphs_.data(), glyphs_.size());
            pdf_->Pop();
        } else if (clip) {
            if (!glyphs_.empty()) {
                Source(text.font.color);
                cairo_set_scaled_font(cr_, font.scaledFont);
                cairo_show_glyphs(cr_, glyphs_.data(), static_cast<int>(glyphs_.size()));
            }
            // Also needed when there were no glyphs, as the clip has been set in any case.
            Restore();
        }
        return true;
    }

    // ---- simple markup: the same, over runs of several looks ----

    // Breaks a markup text into richLines_ of richPieces_; false when pango
    // must lay it out. `height` in pango units.
    bool BreakRichText(const TextObject& text, int limit, int& maxWidth, int& height) {
        // The counterpart of BreakPlainText for interpreted markup, with the same refusals for
        // turned, justified and decorated texts.
        if (!options_.ownLineBreaking || !text.markup || !options_.interpretMarkup || text.rotation != 0 ||
            text.hAlign == HAlign::Block || (text.font.style & (kUnderline | kStrikeOut)))
            return false;
        // Markup beyond what ReadSimpleMarkup takes, or markup that leaves no text, goes to the
        // pango layout.
        if (!ReadSimpleMarkup(text.text, text.font, richText_, markupRuns_) || richText_.empty()) return false;
        // The fonts of the runs, the text's own last.
        runFonts_.clear();
        runMetrics_.clear();
        // Runs one past the last run on purpose: the extra entry in runFonts_ and runMetrics_
        // holds the text's own font, under the index markupRuns_.size().
        for (std::size_t r = 0; r <= markupRuns_.size(); ++r) {
            FontEntry& font = FontFor(r < markupRuns_.size() ? markupRuns_[r].font : text.font);
            // One run without a loadable font sends the whole text to pango; nothing has been
            // drawn yet.
            if (!font.scaledFont) return false;
            runFonts_.push_back(&font);
            runMetrics_.push_back({font.ascent, font.lineHeight - font.ascent, font.spaceWidth, font.spaceUsable,
                                   font.emptyAscent, font.emptyDescent});
        }
        // Started over only between texts: richPieces_ points into the caches.
        for (FontEntry* font : runFonts_)
            if (font->words.size() >= kWordCacheLimit) {
                font->words.clear();
                font->glyphs.clear();
            }
        const auto metricsOf = [&](std::size_t run) -> const textshaping::LookMetrics* { return &runMetrics_[run]; };
        const auto shapeOf = [&](std::size_t run, std::string_view word) -> const WordShape* {
            const WordShape& shape = Shape(*runFonts_[run], word);
            return shape.usable ? &shape : nullptr;
        };
        // Characters in runs of different items are not kerned against each other, so their
        // distance stays unchanged.
        const auto kernOf = [&](std::size_t leftRun, char32_t left, std::size_t rightRun, char32_t right) {
            // Runs of one item have one font.
            return markupRuns_[leftRun].item == markupRuns_[rightRun].item ? Kerning(*runFonts_[leftRun], left, right) : 0;
        };
        return textshaping::BreakRichLines<WordShape>(richText_, markupRuns_, limit, text.wordWrap, metricsOf, shapeOf,
                                                      kernOf, richPieces_, richLines_, maxWidth, height);
    }

    // How much two neighbouring characters move together when shaped as
    // one (pair kerning), once per font and pair.
    int Kerning(FontEntry& font, char32_t left, char32_t right) {
        // The order counts: 'A' then 'V' has the key 0x0000004100000056, 'V' then 'A' another one.
        const std::uint64_t key = (static_cast<std::uint64_t>(left) << 32) | right;
        if (auto found = font.kerning.find(key); found != font.kerning.end()) return found->second;
        // Stored as the result when the pair cannot be measured, so the attempt is not repeated.
        int kern = textshaping::kNoKerning;
        // Letters, digits, punctuation and blanks of the Latin script only:
        // a mark or another script shaped beside them is left to pango.
        const auto latin = [](char32_t c) { return (c >= 0x20 && c < 0x7F) || wordbreak::IsPlainWordChar(c); };
        if (latin(left) && latin(right)) {
            std::string first, second;
            corvexa::AppendUtf8(first, left);
            corvexa::AppendUtf8(second, right);
            // Both references stay valid although the second Shape call may add a word, because
            // the map's nodes do not move.
            const WordShape& a = left == U' ' ? Shape(font, " ") : Shape(font, first);
            const int aWidth = left == U' ' ? font.spaceWidth : a.width;
            const bool aUsable = left == U' ' ? font.spaceUsable : a.usable;
            const WordShape& b = Shape(font, second);
            const int bWidth = right == U' ' ? font.spaceWidth : b.width;
            const bool bUsable = right == U' ' ? font.spaceUsable : b.usable;
            if (aUsable && bUsable) {
                if (measuredFont_ != &font) {
                    pango_layout_set_font_description(measureLayout_.get(), font.description.get());
                    measuredFont_ = &font;
                }
                int together = 0;
                // Shapes the pair for its width alone, hence the callback that drops the glyphs.
                // Widths of 700 and 680 apart and 1300 together give a kerning of -80.
                if (textshaping::ShapeWord(measureLayout_.get(), font.scaledFont, first + second, together,
                                           [](PangoGlyph, int, int) {}))
                    kern = together - aWidth - bWidth;
            }
        }
        font.kerning.emplace(key, kern);
        return kern;
    }

    // Sets a markup text in three passes: line origins, then highlights, then glyphs. Unlike plain
    // texts it draws at once and leaves nothing waiting.
    bool DrawRichText(const TextObject& text) {
        const Rect& r = text.bounds;
        const double availableWidth = std::max(0.0, r.width - 2 * text.gapX);
        const int limit = pango_units_from_double(availableWidth);
        int maxWidth = 0, heightUnits = 0;
        if (!BreakRichText(text, limit, maxWidth, heightUnits)) return false;
        const double totalHeight = heightUnits / double(PANGO_SCALE);
        const double availableHeight = r.height - 2 * text.gapY;
        // What would be clipped is left to pango's layout, clipped as it always was.
        if (totalHeight > availableHeight + 0.01 || maxWidth > limit) return false;
        double top = r.top + text.gapY;
        if (text.vAlign == VAlign::Center) top += (availableHeight - totalHeight) / 2;
        else if (text.vAlign == VAlign::Bottom) top += availableHeight - totalHeight;
        // A run index equal to markupRuns_.size() means the text's own look, which has the font's
        // colour and no background.
        const auto colorOf = [&](std::size_t run) {
            return run < markupRuns_.size() ? markupRuns_[run].font.color : text.font.color;
        };
        const auto backgroundOf = [&](std::size_t run) {
            return run < markupRuns_.size() ? markupRuns_[run].background : kNoColor;
        };
        // Where each line starts: its left end and baseline.
        richOrigins_.clear();
        // Origins are worked out beforehand because two passes use them. Lines may differ in
        // height here, so the top moves by each line's own ascent and descent.
        for (const textshaping::RichLine& line : richLines_) {
            int offset = 0;
            if (text.hAlign == HAlign::Right) {
                offset = limit - line.width;
            } else if (text.hAlign == HAlign::Center) {
                offset = (limit - line.width) / 2;
                if (((limit | line.width) & (PANGO_SCALE - 1)) == 0) offset = PANGO_UNITS_ROUND(offset);
            }
            richOrigins_.push_back({r.left + text.gapX + offset / double(PANGO_SCALE), top + line.ascent / double(PANGO_SCALE)});
            top += (line.ascent + line.descent) / double(PANGO_SCALE);
        }
        // What waits is drawn first: this text goes out now, stretch by
        // stretch in reading order, so that it reads back as written.
        Flush();
        // Highlighted stretches under every glyph: one rectangle per
        // stretch of a look on a line, as high as its font.
        for (std::size_t l = 0; l < richLines_.size(); ++l) {
            const auto [x, baseline] = richOrigins_[l];
            int advance = 0;
            // The inner loop moves p over pieces of one run and takes at least the first, so the
            // outer loop always gets on.
            for (std::size_t p = richLines_[l].firstPiece; p < richLines_[l].endPiece;) {
                const std::size_t run = richPieces_[p].run;
                const int start = advance;
                for (; p < richLines_[l].endPiece && richPieces_[p].run == run; ++p) advance += richPieces_[p].width;
                // The blank at the end of a line is not highlighted: pieces of 3000 and 500 with a
                // final blank of 500 give a rectangle 3000 wide. The line ends here, so the
                // shortened advance is not used for later pieces.
                if (p == richLines_[l].endPiece) advance -= richLines_[l].finalBlank;
                const Color background = backgroundOf(run);
                if (background == kNoColor) continue;
                const FontEntry& font = *runFonts_[run];
                const Rect area{x + start / double(PANGO_SCALE), baseline - font.ascent / double(PANGO_SCALE),
                                (advance - start) / double(PANGO_SCALE), font.lineHeight / double(PANGO_SCALE)};
                if (pdf_) {
                    pdf_->FillRect(area, background);
                } else {
                    Source(background);
                    cairo_rectangle(cr_, area.left, area.top, area.width, area.height);
                    cairo_fill(cr_);
                }
            }
        }
        // The glyphs, one stretch per look and line.
        glyphs_.clear();
        richRuns_.clear();
        for (std::size_t l = 0; l < richLines_.size(); ++l) {
            const auto [x, baseline] = richOrigins_[l];
            int advance = 0;
            for (std::size_t p = richLines_[l].firstPiece; p < richLines_[l].endPiece; ++p) {
                const auto& piece = richPieces_[p];
                FontEntry& font = *runFonts_[piece.run];
                // A stretch ends where the look or the line changes. Its start is kept as an
                // index, since glyphs_ may still move while it grows.
                if (richRuns_.empty() || richRuns_.back().run != piece.run || richRuns_.back().line != l)
                    richRuns_.push_back({piece.run, l, glyphs_.size()});
                // A piece without a shape is made of blanks: it may write blank glyphs, and its
                // width moves the line on either way.
                if (!piece.shape) {
                    if (writeSpaces_ && font.spaceHasGlyph)
                        for (std::size_t s = 0; s < piece.text.size(); ++s)
                            glyphs_.push_back({font.spaceGlyph,
                                               x + (advance + static_cast<int>(s) * font.spaceWidth) / double(PANGO_SCALE),
                                               baseline});
                } else {
                    const double origin = x + advance / double(PANGO_SCALE);
                    for (std::uint32_t g = 0; g < piece.shape->glyphCount; ++g) {
                        const WordGlyph& glyph = font.glyphs[piece.shape->firstGlyph + g];
                        glyphs_.push_back({glyph.index, origin + glyph.x, baseline + glyph.y});
                    }
                }
                // Uses the piece's width and not the shape's, so that the glyphs follow the same
                // widths as the highlights above.
                advance += piece.width;
            }
        }
        if (pdf_) {
            std::vector<PdfDocumentWriter::GlyphRun>& runs = pdfRuns_;
            runs.clear();
            for (std::size_t i = 0; i < richRuns_.size(); ++i) {
                // A stretch reaches to the start of the next one, the last to the end of glyphs_.
                // With starts 0, 5, 9 and 12 glyphs they hold 5, 4 and 3.
                const std::size_t end = i + 1 < richRuns_.size() ? richRuns_[i + 1].firstGlyph : glyphs_.size();
                // Stretches without glyphs, such as blanks that are not written, are left out.
                // Pointers into glyphs_ are taken only now that it no longer grows.
                if (end > richRuns_[i].firstGlyph)
                    runs.push_back({runFonts_[richRuns_[i].run]->font.get(), colorOf(richRuns_[i].run),
                                    glyphs_.data() + richRuns_[i].firstGlyph, end - richRuns_[i].firstGlyph});
            }
            pdf_->ShowGlyphRuns(runs);
            return true;
        }
        for (std::size_t i = 0; i < richRuns_.size(); ++i) {
            const std::size_t end = i + 1 < richRuns_.size() ? richRuns_[i + 1].firstGlyph : glyphs_.size();
            if (end == richRuns_[i].firstGlyph) continue;
            Source(colorOf(richRuns_[i].run));
            cairo_set_scaled_font(cr_, runFonts_[richRuns_[i].run]->scaledFont);
            cairo_show_glyphs(cr_, glyphs_.data() + richRuns_[i].firstGlyph,
                              static_cast<int>(end - richRuns_[i].firstGlyph));
        }
        return true;
    }

    // ---- everything else: pango lays the text out ----

    PangoLayout* LayoutFor(const TextObject& text, FontEntry& font, double width) {
        // The key is the raw bytes of font address, width and options, a head of fixed length,
        // followed by the text. Colour and position are missing on purpose: they are applied when
        // drawing, so texts differing just in these share a layout. A new option that changes the
        // layout must go into the key.
        key_.clear();
        key_.append(reinterpret_cast<const char*>(&font), sizeof(FontEntry*));
        const int widthUnits = pango_units_from_double(width);
        key_.append(reinterpret_cast<const char*>(&widthUnits), sizeof widthUnits);
        key_ += static_cast<char>(text.hAlign);
        key_ += text.wordWrap ? 'w' : '-';
        key_ += text.hyphenate ? 'y' : '-';
        key_ += (text.markup && options_.interpretMarkup) ? 'm' : '-';
        key_ += static_cast<char>(text.font.style & (kUnderline | kStrikeOut));
        key_ += text.text;
        auto found = layoutIndex_.find(key_);
        if (found != layoutIndex_.end()) {
            // Moves the entry to the front as most recently used; splicing keeps the iterators in
            // layoutIndex_ valid.
            layouts_.splice(layouts_.begin(), layouts_, found->second);
            return found->second->layout.get();
        }
        GObjectPtr<PangoLayout> layout;
        if (layouts_.size() >= kLayoutCacheSize) {
            // Reuse the least recently used layout object.
            layout = std::move(layouts_.back().layout);
            // The index entry is erased first, because its key is read from the list entry that
            // the next line destroys.
            layoutIndex_.erase(layouts_.back().key);
            layouts_.pop_back();
            // A reused layout would otherwise bring the attributes of its former text along.
            pango_layout_set_attributes(layout.get(), nullptr);
        } else {
            layout.reset(pango_layout_new(context_.get()));
        }
        PangoLayout* l = layout.get();
        pango_layout_set_font_description(l, font.description.get());
        // A width of -1 turns wrapping off; line breaks in the text itself still count.
        pango_layout_set_width(l, text.wordWrap ? widthUnits : -1);
        // Breaks between words, and inside a word when it is too long for a line.
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_justify(l, text.hAlign == HAlign::Block);
        pango_layout_set_alignment(l, text.hAlign == HAlign::Right    ? PANGO_ALIGN_RIGHT
                                      : text.hAlign == HAlign::Center ? PANGO_ALIGN_CENTER
                                                                      : PANGO_ALIGN_LEFT);
        AttrListPtr attributes;
        bool parsed = false;
        if (text.markup && options_.interpretMarkup) {
            PangoAttrList* list = nullptr;
            char* plain = nullptr;
            // When the markup cannot be parsed, the text is set as it stands, tags included. On
            // success both results are ours: the list goes to the smart pointer and the plain text
            // is freed after the layout has copied it.
            if (pango_parse_markup(text.text.c_str(), static_cast<int>(text.text.size()), 0, &list, &plain, nullptr,
                                   nullptr)) {
                attributes.reset(list);
                pango_layout_set_text(l, plain, -1);
                g_free(plain);
                parsed = true;
            }
        }
        if (!parsed) pango_layout_set_text(l, text.text.c_str(), static_cast<int>(text.text.size()));
        if (text.font.style & (kUnderline | kStrikeOut)) {
            if (!attributes) attributes.reset(pango_attr_list_new());
            // A new attribute covers the whole text, and the list takes ownership of it.
            if (text.font.style & kUnderline) pango_attr_list_insert(attributes.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (text.font.style & kStrikeOut) pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
        }
        if (!text.hyphenate) {
            // The list may exist already, from the markup or the decorations, and is then
            // extended, not replaced.
            if (!attributes) attributes.reset(pango_attr_list_new());
            pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
        }
        // The layout takes its own reference, so ours may go at the end of the method. A null list
        // is fine and means no attributes.
        pango_layout_set_attributes(l, attributes.get());
        layouts_.push_front({key_, std::move(layout)});
        layoutIndex_.emplace(key_, layouts_.begin());
        // Owned by the cache: use it before asking for other layouts, as later misses can hand the
        // same object to another text.
        return l;
    }

public:
    // Height the text needs (gaps included) at the width of its bounds.
    double TextHeight(const TextObject& text) {
        // An empty text still takes its upper and lower gap.
        if (text.text.empty() || text.font.sizePt <= 0) return 2 * text.gapY;
        FontEntry& font = FontFor(text.font);
        const double angle = std::fmod(text.rotation, 360.0);
        // A quarter turn either way, within half a degree. The remainder keeps its sign and drops
        // full turns: 450 counts as 90, and -270 is caught by the second test.
        const bool sideways = std::abs(std::abs(angle) - 90) < 0.5 || std::abs(std::abs(angle) - 270) < 0.5;
        if (sideways) return text.bounds.height;  // a turned text grows sideways, not down
        const double availableWidth = std::max(0.0, text.bounds.width - 2 * text.gapX);
        int maxWidth = 0;
        // Follows the order used for drawing, so the height found is that of the lines drawn. A
        // change to the conditions of one breaking method thus changes measuring and drawing
        // together.
        if (BreakPlainText(text, font, pango_units_from_double(availableWidth), maxWidth))
            return static_cast<double>(lines_.size()) * font.lineHeight / double(PANGO_SCALE) + 2 * text.gapY;
        int heightUnits = 0;
        if (BreakRichText(text, pango_units_from_double(availableWidth), maxWidth, heightUnits))
            return heightUnits / double(PANGO_SCALE) + 2 * text.gapY;
        PangoRectangle logical;
        // Uses the same width as DrawLaidOutText, so drawing the text with this renderer later can
        // find the layout in the cache.
        pango_layout_get_extents(LayoutFor(text, font, availableWidth), nullptr, &logical);
        return logical.height / double(PANGO_SCALE) + 2 * text.gapY;
    }

private:
    // Places a pango layout in an upright box of its own, which is then turned about the centre of
    // the text's bounds. The clip stays the unturned bounds.
    void DrawLaidOutText(const TextObject& text, FontEntry& font) {
        const Rect& r = text.bounds;
        const double angle = std::fmod(text.rotation, 360.0);
        const bool sideways = std::abs(std::abs(angle) - 90) < 0.5 || std::abs(std::abs(angle) - 270) < 0.5;
        // A text turned by a quarter runs along the box's height.
        const double boxWidth = sideways ? r.height : r.width;
        const double boxHeight = sideways ? r.width : r.height;
        const double availableWidth = std::max(0.0, boxWidth - 2 * text.gapX);
        PangoLayout* layout = LayoutFor(text, font, availableWidth);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double textHeight = logical.height / double(PANGO_SCALE);
        const double availableHeight = boxHeight - 2 * text.gapY;
        double y = text.gapY;
        if (text.vAlign == VAlign::Center) y += (availableHeight - textHeight) / 2;
        else if (text.vAlign == VAlign::Bottom) y += availableHeight - textHeight;
        double x = text.gapX;
        if (!text.wordWrap) {
            // Without a width pango aligns nothing: place the line ourselves.
            const double textWidth = logical.width / double(PANGO_SCALE);
            if (text.hAlign == HAlign::Right) x += availableWidth - textWidth;
            else if (text.hAlign == HAlign::Center) x += (availableWidth - textWidth) / 2;
            // The extents may not begin at 0, so their left edge is taken off to put the visible
            // line where it was reckoned.
            x -= logical.x / double(PANGO_SCALE);
        }
        Flush();
        if (pdf_) {
            // The clip comes before the transformation, so it is given in page units.
            pdf_->PushClip(r);
            if (angle != 0) {
                // Same steps as below: to the centre, turn, back by half the box.
                const double radians = -angle * kPi / 180, c = std::cos(radians), s = std::sin(radians);
                const double cx = r.left + r.width / 2, cy = r.top + r.height / 2;
                // Bounds of 20 x 100 at the origin, turned by 90: c = 0, s = -1 and centre (10,
                // 50) put the layout's origin at (0, 100). The text starts at the lower left and
                // runs upwards, with further lines to the right.
                pdf_->Transform(c, s, -s, c, cx - (c * boxWidth / 2 - s * boxHeight / 2),
                                cy - (s * boxWidth / 2 + c * boxHeight / 2));
            } else {
                pdf_->Transform(1, 0, 0, 1, r.left, r.top);
            }
            pdf_->ShowLayout(layout, x, y, text.font.color);
            pdf_->Pop();
            return;
        }
        cairo_save(cr_);
        cairo_rectangle(cr_, r.left, r.top, r.width, r.height);
        cairo_clip(cr_);
        if (angle != 0) {
            cairo_translate(cr_, r.left + r.width / 2, r.top + r.height / 2);
            // Positive cairo angles turn clockwise on a page whose y grows downwards; the minus
            // sign makes a positive rotation turn the text counter-clockwise.
            cairo_rotate(cr_, -angle * kPi / 180);
            cairo_translate(cr_, -boxWidth / 2, -boxHeight / 2);
        } else {
            cairo_translate(cr_, r.left, r.top);
        }
        lastColor_ = kNoColor;
        Source(text.font.color);
        // pango_cairo_show_layout puts the top left of the layout at the current point, not its
        // baseline.
        cairo_move_to(cr_, x, y);
        pango_cairo_show_layout(cr_, layout);
        Restore();
    }

    // Keeps its key so that the index entry can be found when the layout is pushed out of the
    // cache.
    struct CachedLayout {
        std::string key;
        GObjectPtr<PangoLayout> layout;
    };

    // Borrowed; the caller keeps the context alive as long as the renderer.
    cairo_t* cr_;
    RenderOptions options_;
    PdfDocumentWriter* pdf_;  // when set, pages go there; cr_ only measures
    bool writeSpaces_ = false;
    GObjectPtr<PangoContext> context_;
    GObjectPtr<PangoLayout> measureLayout_;
    // The font now set in measureLayout_. Whoever sets another font there must update this, or
    // words are shaped in the wrong font.
    FontEntry* measuredFont_ = nullptr;
    std::vector<std::unique_ptr<FontEntry>> fonts_;
    FontEntry* lastFont_ = nullptr;
    Color lastColor_ = kNoColor;
    // Points into a font's word cache and is valid until that cache is next cleared.
    std::vector<textshaping::Word<WordShape>> words_;
    std::vector<textshaping::Line> lines_;
    std::string richText_;
    std::vector<MarkupRun> markupRuns_;
    std::vector<FontEntry*> runFonts_;
    std::vector<textshaping::LookMetrics> runMetrics_;
    std::vector<textshaping::RichPiece<WordShape>> richPieces_;
    std::vector<textshaping::RichLine> richLines_;
    std::vector<std::pair<double, double>> richOrigins_;  // of each line: left end, baseline
    struct RichRun {
        std::size_t run, line, firstGlyph;  // into glyphs_
    };
    std::vector<RichRun> richRuns_;
    std::vector<PdfDocumentWriter::GlyphRun> pdfRuns_;
    // Scratch for clipped plain texts and for markup texts; pdfRuns_ and richRuns_ refer into it
    // until it is next filled.
    std::vector<cairo_glyph_t> glyphs_;
    std::vector<PendingGlyphs> pendingGlyphs_;
    std::vector<PendingStrokes> strokes_;
    std::unique_ptr<PangoGlyphString, Releaser<pango_glyph_string_free>> glyphString_;
    std::string key_;
    // Most recently used first, so the back is the one to reuse.
    std::list<CachedLayout> layouts_;
    std::unordered_map<std::string, std::list<CachedLayout>::iterator, StringHash, std::equal_to<>> layoutIndex_;
    // The shared bytes are kept so that the address stays unique while cached.
    std::unordered_map<const std::string*, std::pair<std::shared_ptr<const std::string>, SurfacePtr>> images_;
};

PageRenderer::PageRenderer(cairo_t* cr, const RenderOptions& options) : impl_(std::make_unique<Impl>(cr, options, nullptr)) {}
// Pages go to the writer, while the cairo context still supplies the scale and target that fonts
// are measured for. Writer and context must both outlive the renderer.
PageRenderer::PageRenderer(cairo_t* measuring, const RenderOptions& options, PdfDocumentWriter& pdf)
    : impl_(std::make_unique<Impl>(measuring, options, &pdf)) {}
// Defined here, where Impl is complete, as unique_ptr needs for deleting it.
PageRenderer::~PageRenderer() = default;
void PageRenderer::DrawPage(const PreparedPage& page) { impl_->DrawPage(page); }
double PageRenderer::TextHeight(const TextObject& text) { return impl_->TextHeight(text); }

// Members are built from top to bottom and destroyed in reverse: the renderer borrows the context,
// which draws on the surface, so this order must stay.
struct RenderedTextMeasurer::State {
    explicit State(bool ownLineBreaking) : renderer(cr.get(), RenderOptions{true, ownLineBreaking}) {}
    // One pixel is enough, because this surface is there for measuring and no page is drawn on it.
    SurfacePtr surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)};
    CairoPtr cr{Scaled(surface.get())};
    PageRenderer renderer;

    // The PDF's scale, so that fonts are measured exactly as they are drawn.
    static cairo_t* Scaled(cairo_surface_t* surface) {
        cairo_t* cr = cairo_create(surface);
        // A factor of 0.75: 96 page units become 72 points. It is set before the renderer is
        // built, which reads the scale in its constructor.
        cairo_scale(cr, 72.0 / 96.0, 72.0 / 96.0);
        return cr;
    }
};

RenderedTextMeasurer::RenderedTextMeasurer(bool ownLineBreaking) : state_(std::make_unique<State>(ownLineBreaking)) {}
RenderedTextMeasurer::~RenderedTextMeasurer() = default;
double RenderedTextMeasurer::TextHeight(const TextObject& text) { return state_->renderer.TextHeight(text); }

}  // namespace report::render
