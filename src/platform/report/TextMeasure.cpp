/*
 * Measures the height and width of text for a given font by way of Pango. Each request first finds
 * or builds a cached entry for the font. Text is then broken into lines from cached word widths
 * where possible, and a result of -1 from that path sends the text to a full Pango layout, whose
 * results are cached as well. Inside, sizes are integer Pango units (1024 to a unit of the
 * result), divided only on return. Calls share the layouts, caches and scratch buffers without
 * locking, so calls on one measurer must not overlap.
 */
#include "platform/report/TextMeasure.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Text.h"
#include "platform/report/TextShaping.h"

namespace report {
namespace {

struct GObjectDeleter {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
// Adopts the reference that a create or load call returns. A borrowed pointer, such as the default
// font map, must not be put in here, or it would be released once too often.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct FontOptionsDeleter {
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
struct AttrListDeleter {
    void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};

// Being transparent, it lets the word cache be searched with a string_view, so a hit builds no
// std::string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct WordWidth {
    // While this is false the width means nothing and the word cannot be used for our own line
    // breaking.
    bool usable = false;
    int width = 0;           // pango units
};

struct FontEntry {
    Font key;
    std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description;
    GObjectPtr<PangoFont> font;
    // Borrowed from the font above and valid only as long as that is held; null when no font could
    // be loaded, which rules out our own line breaking.
    cairo_scaled_font_t* scaledFont = nullptr;
    int lineHeight = 0;      // pango units
    int ascent = 0;
    int emptyAscent = 0, emptyDescent = 0;  // of a line with no text
    // A copy rather than a reference into the word cache, so it survives when that cache is
    // cleared.
    WordWidth space;
    std::unordered_map<std::string, WordWidth, StringHash, std::equal_to<>> words;
    // Pair kerning: left character << 32 | right character.
    std::unordered_map<std::uint64_t, int> kerning;
};

// Counted per font and checked before a text begins, so a single text may push the cache past it.
constexpr std::size_t kWordCacheLimit = 200000;
constexpr std::size_t kLayoutCacheLimit = 20000;


}  // namespace

struct TextMeasurer::Impl {
    GObjectPtr<PangoContext> context;
    GObjectPtr<PangoLayout> wordLayout;     // shapes single words
    GObjectPtr<PangoLayout> textLayout;     // lays out whole texts
    // Held by pointer so that an entry keeps its address as the vector grows. The pointers below,
    // the run fonts and the layout cache keys rely on that, and on entries not being removed.
    std::vector<std::unique_ptr<FontEntry>> fonts;
    FontEntry* lastFont = nullptr;
    // The font whose description is now set on wordLayout. Code that sets another one there must
    // update this too, or words get shaped in the wrong font.
    FontEntry* wordLayoutFont = nullptr;
    // Full-layout results by font, width, flags and text.
    std::unordered_map<std::string, double> layoutHeights;
    // Scratch buffer for the cache key, kept as a member to reuse its memory.
    std::string key;
    bool ownLineBreaking = true;

    explicit Impl(bool ownBreaking) : ownLineBreaking(ownBreaking) {
        PangoFontMap* fontMap = pango_cairo_font_map_get_default();
        context.reset(pango_font_map_create_context(fontMap));
        pango_cairo_context_set_resolution(context.get(), 96);
        std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
        // Unhinted metrics keep advances from being rounded to whole pixels, so the widths of
        // single words can be added up without piling up rounding errors.
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context.get(), options.get());
        wordLayout.reset(pango_layout_new(context.get()));
        textLayout.reset(pango_layout_new(context.get()));
    }

