#pragma once
// Heights of texts as the page renderers will lay them out, so that a
// word-wrapped memo grows its band by exactly what the PDF needs.
//
// Measuring follows the renderers' settings: pango on the thread's default
// cairo font map (fonts and metrics shared by every report of the thread),
// 96 dpi, unhinted metrics, sizes in points, wrapping at word boundaries
// (falling back to characters), line height of the font's "Ag" line. Plain
// texts and the simple markup of rich texts are broken at blanks from cached
// word widths, the way the renderers' fast path does; anything else (other
// markup, unusual characters, words wider than the line) goes through a full
// pango layout, cached by font, width and text. One measurer belongs to one
// thread at a time.
#include <memory>
#include <string_view>

#include "platform/report/PreparedPages.h"

namespace report {

class TextMeasurer {
public:
    // `ownLineBreaking` false has pango lay every text out: the reference
    // the word-by-word measuring is checked against.
    explicit TextMeasurer(bool ownLineBreaking = true);
    ~TextMeasurer();
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    // Height in pixels of `text` laid out in `width` pixels (gaps already
    // taken off); without word wrap only line breaks in the text count.
    // A word wider than the line is broken inside, with a hyphen only when
    // `hyphenate` is set.
    double TextHeight(const Font& font, std::string_view text, double width, bool wordWrap, bool markup,
                      bool hyphenate = false);
    // Width in pixels of the widest line of `text` when not wrapped.
    double TextWidth(const Font& font, std::string_view text, bool markup);
    double LineHeight(const Font& font);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace report
