#include "platform/report/Functions.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "platform/base/Text.h"
#include "platform/report/Errors.h"
#include "platform/report/Value.h"
#include "platform/report/Layout.h"

namespace report {
namespace {

// The process-wide function registry.
struct Registry {
    std::shared_mutex mutex;
    std::vector<std::shared_ptr<const FunctionInfo>> functions;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::string NameFromDeclaration(std::string_view declaration) {
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t i = 0;
    auto skipBlanks = [&] { while (i < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[i]))) ++i; };
    auto word = [&] {
        skipBlanks();
        size_t start = i;
        while (i < declaration.size() && isWordChar(declaration[i])) ++i;
        return std::string(declaration.substr(start, i - start));
    };
    std::string first = word();
    if (NamesEqual(first, "function") || NamesEqual(first, "procedure")) return word();
    return first;
}

// UTF-8 aware positions for the string functions (layout texts are UTF-8).
std::size_t CodePointCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::size_t ByteOffsetOfCodePoint(std::string_view s, std::size_t index) {
    std::size_t cp = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (cp == index) return i;
            ++cp;
        }
    }
    return s.size();
}

// FormatFloat patterns: "0.00", "#,##0.00", "0": decimals after '.', grouping when ',' appears.
std::string FormatFloatPattern(std::string_view pattern, double value) {
    std::size_t dot = pattern.find('.');
    int decimals = 0;
    if (dot != std::string_view::npos)
        for (std::size_t i = dot + 1; i < pattern.size() && (pattern[i] == '0' || pattern[i] == '#'); ++i) ++decimals;
    bool group = pattern.find(',') != std::string_view::npos;
    std::string format = "%." + std::to_string(decimals) + (group ? "n" : "f");
    std::string out;
    AppendFormatted(out, Value::Number(value), DisplayKind::Numeric, format);
    return out;
}

std::int64_t ToInteger(double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw ScriptException("Number out of the integer range");
    return static_cast<std::int64_t>(d);
}

Value ParseNumberText(const Value& text, bool integer) {
    Value parsed = ParseTypedText(text.AsText());
    if (!parsed.IsNumeric()) {
        std::string t = text.AsText();
        for (char& c : t)
            if (c == ',') c = '.';
        parsed = ParseTypedText(t);
    }
    if (!parsed.IsNumeric()) throw ScriptException("\"" + text.AsText() + "\" is not a valid number");
    return integer ? Value::Integer(parsed.AsInteger()) : Value::Number(parsed.AsNumber());
}

Value CaseChanged(const Value& text, bool upper) {
    return Value::Text(upper ? corvexa::Upper(text.AsText()) : corvexa::Lower(text.AsText()));
}

using Args = std::span<const Value>;

// An edit mask applied to a text, as Brazilian documents use them
// ("000.000.000-00;0;_"): each of 0 9 # L l A a C c takes the text's next
// character, other characters are written as they stand (after a '\\' too),
// and the directives ! > < are left out. The first field of the mask counts.
Value ApplyEditMask(const std::string& mask, const std::string& text) {
    std::string out;
    std::size_t next = 0;
    const std::size_t end = std::min(mask.size(), mask.find(';'));
    for (std::size_t i = 0; i < end; ++i) {
        const char m = mask[i];
        if (m == '\\' && i + 1 < end) {
            out += mask[++i];
        } else if (std::strchr("09#LlAaCc", m)) {
            if (next >= text.size()) break;
            // A whole UTF-8 character at a time.
            std::size_t length = 1;
            while (next + length < text.size() && (static_cast<unsigned char>(text[next + length]) & 0xC0) == 0x80) ++length;
            out.append(text, next, length);
            next += length;
        } else if (m != '!' && m != '>' && m != '<') {
            out += m;
        }
    }
    return Value::Text(std::move(out));
}

std::string TrimmedText(const std::string& s, bool left, bool right) {
    if (left && right) return corvexa::Trim(s);
    if (right) return corvexa::TrimRight(s);
    // Left only: from the first character that is not blank on.
    const std::string_view kept = corvexa::TrimView(s);
    return kept.empty() ? std::string() : s.substr(static_cast<std::size_t>(kept.data() - s.data()));
}

