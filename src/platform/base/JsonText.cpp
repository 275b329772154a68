/*
 * Parses JSON text into a tree of JsonValue and writes text as JSON string content. Parsing is a
 * single left-to-right pass: the routines of Parser share one view and one position, recurse for
 * nested values, and report a problem by throwing EJsonError with the current byte offset.
 * Escaping comes in two forms: one decodes code points and gives pure ASCII, the other works byte
 * by byte and leaves UTF-8 as it is. Both try the short escapes first and use the four-digit form
 * for what remains.
 */
#include "platform/base/JsonText.h"

#include <cstdint>
#include <cstdio>

namespace corvexa {

namespace {

// The mask limits the value to four hex digits, so the text is six characters and fits the buffer
// with its terminator. Code points above U+FFFF have to be split into two surrogates by the
// caller.
void AppendU(std::string& out, unsigned value, bool lowerCaseHex = false) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, lowerCaseHex ? "\\u%04x" : "\\u%04X", value & 0xFFFF);
    out += buffer;
}

// False means nothing was appended and the caller must write the character itself. "/" has no case
// here, so it goes out unescaped.
bool AppendShortEscape(std::string& out, char32_t cp) {
    switch (cp) {
        case '"': out += "\\\""; return true;
        case '\\': out += "\\\\"; return true;
        case '\b': out += "\\b"; return true;
        case '\t': out += "\\t"; return true;
        case '\n': out += "\\n"; return true;
        case '\f': out += "\\f"; return true;
        case '\r': out += "\\r"; return true;
        default: return false;
    }
}

