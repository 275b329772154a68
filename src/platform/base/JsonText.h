#pragma once
// Small JSON helpers shared by the engine and the system code: escaping in
// the engine's pure-ASCII form and a reader that keeps member order and
// duplicates (the setup file's first duplicate wins).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace corvexa {

CORVEXA_DECLARE_EXCEPTION(EJsonError, corvexa::Exception);

// Escapes a UTF-8 text for a JSON string: \" \\ \b \t \n \f \r, every other
// character below 32 and every character above 127 as \uXXXX (upper-case hex,
// surrogate pairs above U+FFFF). Invalid UTF-8 bytes are taken as Windows-1252.
std::string JsonEscapeAscii(std::string_view utf8);

// Plain JSON escaping that keeps UTF-8 as it is (only quotes, backslash and
// control characters are escaped; a control character without a short escape
// as \u00XX).
struct JsonEscaping {
    bool lowerCaseHex = false;  // "\u001f" rather than "\u001F", as datasets have always written it
};
void AppendJsonEscaped(std::string& out, std::string_view utf8, JsonEscaping rules = {});
std::string JsonEscape(std::string_view utf8, JsonEscaping rules = {});

struct JsonMember;

// A parsed JSON value with members in document order.
struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object } type = Type::Null;
    std::string text;  // String: decoded content; Number: its JSON text; Boolean: "true"/"false"
    std::vector<JsonValue> items;                          // Array
    std::vector<JsonMember> members;  // Object, duplicates kept

    // First member of that name, or nullptr.
    const JsonValue* Find(std::string_view name) const;
    // A scalar as text: a string's content, a number's JSON text,
    // "true"/"false", "null"; objects and arrays give "".
    std::string ScalarText() const;
    bool IsObject() const { return type == Type::Object; }
};

// A member of an object: name and value (first/second, like a map entry).
struct JsonMember {
    std::string first;
    JsonValue second;
};

// Parses a whole document (one value, surrounding blanks allowed); throws EJsonError.
JsonValue ParseJson(std::string_view text);

}  // namespace corvexa
