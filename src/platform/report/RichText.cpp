/*
 * Converts rich text between its runs, the tagged form layouts store, plain text and pango markup.
 * ReadRichTags walks the stored text once, holding the current look and a stack of earlier looks
 * to return to when a tag closes. The pieces it reads go through RichText::Append, which drops
 * empty runs and joins neighbours that look the same. WriteRichTags goes the other way and gives
 * each run its own complete set of tags. Reader and writer find [expressions] with the same
 * ExpressionEnd, so both leave the same stretches untouched.
 */
#include "platform/report/RichText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/base/Text.h"
#include "platform/base/XmlText.h"
#include "platform/report/Markup.h"

namespace report {
namespace {

using corvexa::Lower;

// End of the [expression] starting at `open` (the index of its ']'), or npos
// when the bracket does not start one: the rule memo texts follow.
std::size_t ExpressionEnd(std::string_view text, std::size_t open) {
    // Counts brackets outside quotes. "[a[1]]" goes 1, 2, 1, 0 and gives index 5; in ["a]"] the
    // quoted bracket is passed over, again giving 5. "[]" gives npos, as does a bracket or quote
    // left open.
    int nesting = 0;
    char quote = 0;
    for (std::size_t j = open; j < text.size(); ++j) {
        const char d = text[j];
        if (quote) {
            if (d == quote) quote = 0;
            continue;
        }
        if (d == '\'' || d == '"') quote = d;
        else if (d == '[') ++nesting;
        else if (d == ']' && --nesting == 0) return j == open + 1 ? std::string_view::npos : j;
    }
    return std::string_view::npos;
}

std::string NumberText(double v) {
    // %g keeps six significant digits and drops trailing zeros: 10.5 gives "10.5" and 12.0 gives
    // "12".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// The value of `name` among a tag's attributes (name="v", name='v' or name=v).
bool TagAttribute(std::string_view attributes, std::string_view name, std::string& value) {
    // The search runs on a lowercase copy and the value is cut from the original at the same
    // offsets, so it keeps its case. The caller must pass name in lowercase.
    const std::string lower = Lower(attributes);
    std::size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        // Rejects a match inside a longer word, such as "color" in "bgcolor=". A quote counts as a
        // boundary too, so size="7"color="clRed" yields both attributes.
        const bool startsWord = at == 0 || lower[at - 1] == ' ' || lower[at - 1] == '"' || lower[at - 1] == '\'';
        std::size_t eq = at + name.size();
        while (eq < lower.size() && lower[eq] == ' ') ++eq;
        if (!startsWord || eq >= lower.size() || lower[eq] != '=') {
            at += name.size();
            continue;
        }
        std::size_t start = eq + 1;
        while (start < attributes.size() && attributes[start] == ' ') ++start;
        std::size_t end;
        if (start < attributes.size() && (attributes[start] == '"' || attributes[start] == '\'')) {
            end = attributes.find(attributes[start], start + 1);
            // An unclosed quote takes everything up to the end of the tag.
            if (end == std::string_view::npos) end = attributes.size();
            value = std::string(attributes.substr(start + 1, end - start - 1));
        } else {
            end = attributes.find(' ', start);
            if (end == std::string_view::npos) end = attributes.size();
            value = std::string(attributes.substr(start, end - start));
        }
        return true;
    }
    return false;
}

void AppendEscapedAttribute(std::string& out, std::string_view value) {
    corvexa::AppendXmlEscaped(out, value, {.quote = true});
}

// Run text escaped for tags or markup; [expressions] stay as written so that
// they still parse when the band prints.
void AppendEscapedRunText(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '[') {
            const std::size_t end = ExpressionEnd(text, i);
            // A bracket that starts no expression falls through and is escaped like any other
            // character.
            if (end != std::string_view::npos) {
                out.append(text.substr(i, end - i + 1));
                i = end + 1;
                continue;
            }
        }
        AppendEscapedMarkup(out, text.substr(i, 1));
        ++i;
    }
}

// WriteRichTags opens these in this order and closes them in reverse, which keeps the tags
// properly nested.
constexpr std::pair<const char*, unsigned> kStyleTags[] = {{"b", kBold}, {"i", kItalic}, {"u", kUnderline}, {"s", kStrikeOut}};

}  // namespace

// Append joins runs on this test. A new formatting field must be compared here too, or runs that
// differ in it would be merged and lose it.
bool RichRun::SameLook(const RichRun& other) const {
    return style == other.style && color == other.color && sizePt == other.sizePt && highlight == other.highlight &&
           fontName == other.fontName;
}