// Holds a view, not a copy, so the text must outlive the parser. The position is not reset, which
// makes an instance good for one document.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    JsonValue Document() {
        SkipBlanks();
        JsonValue value = Value(0);
        SkipBlanks();
        // Without this check "1 2" or "truex" would be accepted as its first value with the rest
        // ignored.
        if (pos_ != s_.size()) Fail("unexpected text after the JSON value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw EJsonError("Invalid JSON at offset " + std::to_string(pos_) + ": " + what);
    }
    void SkipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // Moves the position only on a match, so several words can be tried in turn at the same place.
    bool Consume(std::string_view word) {
        if (s_.substr(pos_, word.size()) == word) { pos_ += word.size(); return true; }
        return false;
    }
    // Expects the position on the value's first character, blanks already skipped, and leaves it
    // just past the value. The depth limit bounds the recursion, and so the stack: the outermost
    // value has depth 0, so 513 nested arrays are read and one more fails.
    JsonValue Value(int depth) {
        if (depth > 512) Fail("nesting too deep");
        if (pos_ >= s_.size()) Fail("value expected");
        JsonValue v;
        char c = s_[pos_];
        if (c == '{') {
            v.type = JsonValue::Type::Object;
            ++pos_;
            SkipBlanks();
            // The empty object is settled before the loop, so a comma inside the loop must be
            // followed by another member: {"a":1,} fails with "member name expected".
            if (pos_ < s_.size() && s_[pos_] == '}') { ++pos_; return v; }
            for (;;) {
                SkipBlanks();
                if (pos_ >= s_.size() || s_[pos_] != '"') Fail("member name expected");
                std::string name = String();
                SkipBlanks();
                if (pos_ >= s_.size() || s_[pos_] != ':') Fail("':' expected");
                ++pos_;
                SkipBlanks();
                // The recursive call moves the shared position past the member's value. Duplicates
                // are appended like any other member, which leaves the choice among them to Find.
                v.members.push_back({std::move(name), Value(depth + 1)});
                SkipBlanks();
                if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
                if (pos_ < s_.size() && s_[pos_] == '}') { ++pos_; return v; }
                Fail("',' or '}' expected");
            }
        }
        if (c == '[') {
            v.type = JsonValue::Type::Array;
            ++pos_;
            SkipBlanks();
            if (pos_ < s_.size() && s_[pos_] == ']') { ++pos_; return v; }
            for (;;) {
                SkipBlanks();
                // After a comma a "]" reaches Value as an unexpected character, so [1,] is
                // refused.
                v.items.push_back(Value(depth + 1));
                SkipBlanks();
                if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
                if (pos_ < s_.size() && s_[pos_] == ']') { ++pos_; return v; }
                Fail("',' or ']' expected");
            }
        }
        if (c == '"') { v.type = JsonValue::Type::String; v.text = String(); return v; }
        if (Consume("true")) { v.type = JsonValue::Type::Boolean; v.text = "true"; return v; }
        if (Consume("false")) { v.type = JsonValue::Type::Boolean; v.text = "false"; return v; }
        // A default JsonValue is already Null; its text stays empty and ScalarText supplies the
        // word.
        if (Consume("null")) return v;
        if (c == '-' || (c >= '0' && c <= '9')) { v.type = JsonValue::Type::Number; v.text = Number(); return v; }
        Fail("unexpected character");
    }
    // Checks the JSON grammar but converts nothing, so "1.10" keeps its last zero and long numbers
    // lose no precision.
    std::string Number() {
        std::size_t start = pos_;
        auto digits = [&] {
            std::size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return pos_ > from;
        };
        if (s_[pos_] == '-') ++pos_;
        // A leading zero ends the integer part. For "01" the number is "0" and the "1" left over
        // makes the caller fail.
        if (pos_ < s_.size() && s_[pos_] == '0') ++pos_;
        else if (!digits()) Fail("digit expected");
        if (pos_ < s_.size() && s_[pos_] == '.') { ++pos_; if (!digits()) Fail("digit expected"); }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (!digits()) Fail("digit expected");
        }
        return std::string(s_.substr(start, pos_ - start));
    }
    unsigned Hex4() {
        // Checking the length once lets the loop read four characters without further bounds
        // tests.
        if (pos_ + 4 > s_.size()) Fail("bad \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char h = s_[pos_++];
            // Each digit shifts the earlier ones up four bits: "00e7" goes 0, 0, 0xE, 0xE7.
            v <<= 4;
            if (h >= '0' && h <= '9') v |= h - '0';
            else if (h >= 'a' && h <= 'f') v |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') v |= h - 'A' + 10;
            else Fail("bad \\u escape");
        }
        return v;
    }
    std::string String() {
        ++pos_;  // opening quote
        std::string out;
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '"') { ++pos_; return out; }
            // The cast keeps bytes from 0x80 up from comparing as negative. They are copied as
            // they stand, with no check that they form valid UTF-8.
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in string");
            if (c != '\\') { out += c; ++pos_; continue; }
            // A backslash at the very end leaves the loop and is reported as an unterminated
            // string.
            if (++pos_ >= s_.size()) break;
            char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t cp = Hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
                        pos_ += 2;
                        unsigned low = Hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else Fail("bad surrogate pair");
                    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                        Fail("lone surrogate");
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default: Fail("bad escape");
            }
        }
        Fail("unterminated string");
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string JsonEscapeAscii(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, pos, cp)) cp = Windows1252CodePoint(static_cast<unsigned char>(utf8[pos++]));
        if (AppendShortEscape(out, cp)) continue;
        if (cp < 32 || cp > 127) {
            if (cp > 0xFFFF) {
                char32_t v = cp - 0x10000;
                AppendU(out, 0xD800 + (v >> 10));
                AppendU(out, 0xDC00 + (v & 0x3FF));
            } else {
                AppendU(out, cp);
            }
        } else {
            out += static_cast<char>(cp);
        }
    }
    return out;
}

// Working on bytes is enough here: the parts of a multi-byte UTF-8 character are 0x80 or above, so
// they match no escape and pass through.
void AppendJsonEscaped(std::string& out, std::string_view utf8, JsonEscaping rules) {
    for (char c : utf8) {
        if (AppendShortEscape(out, static_cast<unsigned char>(c))) continue;
        if (static_cast<unsigned char>(c) < 32) AppendU(out, static_cast<unsigned char>(c), rules.lowerCaseHex);
        else out += c;
    }
}

std::string JsonEscape(std::string_view utf8, JsonEscaping rules) {
    std::string out;
    out.reserve(utf8.size() + 8);
    AppendJsonEscaped(out, utf8, rules);
    return out;
}


std::string JsonValue::ScalarText() const {
    switch (type) {
        case Type::String:
        case Type::Number:
        case Type::Boolean: return text;
        case Type::Null: return "null";
        default: return {};
    }
}

// Gives nullptr for anything but an object, whose members are empty. The pointer refers into this
// value and is good only while its members stay unchanged.
const JsonValue* JsonValue::Find(std::string_view name) const {
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

JsonValue ParseJson(std::string_view text) { return Parser(text).Document(); }

}  // namespace corvexa
