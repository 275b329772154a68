/*
 * Replaces markup characters by references, in one of two passes chosen by the rules. Without
 * xml10Characters the text is copied byte by byte, malformed UTF-8 included; with it the text is
 * decoded into code points first, so that characters can be dropped or replaced as a whole.
 */
#include "platform/base/XmlText.h"

#include "platform/base/Text.h"

namespace corvexa {

namespace {

// The reference standing for a character, or nullptr when it is written as it is.
const char* Reference(char32_t c, XmlEscaping rules) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return rules.quote ? "&quot;" : nullptr;
        case '\'': return rules.apostrophe ? "&#39;" : nullptr;
        case '\n': return rules.xml10Characters ? "&#10;" : nullptr;
        case '\t': return rules.xml10Characters ? "&#9;" : nullptr;
        default: return nullptr;
    }
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text, XmlEscaping rules) {
    // Bytes are enough here: the characters that have a reference are ASCII, and the bytes of a
    // multi-byte UTF-8 sequence are all 0x80 or above.
    if (!rules.xml10Characters) {
        for (char c : text) {
            if (const char* reference = Reference(static_cast<unsigned char>(c), rules)) out += reference;
            else out.push_back(c);
        }
        return;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = NextCodePoint(text, pos);
        if (const char* reference = Reference(c, rules)) out += reference;
        else if (c == 0xFFFD) AppendUtf8(out, c);  // also what a malformed byte stands for
        else if (c >= 0x20 && c != 0xFFFE && c != 0xFFFF) out.append(text, start, pos - start);
    }
}

std::string XmlEscaped(std::string_view text, XmlEscaping rules) {
    std::string out;
    out.reserve(text.size());
    AppendXmlEscaped(out, text, rules);
    return out;
}

}  // namespace corvexa