// Line breaks do not count as content: several paragraphs without any text are still empty.
bool RichText::Empty() const {
    for (const RichParagraph& p : paragraphs)
        for (const RichRun& r : p.runs)
            if (!r.text.empty()) return false;
    return true;
}

std::string RichText::PlainText() const {
    std::string out;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) out += "\r\n";
        for (const RichRun& r : paragraphs[p].runs) out += r.text;
    }
    return out;
}

RichText RichText::FromPlain(std::string_view text) {
    RichText rich;
    // There is at least one paragraph, even for empty input. A break at the end opens another, so
    // "a\r\n" gives two paragraphs, the second without runs.
    rich.NewParagraph();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Steps onto the LF of a CR LF pair so that the pair makes one break; the loop's own
            // increment then passes it.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rich.NewParagraph();
            continue;
        }
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        RichRun run;
        run.text = std::string(text.substr(i, end - i));
        rich.Append(std::move(run));
        // One short of the break, because the loop adds one before the next look.
        i = end - 1;
    }
    return rich;
}

void RichText::Append(RichRun run) {
    // The paragraph is made before the empty-text test, so appending an empty run to an empty text
    // still leaves one paragraph.
    if (paragraphs.empty()) NewParagraph();
    std::vector<RichRun>& runs = paragraphs.back().runs;
    if (run.text.empty()) return;
    if (!runs.empty() && runs.back().SameLook(run)) runs.back().text += run.text;
    else runs.push_back(std::move(run));
}

// Reads the stored form in one pass. Whatever cannot be read as a tag, entity or expression comes
// out as literal text, and each turn of the loop moves forward by at least one character.
RichText ReadRichTags(std::string_view text) {
    RichText rich;
    rich.NewParagraph();
    // Open tags with the look in force inside them.
    struct Open {
        std::string tag;
        // The look from before the tag took effect; the closing tag puts it back.
        RichRun look;
    };
    std::vector<Open> open;
    RichRun current;
    auto emit = [&](std::string_view piece) {
        RichRun run = current;
        run.text = std::string(piece);
        rich.Append(std::move(run));
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rich.NewParagraph();
            ++i;
            continue;
        }
        if (c == '[') {
            const std::size_t end = ExpressionEnd(text, i);
            // Without a closing bracket the "[" alone is emitted and reading resumes right after
            // it. A whole expression goes out in one piece, so the "<" in [a < b] is not taken for
            // a tag.
            const std::size_t next = end == std::string_view::npos ? i + 1 : end + 1;
            emit(text.substr(i, next - i));
            i = next;
            continue;
        }
        // Entities are matched with their exact case and semicolon. Any other "&" stands for
        // itself, so "&copy;" prints as written.
        if (c == '&') {
            static const std::pair<std::string_view, std::string_view> kEntities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}};
            bool known = false;
            for (const auto& [entity, replacement] : kEntities)
                if (text.substr(i, entity.size()) == entity) {
                    emit(replacement);
                    i += entity.size();
                    known = true;
                    break;
                }
            if (!known) {
                emit("&");
                ++i;
            }
            continue;
        }
        if (c != '<') {
            std::size_t end = text.find_first_of("\r\n[&<", i);
            if (end == std::string_view::npos) end = text.size();
            emit(text.substr(i, end - i));
            i = end;
            continue;
        }
        const std::size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
            emit("<");
            ++i;
            continue;
        }
        const std::string_view inside = text.substr(i + 1, close - i - 1);
        // The tag name runs to the first space, or to the end of the tag when there is none.
        const std::string name = Lower(inside.substr(0, inside.find(' ')));
        bool handled = false;
        for (const auto& [tag, bit] : kStyleTags)
            if (name == tag) {
                open.push_back({name, current});
                current.style |= bit;
                handled = true;
            }
        if (name == "font") {
            open.push_back({name, current});
            // Skips the four letters of "font"; what is left holds the attributes.
            const std::string_view attributes = inside.substr(std::min(inside.size(), std::size_t{4}));
            std::string value;
            Color colour;
            // An attribute that is missing or does not parse leaves the value inherited from the
            // enclosing tags. The same holds for the other three.
            if (TagAttribute(attributes, "color", value) && ParseColourSpec(value, colour)) current.color = colour;
            if (TagAttribute(attributes, "back", value) && ParseColourSpec(value, colour)) current.highlight = colour;
            if (TagAttribute(attributes, "face", value) && !value.empty()) current.fontName = value;
            if (TagAttribute(attributes, "size", value)) {
                char* end = nullptr;
                const double size = std::strtod(value.c_str(), &end);
                // Some number must have been read, and it must lie above 0 and at most at 1000.
                // Text after the number is ignored, so "7pt" gives 7.
                if (end != value.c_str() && std::isfinite(size) && size > 0 && size <= 1000) current.sizePt = size;
            }
            handled = true;
        } else if (name == "br" || name == "br/") {
            rich.NewParagraph();
            handled = true;
        } else if (name.size() > 1 && name[0] == '/') {
            const std::string wanted = name.substr(1);
            // Searches from the innermost tag outwards. In "<b><i>x</b>y" the "</b>" matches entry
            // 0, the look from before <b> returns and both entries go, so y is plain.
            for (std::size_t k = open.size(); k-- > 0;)
                if (open[k].tag == wanted) {
                    // Closing an outer tag closes the ones opened inside it too.
                    current = open[k].look;
                    // The look has to be copied out first, since this destroys the entry holding
                    // it.
                    open.resize(k);
                    handled = true;
                    break;
                }
        }
        // Also reached by a closing tag that has no open partner. Just the "<" is emitted, so
        // expressions and entities further inside the brackets are still recognised.
        if (!handled) {
            // Not one of ours: printed as written, and what follows is read on.
            emit("<");
            ++i;
            continue;
        }
        i = close + 1;
    }
    return rich;
}