constexpr BuiltinFunction kBuiltins[] = {
    {"Date", 0, 0, [](Args, double now) { return Value::Date(std::floor(now)); }},
    {"Time", 0, 0, [](Args, double now) { return Value::DateTime(now - std::floor(now)); }},
    {"Now", 0, 0, [](Args, double now) { return Value::DateTime(now); }},
    {"Trunc", 1, 1, [](Args a, double) { return Value::Integer(ToInteger(std::trunc(a[0].AsNumber()))); }},
    {"Round", 1, 1, [](Args a, double) { return Value::Integer(ToInteger(std::nearbyint(a[0].AsNumber()))); }},
    {"Frac", 1, 1, [](Args a, double) { const double d = a[0].AsNumber(); return Value::Number(d - std::trunc(d)); }},
    {"Int", 1, 1, [](Args a, double) { return Value::Number(std::trunc(a[0].AsNumber())); }},
    {"Abs", 1, 1,
     [](Args a, double) {
         if (a[0].kind() == Value::Kind::Integer) {
             std::uint64_t magnitude = static_cast<std::uint64_t>(a[0].AsInteger());
             if (a[0].AsInteger() < 0) magnitude = 0 - magnitude;
             return Value::Integer(static_cast<std::int64_t>(magnitude));
         }
         return Value::Number(std::fabs(a[0].AsNumber()));
     }},
    {"IntToStr", 1, 1, [](Args a, double) { return Value::Text(Value::Integer(a[0].AsInteger()).AsText()); }},
    {"FloatToStr", 1, 1, [](Args a, double) { return Value::Text(Value::Number(a[0].AsNumber()).AsText()); }},
    {"VarToStr", 1, 1, [](Args a, double) { return Value::Text(a[0].AsText()); }},
    {"StrToInt", 1, 1, [](Args a, double) { return ParseNumberText(a[0], true); }},
    {"StrToFloat", 1, 1, [](Args a, double) { return ParseNumberText(a[0], false); }},
    {"StrToDate", 1, 1,
     [](Args a, double) {
         double serial;
         bool hasTime;
         if (!ParseDateText(a[0].AsText(), serial, hasTime))
             throw ScriptException("\"" + a[0].AsText() + "\" is not a valid date");
         return hasTime ? Value::DateTime(serial) : Value::Date(serial);
     }},
    {"DateToStr", 1, 1, [](Args a, double) { return Value::Text(FormatDateTime("dd/mm/yyyy", a[0].AsNumber())); }},
    {"TimeToStr", 1, 1, [](Args a, double) { return Value::Text(FormatDateTime("hh:nn:ss", a[0].AsNumber())); }},
    {"DateTimeToStr", 1, 1, [](Args a, double) { return Value::Text(Value::DateTime(a[0].AsNumber()).AsText()); }},
    {"FormatFloat", 2, 2, [](Args a, double) { return Value::Text(FormatFloatPattern(a[0].AsText(), a[1].AsNumber())); }},
    {"FormatDateTime", 2, 2, [](Args a, double) { return Value::Text(FormatDateTime(a[0].AsText(), a[1].AsNumber())); }},
    {"Copy", 2, 3,
     [](Args a, double) {
         const std::string s = a[0].AsText();
         std::int64_t index = a[1].AsInteger();
         std::int64_t count = a.size() > 2 ? a[2].AsInteger() : INT32_MAX;
         const auto length = static_cast<std::int64_t>(CodePointCount(s));
         if (index < 1) index = 1;
         if (count <= 0 || index > length) return Value::Text({});
         count = std::min(count, length);
         const std::size_t from = ByteOffsetOfCodePoint(s, static_cast<std::size_t>(index - 1));
         const auto lastCp = static_cast<std::size_t>(std::min<std::int64_t>(index - 1 + count, length));
         const std::size_t to = ByteOffsetOfCodePoint(s, lastCp);
         return Value::Text(from < to ? s.substr(from, to - from) : std::string());
     }},
    {"Length", 1, 1, [](Args a, double) { return Value::Integer(static_cast<std::int64_t>(CodePointCount(a[0].AsText()))); }},
    {"UpperCase", 1, 1, [](Args a, double) { return CaseChanged(a[0], true); }},
    {"LowerCase", 1, 1, [](Args a, double) { return CaseChanged(a[0], false); }},
    {"Trim", 1, 1,
     [](Args a, double) { return Value::Text(corvexa::Trim(a[0].AsText())); }},
    {"Pos", 2, 2,
     [](Args a, double) {
         const std::string needle = a[0].AsText(), hay = a[1].AsText();
         const std::size_t at = needle.empty() ? std::string::npos : hay.find(needle);
         return Value::Integer(at == std::string::npos
                                   ? 0
                                   : static_cast<std::int64_t>(CodePointCount(std::string_view(hay).substr(0, at)) + 1));
     }},
    {"IIf", 3, 3, [](Args a, double) { return a[0].AsBool() ? a[1] : a[2]; }},
    {"FormatMaskText", 2, 2, [](Args a, double) { return ApplyEditMask(a[0].AsText(), a[1].AsText()); }},
    {"TrimLeft", 1, 1, [](Args a, double) { return Value::Text(TrimmedText(a[0].AsText(), true, false)); }},
    {"TrimRight", 1, 1, [](Args a, double) { return Value::Text(TrimmedText(a[0].AsText(), false, true)); }},
    {"AnsiUpperCase", 1, 1, [](Args a, double) { return CaseChanged(a[0], true); }},
    {"AnsiLowerCase", 1, 1, [](Args a, double) { return CaseChanged(a[0], false); }},
    {"QuotedStr", 1, 1,
     [](Args a, double) {
         std::string out = "'";
         for (char c : a[0].AsText()) out += c == '\'' ? std::string("''") : std::string(1, c);
         return Value::Text(out + "'");
     }},
    {"StrToIntDef", 2, 2,
     [](Args a, double) {
         try {
             return ParseNumberText(a[0], true);
         } catch (const ScriptException&) {
             return Value::Integer(a[1].AsInteger());
         }
     }},
    {"Min", 2, 2, [](Args a, double) { return a[1].AsNumber() < a[0].AsNumber() ? a[1] : a[0]; }},
    {"Max", 2, 2, [](Args a, double) { return a[1].AsNumber() > a[0].AsNumber() ? a[1] : a[0]; }},
    {"Sqrt", 1, 1, [](Args a, double) { return Value::Number(std::sqrt(a[0].AsNumber())); }},
    {"Exp", 1, 1, [](Args a, double) { return Value::Number(std::exp(a[0].AsNumber())); }},
    {"Ln", 1, 1, [](Args a, double) { return Value::Number(std::log(a[0].AsNumber())); }},
    {"Sin", 1, 1, [](Args a, double) { return Value::Number(std::sin(a[0].AsNumber())); }},
    {"Cos", 1, 1, [](Args a, double) { return Value::Number(std::cos(a[0].AsNumber())); }},
    {"Tan", 1, 1, [](Args a, double) { return Value::Number(std::tan(a[0].AsNumber())); }},
    {"ArcTan", 1, 1, [](Args a, double) { return Value::Number(std::atan(a[0].AsNumber())); }},
    {"Pi", 0, 0, [](Args, double) { return Value::Number(3.14159265358979323846); }},
    {"IsNull", 1, 1, [](Args a, double) { return Value::Bool(a[0].IsNull()); }},
};

}  // namespace

const BuiltinFunction* FindBuiltinFunction(std::string_view name) {
    for (const BuiltinFunction& f : kBuiltins)
        if (NamesEqual(f.name, name)) return &f;
    return nullptr;
}

void RegisterFunction(std::string declaration, std::string category, std::string description, ReportFunction call) {
    FunctionInfo info;
    info.declaration = std::move(declaration);
    info.category = std::move(category);
    info.description = std::move(description);
    info.call = std::move(call);
    info.name = NameFromDeclaration(info.declaration);
    if (info.name.empty() || !info.call)
        throw ReportException("Function registration needs a declaration with a name and a handler: \"" +
                              info.declaration + "\"");
    auto entry = std::make_shared<const FunctionInfo>(std::move(info));
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    for (auto& f : r.functions) {
        if (NamesEqual(f->name, entry->name)) {
            f = entry;
            return;
        }
    }
    r.functions.push_back(std::move(entry));
}

std::shared_ptr<const FunctionInfo> FindFunction(std::string_view name) {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    for (const auto& f : r.functions)
        if (NamesEqual(f->name, name)) return f;
    return nullptr;
}

std::vector<std::shared_ptr<const FunctionInfo>> RegisteredFunctions() {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    return r.functions;
}

}  // namespace report
