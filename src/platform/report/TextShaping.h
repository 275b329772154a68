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

#include "platform/report/Markup.h"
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

// ---- texts of several looks (simple markup) ----

// What line breaking needs of the font of one look, in pango units.
struct LookMetrics {
    int ascent = 0, descent = 0;
    int spaceWidth = 0;
    bool spaceUsable = false;
    // An empty line takes the font's metrics (pango_font_get_metrics), which
    // need not be the extents of its glyphs.
    int emptyAscent = 0, emptyDescent = 0;
};

// A word, the part of a word printed in one look, or blanks in one look.
template <class Shape>
struct RichPiece {
    std::size_t run;         // the look's index; runs.size() for the text's own font
    std::string_view text;
    const Shape* shape;      // null for blanks
    int width;               // pango units
};

struct RichLine {
    // The pieces the line draws: the blanks where it breaks belong to it,
    // after its last word, as pango keeps them.
    std::size_t firstPiece, endPiece;
    int width;               // pango units, as pango aligns it (see BreakRichLines)
    int ascent, descent;     // of the tallest look on the line
    int finalBlank;          // the room of the last blank where the line breaks: it takes none
};

// Kerning applies between neighbours shaped together: pango shapes each
// stretch of one font at once (colours and highlights are applied after
// shaping), across blanks and across looks that differ only in colour.
// kernOf(leftRun, left, rightRun, right) gives the adjustment of a pair of
// neighbouring characters in those looks (0 when their fonts differ), or
// kNoKerning when pango must lay the text out.
constexpr int kNoKerning = -0x7FFFFFFF;

inline char32_t LastCharacter(std::string_view text) {
    std::size_t last = text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    return wordbreak::DecodeAt(text, last);
}

inline char32_t FirstCharacter(std::string_view text) {
    std::size_t first = 0;
    return wordbreak::DecodeAt(text, first);
}