// No tag stays open from one run to the next, so a run can be written without knowing its
// neighbours. Paragraphs are parted by CR LF, which ReadRichTags takes as one break.
std::string WriteRichTags(const RichText& text) {
    std::string out;
    for (std::size_t p = 0; p < text.paragraphs.size(); ++p) {
        if (p > 0) out += "\r\n";
        for (const RichRun& run : text.paragraphs[p].runs) {
            // Decided once per run, so the opening and closing font tags agree.
            const bool font = run.color != kNoColor || run.sizePt > 0 || run.highlight != kNoColor || !run.fontName.empty();
            if (font) {
                out += "<font";
                if (run.color != kNoColor) out += " color=\"" + ColourHex(run.color) + "\"";
                if (run.sizePt > 0) out += " size=\"" + NumberText(run.sizePt) + "\"";
                if (run.highlight != kNoColor) out += " back=\"" + ColourHex(run.highlight) + "\"";
                if (!run.fontName.empty()) {
                    out += " face=\"";
                    AppendEscapedAttribute(out, run.fontName);
                    out += "\"";
                }
                out += ">";
            }
            for (const auto& [tag, bit] : kStyleTags)
                if (run.style & bit) out += std::string("<") + tag + ">";
            AppendEscapedRunText(out, run.text);
            for (auto it = std::rbegin(kStyleTags); it != std::rend(kStyleTags); ++it)
                if (run.style & it->second) out += std::string("</") + it->first + ">";
            if (font) out += "</font>";
        }
    }
    return out;
}

// Gives an empty string for a run without formatting, and RunMarkupClose then does the same. A
// field added to one must be added to the other, or the span tags no longer pair up.
std::string RunMarkupOpen(const RichRun& run) {
    std::string out;
    if (run.style & kBold) out += " weight=\"bold\"";
    if (run.style & kItalic) out += " style=\"italic\"";
    if (run.style & kUnderline) out += " underline=\"single\"";
    if (run.style & kStrikeOut) out += " strikethrough=\"true\"";
    if (run.color != kNoColor) out += " foreground=\"" + ColourHex(run.color) + "\"";
    if (run.highlight != kNoColor) out += " background=\"" + ColourHex(run.highlight) + "\"";
    // Pango takes a bare number as 1024ths of a point: 7.5 points becomes 7680.
    if (run.sizePt > 0) out += " size=\"" + std::to_string(std::lround(run.sizePt * 1024)) + "\"";
    if (!run.fontName.empty()) {
        out += " face=\"";
        AppendEscapedAttribute(out, run.fontName);
        out += "\"";
    }
    return out.empty() ? out : "<span" + out + ">";
}

std::string RunMarkupClose(const RichRun& run) {
    // Tests the same fields as RunMarkupOpen, to tell whether a span was opened.
    const bool plain = run.style == 0 && run.color == kNoColor && run.highlight == kNoColor && run.sizePt <= 0 &&
                       run.fontName.empty();
    return plain ? std::string() : std::string("</span>");
}

}  // namespace report
