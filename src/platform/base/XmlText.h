#pragma once
// The one escaper of text written into XML or HTML: element text, attribute
// values and markup the layout engine parses again. "&", "<" and ">" always
// become references; the rules add what a place needs on top.
//
//     corvexa::AppendXmlEscaped(out, fontName, {.quote = true});
//     const std::string cell = corvexa::XmlEscaped(value, corvexa::kHtmlText);
#include <string>
#include <string_view>

namespace corvexa {

struct XmlEscaping {
    bool quote = false;       // '"' becomes "&quot;" (attribute values)
    bool apostrophe = false;  // '\'' becomes "&#39;" (HTML, whatever quotes its attributes)
    // The text goes into an XML 1.0 document as it is: tab and line feed become
    // character references, the control characters XML 1.0 refuses (even
    // escaped) and U+FFFE/U+FFFF are left out, and malformed UTF-8 bytes become
    // U+FFFD.
    bool xml10Characters = false;
};

inline constexpr XmlEscaping kHtmlText{.quote = true, .apostrophe = true};

void AppendXmlEscaped(std::string& out, std::string_view text, XmlEscaping rules = {});
std::string XmlEscaped(std::string_view text, XmlEscaping rules = {});

}  // namespace corvexa
