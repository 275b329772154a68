#pragma once
// The renderers draw formatted text from pango markup. These helpers make
// that markup: from the few HTML tags memo texts may carry, from values that
// must print as written, and from colour specifications in layouts.
#include <string>
#include <string_view>

#include "platform/report/PreparedPages.h"

namespace report {

// Turns the tags layouts allow in texts (<b>, <i>, <u>, <s>, <sub>, <sup>,
// <font color=…>, <br>) into pango markup; anything else is escaped and
// printed as written.
std::string HtmlToMarkup(std::string_view text);
// Escapes a value for insertion into markup.
void AppendEscapedMarkup(std::string& out, std::string_view text);

// "#RRGGBB", a colour name ("clRed"), or a decimal 0x00BBGGRR number as the
// layouts store colours; false when the text is none of these.
bool ParseColourSpec(std::string_view spec, Color& colour);
// "#RRGGBB" of a 0x00BBGGRR colour.
std::string ColourHex(Color colour);

}  // namespace report