    // Looks at the last font used, then through all entries, and builds a new one on a miss.
    // Colour is not compared, since it has no effect on size: two fonts that differ only in colour
    // share an entry.
    FontEntry& FontFor(const Font& requested) {
        if (lastFont && lastFont->key.sizePt == requested.sizePt && lastFont->key.style == requested.style &&
            lastFont->key.name == requested.name)
            return *lastFont;
        for (auto& entry : fonts)
            if (entry->key.sizePt == requested.sizePt && entry->key.style == requested.style && entry->key.name == requested.name)
                return *(lastFont = entry.get());
        auto entry = std::make_unique<FontEntry>();
        entry->key = requested;
        entry->key.color = 0;
        entry->description.reset(pango_font_description_new());
        pango_font_description_set_family(entry->description.get(), requested.name.c_str());
        // Keeps the size in a range that fits Pango's integers; a size that is not finite becomes
        // 10 points. For example, 10 points is stored as 10 * 1024 = 10240.
        const double size = std::isfinite(requested.sizePt) ? std::clamp(requested.sizePt, 0.5, 1500.0) : 10.0;
        pango_font_description_set_size(entry->description.get(), static_cast<int>(std::lround(size * PANGO_SCALE)));
        pango_font_description_set_weight(entry->description.get(), (requested.style & kBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(entry->description.get(), (requested.style & kItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        entry->font.reset(pango_context_load_font(context.get(), entry->description.get()));
        if (entry->font) entry->scaledFont = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(entry->font.get()));
        pango_layout_set_font_description(wordLayout.get(), entry->description.get());
        wordLayoutFont = entry.get();
        pango_layout_set_text(wordLayout.get(), "Ag", 2);
        PangoRectangle logical;
        // The logical rectangle is measured from the baseline with y pointing down, so its top is
        // negative: y = -12000 and height = 15000 give an ascent of 12000 and leave 3000 below the
        // baseline.
        pango_layout_line_get_extents(pango_layout_get_line_readonly(wordLayout.get(), 0), nullptr, &logical);
        entry->lineHeight = logical.height;
        entry->ascent = -logical.y;
        if (entry->font) {
            PangoFontMetrics* metrics = pango_font_get_metrics(entry->font.get(), pango_context_get_language(context.get()));
            entry->emptyAscent = pango_font_metrics_get_ascent(metrics);
            entry->emptyDescent = pango_font_metrics_get_descent(metrics);
            pango_font_metrics_unref(metrics);
        }
        fonts.push_back(std::move(entry));
        FontEntry& made = *fonts.back();
        // Comes after the entry is stored and its layout font noted; moving the unique_ptr leaves
        // the entry's address as it was, so wordLayoutFont still matches.
        made.space = Word(made, " ");
        return *(lastFont = &made);
    }

    // The word's width, shaped once per font; the reference stays valid
    // until the cache starts over, which happens only between texts.
    const WordWidth& Word(FontEntry& font, std::string_view word) {
        auto found = font.words.find(word);
        if (found != font.words.end()) return found->second;
        WordWidth result;
        if (font.scaledFont) {
            if (wordLayoutFont != &font) {
                pango_layout_set_font_description(wordLayout.get(), font.description.get());
                wordLayoutFont = &font;
            }
            result.usable = textshaping::ShapeWord(wordLayout.get(), font.scaledFont, word, result.width,
                                                   [](PangoGlyph, int, int) {});
        }
        // Unusable words are stored too, so they are not shaped again. Insertions leave references
        // to other entries intact; only clearing the map ends them.
        return font.words.emplace(std::string(word), result).first->second;
    }

    // Lines of a plain text broken at blanks; -1 when pango must decide.
    int PlainLines(FontEntry& font, std::string_view all, int limit, bool wordWrap, int* widest) {
        if (!ownLineBreaking || !font.scaledFont || !font.space.usable) return -1;
        // Must happen before breaking begins, because words looked up during it are handed on as
        // pointers into this map.
        if (font.words.size() >= kWordCacheLimit) font.words.clear();
        int maxWidth = 0;
        const auto shapeOf = [&](std::string_view word) -> const WordWidth* {
            const WordWidth& w = Word(font, word);
            return w.usable ? &w : nullptr;
        };
        if (!textshaping::BreakLines<WordWidth>(all, limit, wordWrap, font.space.width, shapeOf, words, lines, maxWidth))
            return -1;
        if (widest) *widest = maxWidth;
        return static_cast<int>(lines.size());
    }

    // Height in pango units of a text in simple markup broken at blanks; -1
    // when pango must decide.
    int RichHeight(const Font& base, std::string_view markup, int limit, bool wordWrap) {
        // Underlined or struck-out base styles are left to Pango.
        if (!ownLineBreaking || (base.style & (kUnderline | kStrikeOut))) return -1;
        if (!ReadSimpleMarkup(markup, base, richText, markupRuns) || richText.empty()) return -1;
        runFonts.clear();
        runMetrics.clear();
        // Runs one step past the last run to add the base font, so index markupRuns.size() is
        // valid in both runFonts and runMetrics.
        for (std::size_t r = 0; r <= markupRuns.size(); ++r) {
            FontEntry& font = FontFor(r < markupRuns.size() ? markupRuns[r].font : base);
            if (!font.scaledFont) return -1;
            // Started over only between texts: the pieces point into the cache.
            if (font.words.size() >= kWordCacheLimit) font.words.clear();
            runFonts.push_back(&font);
            // The second value is the part of the line below the baseline: a line height of 15000
            // with an ascent of 12000 gives 3000.
            runMetrics.push_back({font.ascent, font.lineHeight - font.ascent, font.space.width, font.space.usable,
                                  font.emptyAscent, font.emptyDescent});
        }
        const auto metricsOf = [&](std::size_t run) -> const textshaping::LookMetrics* { return &runMetrics[run]; };
        const auto shapeOf = [&](std::size_t run, std::string_view word) -> const WordWidth* {
            const WordWidth& w = Word(*runFonts[run], word);
            return w.usable ? &w : nullptr;
        };
        const auto kernOf = [&](std::size_t leftRun, char32_t left, std::size_t rightRun, char32_t right) {
            // Runs of one item have one font.
            return markupRuns[leftRun].item == markupRuns[rightRun].item ? Kerning(*runFonts[leftRun], left, right) : 0;
        };
        int maxWidth = 0, height = 0;
        if (!textshaping::BreakRichLines<WordWidth>(richText, markupRuns, limit, wordWrap, metricsOf, shapeOf, kernOf,
                                                    richPieces, richLines, maxWidth, height))
            return -1;
        return height;
    }

    // How much two neighbouring characters move together when shaped as
    // one (pair kerning), once per font and pair.
    int Kerning(FontEntry& font, char32_t left, char32_t right) {
        // The left character fills the upper half, so order counts: A then V gives
        // 0x0000004100000056, and V then A is a different key.
        const std::uint64_t pairKey = (static_cast<std::uint64_t>(left) << 32) | right;
        if (auto found = font.kerning.find(pairKey); found != font.kerning.end()) return found->second;
        // Stays in place, and is cached, when either character is outside the accepted range or a
        // shaping step fails.
        int kern = textshaping::kNoKerning;
        const auto latin = [](char32_t c) { return (c >= 0x20 && c < 0x7F) || wordbreak::IsPlainWordChar(c); };
        if (latin(left) && latin(right)) {
            std::string first, second;
            corvexa::AppendUtf8(first, left);
            corvexa::AppendUtf8(second, right);
            const WordWidth a = left == U' ' ? font.space : Word(font, first);
            const WordWidth b = right == U' ' ? font.space : Word(font, second);
            if (a.usable && b.usable) {
                // Needed even after the two lookups above: if both came from the cache, the layout
                // may still be set to another font.
                if (wordLayoutFont != &font) {
                    pango_layout_set_font_description(wordLayout.get(), font.description.get());
                    wordLayoutFont = &font;
                }
                int together = 0;
                if (textshaping::ShapeWord(wordLayout.get(), font.scaledFont, first + second, together,
                                           [](PangoGlyph, int, int) {}))
                    kern = together - a.width - b.width;
            }
        }
        font.kerning.emplace(pairKey, kern);
        return kern;
    }

    // Sets up textLayout for one text. The layout is reused, so font, width, wrapping, text and
    // attributes are all set each time and nothing carries over from the text before. A width of
    // -1 turns wrapping off.
    void LayOut(FontEntry& font, std::string_view text, int widthUnits, bool markup, bool hyphenate) {
        PangoLayout* l = textLayout.get();
        pango_layout_set_font_description(l, font.description.get());
        pango_layout_set_width(l, widthUnits);
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        std::unique_ptr<PangoAttrList, AttrListDeleter> attributes;
        bool parsed = false;
        if (markup) {
            PangoAttrList* list = nullptr;
            char* plain = nullptr;
            if (pango_parse_markup(text.data(), static_cast<int>(text.size()), 0, &list, &plain, nullptr, nullptr)) {
                attributes.reset(list);
                pango_layout_set_text(l, plain, -1);
                // The layout has made its own copy of the text, so the parsed string can be freed
                // here.
                g_free(plain);
                parsed = true;
            }
        }
        // Markup that does not parse is laid out as literal text, tags included.
        if (!parsed) pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
        // Stops Pango from adding hyphens where it breaks inside a word. The attribute covers the
        // whole text and joins those from the markup, if there are some.
        if (!hyphenate) {
            if (!attributes) attributes.reset(pango_attr_list_new());
            pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
        }
        // Passing null is intended when there are no attributes, as it removes those of the
        // previous text. The layout takes its own reference, so the local one may go.
        pango_layout_set_attributes(l, attributes.get());
    }

    // Returns the width instead of the height when wantWidth is set; both kinds share one cache
    // and are told apart by a letter in the key.
    double LayoutHeight(FontEntry& font, std::string_view text, int widthUnits, bool markup, bool wantWidth,
                        bool hyphenate) {
        key.clear();
        // The pointer's bytes stand for the font. The parts before the text have a fixed length,
        // so different requests cannot run together into the same key.
        key.append(reinterpret_cast<const char*>(&font), sizeof(FontEntry*));
        key.append(reinterpret_cast<const char*>(&widthUnits), sizeof widthUnits);
        key.push_back(markup ? 'm' : '-');
        key.push_back(wantWidth ? 'w' : 'h');
        key.push_back(hyphenate ? 'y' : '-');
        key.append(text);
        if (auto it = layoutHeights.find(key); it != layoutHeights.end()) return it->second;
        if (layoutHeights.size() >= kLayoutCacheLimit) layoutHeights.clear();
        LayOut(font, text, widthUnits, markup, hyphenate);
        PangoRectangle logical;
        pango_layout_get_extents(textLayout.get(), nullptr, &logical);
        double result = (wantWidth ? logical.width : logical.height) / double(PANGO_SCALE);
        layoutHeights.emplace(key, result);
        return result;
    }

    // From here on, working storage for the text being measured, refilled by each call and kept to
    // save allocations.
    std::vector<textshaping::Word<WordWidth>> words;
    std::vector<textshaping::Line> lines;
    std::string richText;
    std::vector<MarkupRun> markupRuns;
    std::vector<FontEntry*> runFonts;
    std::vector<textshaping::LookMetrics> runMetrics;
    std::vector<textshaping::RichPiece<WordWidth>> richPieces;
    std::vector<textshaping::RichLine> richLines;
};

TextMeasurer::TextMeasurer(bool ownLineBreaking) : impl_(std::make_unique<Impl>(ownLineBreaking)) {}
TextMeasurer::~TextMeasurer() = default;

double TextMeasurer::LineHeight(const Font& font) { return impl_->FontFor(font).lineHeight / double(PANGO_SCALE); }

double TextMeasurer::TextHeight(const Font& font, std::string_view text, double width, bool wordWrap, bool markup,
                               bool hyphenate) {
    // The width is then limited to 0 to 100000, at most 102400000 units, well within an int. A
    // width that is not finite, infinity included, counts as 0 and not as unlimited.
    FontEntry& entry = impl_->FontFor(font);
    // Widths beyond any paper keep pango's integer units in range.
    const int limit = pango_units_from_double(std::clamp(std::isfinite(width) ? width : 0.0, 0.0, 100000.0));
    if (!markup) {
        int lines = impl_->PlainLines(entry, text, limit, wordWrap, nullptr);
        // Plain text has one font, so lines are equally high: 3 lines of 15360 units give 3 * 15.0
        // = 45.0.
        if (lines >= 0) return lines * (entry.lineHeight / double(PANGO_SCALE));
    } else {
        const int height = impl_->RichHeight(font, text, limit, wordWrap);
        if (height >= 0) return height / double(PANGO_SCALE);
    }
    // With wrapping off the width is passed as -1, so the same text shares one cached result
    // whatever width was asked for.
    return impl_->LayoutHeight(impl_->FontFor(font), text, wordWrap ? limit : -1, markup, false, hyphenate);
}

// Gives the widest line with wrapping off, so only breaks in the text itself start a new line.
// Markup goes straight to the Pango layout.
double TextMeasurer::TextWidth(const Font& font, std::string_view text, bool markup) {
    FontEntry& entry = impl_->FontFor(font);
    if (!markup) {
        int widest = 0;
        if (impl_->PlainLines(entry, text, 0, false, &widest) >= 0) return widest / double(PANGO_SCALE);
    }
    return impl_->LayoutHeight(entry, text, -1, markup, true, false);
}

}  // namespace report
