/*
 * Colours, plain values and HTML-like memo text are turned into pango markup here, and simple
 * markup is read back into plain text with runs of one look. Writing goes through HtmlToMarkup,
 * which copies text while a stack of open tags keeps the result well nested. Reading goes through
 * ReadSimpleMarkup, which keeps a stack of looks beside its stack of tags and gives up with false
 * at the first thing outside its small subset. Both directions meet in ParseColourSpec, because
 * colours are held as 0x00BBGGRR while markup writes them as #RRGGBB.
 */
#include "platform/report/Markup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/base/Text.h"
#include "platform/base/XmlText.h"

namespace report {
namespace {

using corvexa::Lower;

// The cast matters: the ctype functions are undefined for negative values, which bytes of UTF-8
// text are wherever char is signed.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void AppendEscapedMarkup(std::string& out, std::string_view text) { corvexa::AppendXmlEscaped(out, text); }

// Surrounding quotes and blanks are stripped first, so an attribute value can be passed with its
// quotes still on. The colour is left untouched when the result is false.
bool ParseColourSpec(std::string_view spec, Color& colour) {
    while (!spec.empty() && (spec.front() == '"' || spec.front() == '\'' || spec.front() == ' ')) spec.remove_prefix(1);
    while (!spec.empty() && (spec.back() == '"' || spec.back() == '\'' || spec.back() == ' ')) spec.remove_suffix(1);
    if (spec.size() == 7 && spec[0] == '#' && std::all_of(spec.begin() + 1, spec.end(), IsHexDigit)) {
        const unsigned long rgb = std::stoul(std::string(spec.substr(1)), nullptr, 16);
        // Red and blue trade places and green stays: "#FF8000" is read as 0xFF8000 and stored as
        // 0x0080FF.
        colour = static_cast<Color>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
        return true;
    }
    // The names are in lower case to match the lowered input, and the values have blue in the high
    // byte, so clred is 0x0000FF.
    static const std::pair<const char*, Color> kNames[] = {
        {"clblack", 0x000000}, {"clwhite", 0xFFFFFF}, {"clred", 0x0000FF},    {"clgreen", 0x008000},
        {"clblue", 0xFF0000},  {"clgray", 0x808080},  {"clgrey", 0x808080},   {"clsilver", 0xC0C0C0},
        {"clnavy", 0x800000},  {"clmaroon", 0x000080}, {"clyellow", 0x00FFFF}};
    const std::string lower = Lower(spec);
    for (const auto& [name, value] : kNames)
        if (lower == name) {
            colour = value;
            return true;
        }
    // At most nine digits, so stoul cannot overflow even where unsigned long has 32 bits. The mask
    // then drops whatever lies above the three colour bytes.
    if (!spec.empty() && spec.size() < 10 && std::all_of(spec.begin(), spec.end(), IsDigit)) {
        colour = static_cast<Color>(std::stoul(std::string(spec)) & 0xFFFFFF);
        return true;
    }
    return false;
}

std::string ColourHex(Color colour) {
    // Exactly '#', six digits and the terminating zero; masking each part to one byte keeps the
    // text from growing longer.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return buffer;
}

namespace {

// The text of a character or entity reference ("amp", "#38", "#x26") as UTF-8.
bool AppendReference(std::string& out, std::string_view name) {
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        std::string_view digits = name.substr(hex ? 2 : 1);
        // Six digits keep the sum below well inside 32 bits, even in hexadecimal, so the range
        // check afterwards sees the true value.
        if (digits.empty() || digits.size() > 6) return false;
        char32_t code = 0;
        for (char c : digits) {
            if (hex ? !IsHexDigit(c) : !IsDigit(c)) return false;
            // Setting bit 0x20 lowers a letter, so 'B' and 'b' both give 11. "#x26" becomes 2 * 16
            // + 6 = 38, the same '&' as "#38".
            code = code * (hex ? 16 : 10) + static_cast<char32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        // Controls other than a line feed, surrogates and non-characters are
        // left to pango's own reader.
        if ((code < 0x20 && code != '\n') || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF || code == 0xFFFE ||
            code == 0xFFFF || code == 0)
            return false;
        corvexa::AppendUtf8(out, code);
    } else {
        return false;
    }
    return true;
}

// Text with references resolved; false at a bare '&', a '<' or a control character.
bool AppendMarkupText(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '&') {
            const std::size_t semi = text.find(';', i + 1);
            if (semi == std::string_view::npos || !AppendReference(out, text.substr(i + 1, semi - i - 1))) return false;
            i = semi + 1;
            continue;
        }
        if (c == '<' || (static_cast<unsigned char>(c) < 0x20 && c != '\n')) return false;
        out += c;
        ++i;
    }
    return true;
}

// One level of nesting while markup is read: each opening tag pushes a changed copy, and its
// closing tag pops back to the look outside it.
struct Look {
    Font font;
    Color background = kNoColor;
    bool setsFont = false;  // the tag that opened it sets a font property
};

// Stricter than ParseColourSpec, which also takes names, decimals and quoted values; here those
// give false and leave the markup to pango.
bool ReadHexColour(std::string_view value, Color& colour) {
    if (value.size() != 7 || value[0] != '#' || !std::all_of(value.begin() + 1, value.end(), IsHexDigit)) return false;
    return ParseColourSpec(value, colour);
}

// The attributes of a <span>: ` name="value"` each, as the engine writes them.
bool ApplySpanAttributes(std::string_view attributes, Look& look) {
    // Each round consumes one attribute together with its leading blank, so a bare <span> passes
    // with nothing to do, while a second blank or a single-quoted value ends in false.
    std::string value;
    while (!attributes.empty()) {
        if (attributes[0] != ' ') return false;
        const std::size_t equals = attributes.find("=\"");
        if (equals == std::string_view::npos) return false;
        const std::string_view name = attributes.substr(1, equals - 1);
        const std::size_t close = attributes.find('"', equals + 2);
        if (close == std::string_view::npos) return false;
        value.clear();
        if (!AppendMarkupText(value, attributes.substr(equals + 2, close - equals - 2)) || value.find('\n') != std::string::npos)
            return false;
        attributes.remove_prefix(close + 1);
        // Counts even when the value equals the current one, because a font attribute starts a new
        // pango item regardless; the two colours do not.
        if (name != "foreground" && name != "background") look.setsFont = true;
        if (name == "weight") {
            if (value == "bold" || value == "700") look.font.style |= kBold;
            else if (value == "normal" || value == "400") look.font.style &= ~static_cast<unsigned>(kBold);
            else return false;
        } else if (name == "style") {
            if (value == "italic") look.font.style |= kItalic;
            else if (value == "normal") look.font.style &= ~static_cast<unsigned>(kItalic);
            else return false;
        } else if (name == "size") {
            // The length limit keeps stoi in range. Sizes from 1 to 1000 points pass, for example
            // 12288 / 1024 = 12.
            if (value.empty() || value.size() > 7 || !std::all_of(value.begin(), value.end(), IsDigit)) return false;
            const int size = std::stoi(value);
            if (size < 1024 || size > 1024 * 1000) return false;
            look.font.sizePt = size / 1024.0;
        } else if (name == "face") {
            // A comma would make the face a list of families to choose from, which a single font
            // name cannot hold.
            if (value.empty() || value.find(',') != std::string::npos) return false;
            look.font.name = value;
        } else if (name == "foreground") {
            if (!ReadHexColour(value, look.font.color)) return false;
        } else if (name == "background") {
            if (!ReadHexColour(value, look.background)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// Tracing "a<b>b</b>c" gives the text "abc" and runs ending at 1, 2 and 3 with items 0, 1 and 2. A
// span that sets just a foreground would leave all three in item 0. After false, text and runs may
// be partly filled.
bool ReadSimpleMarkup(std::string_view markup, const Font& font, std::string& text, std::vector<MarkupRun>& runs) {
    text.clear();
    runs.clear();
    // The bottom look is the caller's font and is never popped, so looks always has one entry more
    // than open and back() is valid.
    std::vector<Look> looks{{font, kNoColor, false}};
    std::vector<char> open;  // 's'pan, 'b', 'i'
    int item = 0;
    // Ends the stretch printed in the current look.
    const auto endRun = [&] {
        const Look& look = looks.back();
        // Nothing was added since the last run, as between two adjacent tags, so no empty run is
        // made.
        if (text.size() == (runs.empty() ? 0 : runs.back().end)) return;
        // The item must match too: equal looks on both sides of a font tag are shaped apart and
        // may not be merged.
        if (!runs.empty() && runs.back().font == look.font && runs.back().background == look.background &&
            runs.back().item == item) {
            runs.back().end = text.size();
            return;
        }
        runs.push_back({text.size(), look.font, look.background, item});
    };
    std::size_t i = 0;
    while (i < markup.size()) {
        const std::size_t tag = markup.find('<', i);
        if (!AppendMarkupText(text, markup.substr(i, tag == std::string_view::npos ? std::string_view::npos : tag - i)))
            return false;
        if (tag == std::string_view::npos) break;
        // A '>' inside an attribute value ends the tag early here; the value then lacks its
        // closing quote and the attributes are refused.
        const std::size_t close = markup.find('>', tag);
        if (close == std::string_view::npos) return false;
        const std::string_view inside = markup.substr(tag + 1, close - tag - 1);
        i = close + 1;
        if (!inside.empty() && inside[0] == '/') {
            const std::string_view name = inside.substr(1);
            const char kind = name == "span" ? 's' : name == "b" ? 'b' : name == "i" ? 'i' : 0;
            if (kind == 0 || open.empty() || open.back() != kind) return false;
            // The run has to end before the item number and the look change, since endRun reads
            // both for the text already collected.
            endRun();
            if (looks.back().setsFont) ++item;
            open.pop_back();
            looks.pop_back();
            continue;
        }
        Look look = looks.back();
        // The look is inherited but this flag is not: it tells whether this very tag, and so its
        // closing tag, starts a new item.
        look.setsFont = false;
        char kind = 0;
        if (inside == "b") {
            kind = 'b';
            look.font.style |= kBold;
            look.setsFont = true;
        } else if (inside == "i") {
            kind = 'i';
            look.font.style |= kItalic;
            look.setsFont = true;
        } else if (inside.substr(0, 4) == "span") {
            kind = 's';
            if (!ApplySpanAttributes(inside.substr(4), look)) return false;
        } else {
            return false;
        }
        endRun();
        if (look.setsFont) ++item;
        open.push_back(kind);
        looks.push_back(std::move(look));
    }
    if (!open.empty()) return false;
    endRun();
    return true;
}

// Malformed input never fails: what is not understood is escaped and prints as written, and the
// tags emitted are always balanced.
std::string HtmlToMarkup(std::string_view text) {
    std::string out;
    std::vector<std::string> open;  // closing tags in the order to emit
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '<') {
            if (c == '&') {
                // Keep entities that are already well formed.
                std::size_t semi = text.find(';', i);
                std::string_view entity = semi == std::string_view::npos ? std::string_view() : text.substr(i, semi - i + 1);
                if (entity == "&amp;" || entity == "&lt;" || entity == "&gt;" || entity == "&quot;" || entity == "&nbsp;") {
                    // Markup knows no nbsp entity, so the no-break space itself is written in
                    // UTF-8. Entities outside this list get their '&' escaped and print literally,
                    // as does the one in "AT&T".
                    out += entity == "&nbsp;" ? std::string_view("\xC2\xA0") : entity;
                    i = semi + 1;
                    continue;
                }
                out += "&amp;";
            } else if (c == '>') {
                out += "&gt;";
            } else {
                out.push_back(c);
            }
            ++i;
            continue;
        }
        std::size_t close = text.find('>', i);
        // With no '>' in the rest of the text this cannot be a tag, so "a < b" keeps its sign as
        // text.
        if (close == std::string_view::npos) {
            out += "&lt;";
            ++i;
            continue;
        }
        std::string tag = Lower(text.substr(i + 1, close - i - 1));
        // Only the part before the first blank counts, so other attributes on simple tags are
        // dropped.
        std::string name = tag.substr(0, tag.find(' '));
        bool handled = true;
        if (name == "b" || name == "i" || name == "u" || name == "s" || name == "sub" || name == "sup") {
            out += "<" + name + ">";
            open.push_back(name);
        } else if (name == "/b" || name == "/i" || name == "/u" || name == "/s" || name == "/sub" || name == "/sup" || name == "/font") {
            std::string want = name.substr(1) == "font" ? "span" : name.substr(1);
            // Searching from the back finds the innermost open tag of that name. A closing tag
            // without a partner is printed as text.
            auto it = std::find(open.rbegin(), open.rend(), want);
            if (it == open.rend()) {
                handled = false;
            } else {
                // Close everything opened after it too, to keep markup well nested.
                std::size_t keep = static_cast<std::size_t>(open.rend() - it) - 1;
                while (open.size() > keep) {
                    out += "</" + open.back() + ">";
                    open.pop_back();
                }
            }
        } else if (name == "br" || name == "br/") {
            out += "\n";
        } else if (name == "font") {
            // Taken from the original text, past '<' and "font", so the value keeps its case. The
            // position found in the lowered copy is applied to it, which relies on Lower keeping
            // byte positions.
            std::string_view attrs = std::string_view(text).substr(i + 1 + 4, close - i - 5);
            std::size_t colourAt = Lower(attrs).find("color");
            std::string span = "<span";
            if (colourAt != std::string::npos) {
                std::size_t eq = attrs.find('=', colourAt);
                if (eq != std::string_view::npos) {
                    std::size_t start = eq + 1;
                    while (start < attrs.size() && attrs[start] == ' ') ++start;
                    std::size_t end = start;
                    if (end < attrs.size() && (attrs[end] == '"' || attrs[end] == '\'')) {
                        // The quotes stay in the value, as ParseColourSpec strips them. Without a
                        // closing quote the value runs to the end of the tag.
                        end = attrs.find(attrs[start], start + 1);
                        if (end == std::string_view::npos) end = attrs.size();
                        else ++end;
                    } else {
                        while (end < attrs.size() && attrs[end] != ' ') ++end;
                    }
                    Color colour;
                    if (ParseColourSpec(attrs.substr(start, end - start), colour))
                        span += " foreground=\"" + ColourHex(colour) + "\"";
                }
            }
            // A span is opened even without a readable colour, so that the matching </font> has
            // something to close.
            out += span + ">";
            open.push_back("span");
        } else {
            handled = false;
        }
        if (!handled) {
            AppendEscapedMarkup(out, text.substr(i, close - i + 1));
        }
        i = close + 1;
    }
    // Tags left open by the text are closed innermost first, since pango rejects unbalanced
    // markup.
    while (!open.empty()) {
        out += "</" + open.back() + ">";
        open.pop_back();
    }
    return out;
}

}  // namespace report
