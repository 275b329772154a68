#pragma once
// How plain texts are shaped word by word and broken into lines at blanks.
// The band engine's measurer and the renderers' fast path both do this
// themselves instead of laying whole texts out with pango, so they must do
// it identically: this is their one definition.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/report/WordBreak.h"

namespace report::textshaping {

// Adds the glyphs of a shaped run to `width` (pango units), handing each
// drawn glyph to sink(glyph, x, yOffset) with x from the word's origin.
// False when the font lacks one of the glyphs.
template <class GlyphSink>
bool AddGlyphs(const PangoGlyphString* glyphs, int& width, GlyphSink&& sink) {
    bool complete = true;
    for (int g = 0; g < glyphs->num_glyphs; ++g) {
        const PangoGlyphInfo& info = glyphs->glyphs[g];
        if (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
            if (info.glyph != PANGO_GLYPH_EMPTY) complete = false;
        } else {
            sink(info.glyph, width + info.geometry.x_offset, info.geometry.y_offset);
        }
        width += info.geometry.width;
    }
    return complete;
}

// Shapes one word in `layout` (already set to the font whose scaled font is
// `font`). The word is usable on its own only when pango keeps it on one
// line, left to right, in that very font, with every glyph present;
// otherwise the whole text must be laid out by pango.
template <class GlyphSink>
bool ShapeWord(PangoLayout* layout, cairo_scaled_font_t* font, std::string_view word, int& width, GlyphSink&& sink) {
    pango_layout_set_text(layout, word.data(), static_cast<int>(word.size()));
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    bool usable = line != nullptr && pango_layout_get_line_count(layout) == 1;
    width = 0;
    for (GSList* run = line ? line->runs : nullptr; run && usable; run = run->next) {
        auto* item = static_cast<PangoGlyphItem*>(run->data);
        if ((item->item->analysis.level & 1) != 0 ||
            pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->item->analysis.font)) != font)
            return false;
        usable = AddGlyphs(item->glyphs, width, sink);
    }
    return usable;
}

// A word of a plain text with the blanks before it; `shape` is whatever the
// caller keeps for it (it has an int `width` in pango units).
template <class Shape>
struct Word {
    std::string_view text;
    int spacesBefore;
    const Shape* shape;
};

struct Line {
    std::size_t firstWord, endWord;  // into the word list
    int width;                       // pango units
};

// Breaks `text` into lines at blanks, as pango does for the words that
// break only there. shapeOf(word) gives the word's shape, or null when it
// cannot be shaped alone. False when pango must lay the text out instead
// (control characters, a word that is not simple where the line must break,
// a word wider than the line).
template <class Shape, class ShapeOf>
bool BreakLines(std::string_view text, int limit, bool wordWrap, int spaceWidth, ShapeOf&& shapeOf,
                std::vector<Word<Shape>>& words, std::vector<Line>& lines, int& maxWidth) {
    words.clear();
    lines.clear();
    maxWidth = 0;
    std::size_t paragraphStart = 0;
    while (paragraphStart <= text.size()) {
        std::size_t paragraphEnd = text.find_first_of("\r\n", paragraphStart);
        if (paragraphEnd == std::string_view::npos) paragraphEnd = text.size();
        const std::size_t firstWord = words.size();
        int spaces = 0;
        std::size_t pos = paragraphStart;
        int paragraphWidth = 0;
        while (pos < paragraphEnd) {
            const char c = text[pos];
            if (c == ' ') { ++spaces; ++pos; continue; }
            if (static_cast<unsigned char>(c) < 0x20) return false;  // tabs and other controls
            std::size_t end = pos;
            while (end < paragraphEnd && text[end] != ' ' && static_cast<unsigned char>(text[end]) >= 0x20) ++end;
            if (end < paragraphEnd && text[end] != ' ') return false;
            const std::string_view word = text.substr(pos, end - pos);
            const Shape* shape = shapeOf(word);
            if (!shape) return false;
            words.push_back({word, spaces, shape});
            paragraphWidth += spaces * spaceWidth + shape->width;
            spaces = 0;
            pos = end;
        }
        const std::size_t endWord = words.size();
        if (!wordWrap || paragraphWidth <= limit) {
            lines.push_back({firstWord, endWord, paragraphWidth});
            maxWidth = std::max(maxWidth, paragraphWidth);
        } else {
            for (std::size_t w = firstWord; w < endWord; ++w)
                if (!wordbreak::IsSimpleWord(words[w].text)) return false;
            std::size_t lineStart = firstWord;
            int lineWidth = 0;
            for (std::size_t w = firstWord; w < endWord; ++w) {
                const int width = words[w].shape->width;
                if (w == lineStart) {
                    lineWidth = words[w].spacesBefore * spaceWidth + width;
                    if (lineWidth > limit) return false;  // pango breaks inside the word
                    continue;
                }
                const int extended = lineWidth + words[w].spacesBefore * spaceWidth + width;
                if (extended <= limit) {
                    lineWidth = extended;
                    continue;
                }
                lines.push_back({lineStart, w, lineWidth});
                maxWidth = std::max(maxWidth, lineWidth);
                lineStart = w;
                words[w].spacesBefore = 0;  // blanks at a break vanish
                lineWidth = width;
                if (lineWidth > limit) return false;
            }
            lines.push_back({lineStart, endWord, lineWidth});
            maxWidth = std::max(maxWidth, lineWidth);
        }
        if (paragraphEnd >= text.size()) break;
        paragraphStart = paragraphEnd + ((text[paragraphEnd] == '\r' && paragraphEnd + 1 < text.size() &&
                                          text[paragraphEnd + 1] == '\n') ? 2 : 1);
    }
    return true;
}

}  // namespace report::textshaping