// Breaks a text of several looks into lines at blanks, as pango does for
// texts whose words break only there. A line that breaks at blanks keeps
// them, but the last one takes no room (pango's line-final space); the last
// line of a paragraph keeps the room of its trailing blanks. Heights of lines
// come from the looks on them, an empty line's from the look where it stands.
// metricsOf(run) gives a look's metrics (run == runs.size(): the text's own
// font), or null when pango must lay the text out; shapeOf(run, word) a
// word's shape in that look, or null. False when pango must lay the text out
// instead. `height` is the sum of the lines' heights.
template <class Shape, class MetricsOf, class ShapeOf, class KernOf>
bool BreakRichLines(std::string_view text, const std::vector<MarkupRun>& runs, int limit, bool wordWrap,
                    MetricsOf&& metricsOf, ShapeOf&& shapeOf, KernOf&& kernOf, std::vector<RichPiece<Shape>>& pieces,
                    std::vector<RichLine>& lines, int& maxWidth, int& height) {
    pieces.clear();
    lines.clear();
    maxWidth = 0;
    height = 0;
    struct RichWord {
        std::size_t blanks, first, end;  // pieces: the blanks before it, its first, after its last
        int blankWidth, lastBlank, width;  // lastBlank: the room of the last of the blanks before it
    };
    std::vector<RichWord> words;
    std::size_t run = 0;
    const auto runAt = [&](std::size_t pos) {
        while (run < runs.size() && runs[run].end <= pos) ++run;
        return run;
    };
    const auto addLine = [&](std::size_t first, std::size_t end, int width, std::size_t emptyLook, int finalBlank) -> bool {
        RichLine line{first, end, width, 0, 0, finalBlank};
        if (first == end) {
            const LookMetrics* m = metricsOf(emptyLook);
            if (!m) return false;
            line.ascent = m->emptyAscent;
            line.descent = m->emptyDescent;
        }
        for (std::size_t p = first; p < end; ++p) {
            const LookMetrics* m = metricsOf(pieces[p].run);
            if (!m) return false;
            line.ascent = std::max(line.ascent, m->ascent);
            line.descent = std::max(line.descent, m->descent);
        }
        lines.push_back(line);
        maxWidth = std::max(maxWidth, width);
        height += line.ascent + line.descent;
        return true;
    };
    std::size_t paragraphStart = 0;
    for (;;) {
        std::size_t paragraphEnd = text.find('\n', paragraphStart);
        if (paragraphEnd == std::string_view::npos) paragraphEnd = text.size();
        const std::size_t firstPiece = pieces.size();
        std::size_t pos = paragraphStart;
        while (pos < paragraphEnd) {
            const std::size_t r = runAt(pos);
            if (r >= runs.size()) return false;
            const std::size_t stop = std::min(runs[r].end, paragraphEnd);
            std::size_t end = pos;
            if (text[pos] == ' ') {
                while (end < stop && text[end] == ' ') ++end;
                const LookMetrics* m = metricsOf(r);
                if (!m || !m->spaceUsable) return false;
                pieces.push_back({r, text.substr(pos, end - pos), nullptr, static_cast<int>(end - pos) * m->spaceWidth});
            } else {
                while (end < stop && text[end] != ' ') {
                    if (static_cast<unsigned char>(text[end]) < 0x20) return false;
                    ++end;
                }
                const Shape* shape = shapeOf(r, text.substr(pos, end - pos));
                if (!shape) return false;
                pieces.push_back({r, text.substr(pos, end - pos), shape, shape->width});
            }
            pos = end;
        }
        // A glyph kerned against its neighbour moves what follows it: a
        // piece takes the kerning against the piece after it. What a blank
        // gains against the word after it is lost with the blank's room
        // where the line breaks there.
        for (std::size_t p = firstPiece; p + 1 < pieces.size(); ++p) {
            const int kern = kernOf(pieces[p].run, LastCharacter(pieces[p].text), pieces[p + 1].run,
                                    FirstCharacter(pieces[p + 1].text));
            if (kern == kNoKerning) return false;
            pieces[p].width += kern;
        }
        // Words of one or more pieces, each with the blanks before it.
        words.clear();
        RichWord word{firstPiece, firstPiece, firstPiece, 0, 0, 0};
        for (std::size_t p = firstPiece; p < pieces.size(); ++p) {
            if (pieces[p].shape) {
                word.width += pieces[p].width;
                word.end = p + 1;
                continue;
            }
            if (word.end > word.first) {  // the word before is complete
                words.push_back(word);
                word = RichWord{p, p, p, 0, 0, 0};
            }
            // The last blank's room: its font's blank and its kerning.
            const int count = static_cast<int>(pieces[p].text.size());
            const LookMetrics* m = metricsOf(pieces[p].run);
            word.lastBlank = pieces[p].width - (count - 1) * m->spaceWidth;
            word.blankWidth += pieces[p].width;
            word.first = word.end = p + 1;
        }
        const int trailing = word.end > word.first ? 0 : word.blankWidth;
        if (word.end > word.first) words.push_back(word);
        // The room of a line of words [s, j]: with the blanks before the
        // first only at the paragraph's start, and what follows the last.
        const auto after = [&](std::size_t j) {
            return j + 1 < words.size() ? words[j + 1].blankWidth - words[j + 1].lastBlank : trailing;
        };
        const std::size_t emptyLook = paragraphStart < text.size() ? runAt(paragraphStart) : runs.size();
        int paragraphWidth = trailing;
        for (const RichWord& w : words) paragraphWidth += w.blankWidth + w.width;
        if (!wordWrap || paragraphWidth <= limit) {
            if (!addLine(firstPiece, pieces.size(), paragraphWidth, emptyLook, 0)) return false;
        } else {
            for (const RichWord& w : words) {
                const std::size_t start = static_cast<std::size_t>(pieces[w.first].text.data() - text.data());
                const std::size_t end = static_cast<std::size_t>(pieces[w.end - 1].text.data() - text.data()) +
                                        pieces[w.end - 1].text.size();
                if (!wordbreak::IsSimpleWord(text.substr(start, end - start))) return false;
            }
            // Whether words through j fit in `room` plus what follows them.
            // Pango lays the last blank where a line breaks with no room,
            // but whether that blank counts when it decides where to break
            // depends on how the text falls into items: a decision that
            // turns on it is left to pango.
            bool undecided = false;
            const auto fits = [&](int room, std::size_t j) {
                const bool without = room + after(j) <= limit;
                const bool with = room + (j + 1 < words.size() ? words[j + 1].blankWidth : trailing) <= limit;
                undecided = undecided || without != with;
                return without;
            };
            std::size_t s = 0;
            while (s < words.size()) {
                int through = (s == 0 ? words[0].blankWidth : 0) + words[s].width;
                if (!fits(through, s)) return false;  // pango breaks inside the word
                std::size_t j = s;
                while (j + 1 < words.size() && fits(through + words[j + 1].blankWidth + words[j + 1].width, j + 1)) {
                    through += words[j + 1].blankWidth + words[j + 1].width;
                    ++j;
                }
                if (undecided) return false;
                // Only trailing blanks keep the last word off the line: left to pango.
                if (j + 2 == words.size() && through + words[j + 1].blankWidth + words[j + 1].width <= limit) return false;
                const std::size_t endPiece = j + 1 < words.size() ? words[j + 1].first : pieces.size();
                if (!addLine(s == 0 ? firstPiece : words[s].first, endPiece, through + after(j), emptyLook,
                             j + 1 < words.size() ? words[j + 1].lastBlank : 0))
                    return false;
                s = j + 1;
            }
        }
        if (paragraphEnd >= text.size()) break;
        paragraphStart = paragraphEnd + 1;
    }
    return true;
}

}  // namespace report::textshaping
