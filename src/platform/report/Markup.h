#pragma once
// The renderers draw formatted text from pango markup. These helpers make
// that markup: from the few HTML tags memo texts may carry, from values that
// must print as written, and from colour specifications in layouts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/PreparedPages.h"

namespace report {

// Turns the tags layouts allow in texts (<b>, <i>, <u>, <s>, <sub>, <sup>,
// <font color=…>, <br>) into pango markup; anything else is escaped and
// printed as written.
std::string HtmlToMarkup(std::string_view text);
// Escapes a value for insertion into markup.
void AppendEscapedMarkup(std::string& out, std::string_view text);

// A stretch of a markup text in one look.
struct MarkupRun {
    std::size_t end = 0;        // where it ends in the plain text; it starts where the one before ends
    Font font;                  // the text's font with the markup's face, size, weight, slant and colour
    Color background = kNoColor;
    // Runs of one item are shaped together (kerned across their boundaries):
    // pango starts a new item wherever a tag setting a font property opens
    // or closes, even when the font stays the same, but not at a colour.
    int item = 0;
    bool operator==(const MarkupRun&) const = default;
};

// Reads the markup the engine writes for rich texts and HTML memos: <span>
// with weight, style, size (in 1024ths of a point), face, foreground and
// background ("#RRGGBB"); <b> and <i>; the five named entities and character
// references. Fills the plain text and its runs (adjacent stretches of one
// look make one run). False for anything else (other tags or attributes,
// control characters other than line feeds, markup that is not well formed):
// pango must read that itself.
bool ReadSimpleMarkup(std::string_view markup, const Font& font, std::string& text, std::vector<MarkupRun>& runs);

// "#RRGGBB", a colour name ("clRed"), or a decimal 0x00BBGGRR number as the
// layouts store colours; false when the text is none of these.
bool ParseColourSpec(std::string_view spec, Color& colour);
// "#RRGGBB" of a 0x00BBGGRR colour.
std::string ColourHex(Color colour);

}  // namespace report
