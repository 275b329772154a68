#include "platform/base/JsonText.h"

#include <cstdint>
#include <cstdio>

namespace corvexa {

namespace {

// Windows-1252 code points of bytes 0x80..0x9F; 0 where the code page has none.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t Cp1252ToCodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        char32_t cp = kCp1252High[byte - 0x80];
        return cp ? cp : byte;
    }
    return byte;
}

// Decodes one UTF-8 sequence at `pos`; returns false on a malformed one.
bool DecodeUtf8(std::string_view s, std::size_t& pos, char32_t& out) {
    auto b0 = static_cast<unsigned char>(s[pos]);
    int length;
    char32_t cp;
    if (b0 < 0x80) { out = b0; ++pos; return true; }
    if ((b0 & 0xE0) == 0xC0) { length = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { length = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { length = 4; cp = b0 & 0x07; }
    else return false;
    if (pos + length > s.size()) return false;
    for (int i = 1; i < length; ++i) {
        auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out = cp;
    pos += length;
    return true;
}

void EncodeUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendU(std::string& out, unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", value & 0xFFFF);
    out += buffer;
}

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

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    JsonValue Document() {
        SkipBlanks();
        JsonValue value = Value(0);
        SkipBlanks();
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
    bool Consume(std::string_view word) {
        if (s_.substr(pos_, word.size()) == word) { pos_ += word.size(); return true; }
        return false;
    }
    JsonValue Value(int depth) {
        if (depth > 512) Fail("nesting too deep");
        if (pos_ >= s_.size()) Fail("value expected");
        JsonValue v;
        char c = s_[pos_];
        if (c == '{') {
            v.type = JsonValue::Type::Object;
            ++pos_;
            SkipBlanks();
            if (pos_ < s_.size() && s_[pos_] == '}') { ++pos_; return v; }
            for (;;) {
                SkipBlanks();
                if (pos_ >= s_.size() || s_[pos_] != '"') Fail("member name expected");
                std::string name = String();
                SkipBlanks();
                if (pos_ >= s_.size() || s_[pos_] != ':') Fail("':' expected");
                ++pos_;
                SkipBlanks();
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
        if (Consume("null")) return v;
        if (c == '-' || (c >= '0' && c <= '9')) { v.type = JsonValue::Type::Number; v.text = Number(); return v; }
        Fail("unexpected character");
    }
    std::string Number() {
        std::size_t start = pos_;
        auto digits = [&] {
            std::size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return pos_ > from;
        };
        if (s_[pos_] == '-') ++pos_;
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
        if (pos_ + 4 > s_.size()) Fail("bad \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char h = s_[pos_++];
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
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in string");
            if (c != '\\') { out += c; ++pos_; continue; }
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
                    EncodeUtf8(out, cp);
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
        if (!DecodeUtf8(utf8, pos, cp)) cp = Cp1252ToCodePoint(static_cast<unsigned char>(utf8[pos++]));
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

std::string JsonEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    for (char c : utf8) {
        if (AppendShortEscape(out, static_cast<unsigned char>(c))) continue;
        if (static_cast<unsigned char>(c) < 32) AppendU(out, static_cast<unsigned char>(c));
        else out += c;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t codePoint) { EncodeUtf8(out, codePoint); }

std::string JsonValue::ScalarText() const {
    switch (type) {
        case Type::String:
        case Type::Number:
        case Type::Boolean: return text;
        case Type::Null: return "null";
        default: return {};
    }
}

const JsonValue* JsonValue::Find(std::string_view name) const {
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

JsonValue ParseJson(std::string_view text) { return Parser(text).Document(); }

bool IsValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    char32_t cp;
    while (pos < bytes.size())
        if (!DecodeUtf8(bytes, pos, cp)) return false;
    return true;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, pos, cp)) {
            ++pos;
            out += '?';
            continue;
        }
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] != 0 && kCp1252High[i] == cp) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) EncodeUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace corvexa
