#pragma once
// Rich text in the layout format's own encoding: RTF, kept in the rich-text
// view's binary property block ("PropData", hexadecimal in the document).
// We read paragraphs, bold, italic, underline, strike-out, colours, sizes,
// fonts and highlights; anything else (tables become tabs and paragraphs,
// pictures and objects are left out) prints as text.
//
//   RtfReading read = ReadRtf(rtf);
//   if (!read.problem.empty()) warn(read.problem);   // read.text holds the plain text then
//   std::string rtf = WriteRtf(rich, view.font);
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/RichText.h"

namespace report {

struct RtfReading {
    RichText text;
    // Why the RTF could not be read; `text` is then its plain text.
    std::string problem;
    // Parts left out of a readable text (pictures, embedded objects).
    std::vector<std::string> notes;
};

RtfReading ReadRtf(std::string_view rtf);

// RTF that the format's designer reads; runs without a font, size or colour
// of their own take `base`'s.
std::string WriteRtf(const RichText& text, const Font& base);

// The RTF inside a view's property block (raw bytes, not hexadecimal);
// empty when the block holds none.
std::string RtfFromPropertyBlock(std::string_view block);
// A property block holding `rtf` as the view's rich-edit content.
std::string PropertyBlockWithRtf(std::string_view rtf);

}  // namespace report
