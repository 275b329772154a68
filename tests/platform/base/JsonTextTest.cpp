/*
 * Checks JSON text in both directions: two ways of escaping strings, and a parser that builds a
 * tree of values. The escaping tests run through tables of inputs and expected outputs. The parser
 * tests look values up in the tree or expect an EJsonError.
 */
#include <gtest/gtest.h>

#include "platform/base/JsonText.h"

using namespace corvexa;

// A character beyond U+FFFF takes two escapes, a surrogate pair: U+1F600 becomes D83D and DE00.
TEST(JsonEscapeAscii, WritesPureAsciiWithUpperCaseEscapes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Não", "N\\u00E3o"},
        {"say \"hi\" \\ now", "say \\\"hi\\\" \\\\ now"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001F"},
        {"\x7f", "\x7f"},
        {"€ ç", "\\u20AC \\u00E7"},
        {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
        {"\xE9t\xE9", "\\u00E9t\\u00E9"},  // not UTF-8: read as Windows-1252
    };
    for (const Case& c : cases) EXPECT_EQ(JsonEscapeAscii(c.in), c.out) << c.in;
}

TEST(JsonEscape, KeepsUtf8AndEscapesControlsInTheCaseAsked) {
    struct Case {
        std::string in, upper, lower;
    } cases[] = {
        {"Não €", "Não €", "Não €"},
        {"say \"hi\" \\ now", "say \\\"hi\\\" \\\\ now", "say \\\"hi\\\" \\\\ now"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r", "\\b\\t\\n\\f\\r"},
        {std::string("a\0\x1f\x7f", 4), "a\\u0000\\u001F\x7f", "a\\u0000\\u001f\x7f"},
    };
    // The case option affects only the letters of the hex digits, and appending leaves the text
    // already in the target alone.
    for (const Case& c : cases) {
        EXPECT_EQ(JsonEscape(c.in), c.upper) << c.in;
        EXPECT_EQ(JsonEscape(c.in, {.lowerCaseHex = true}), c.lower) << c.in;
        std::string appended = "[";
        AppendJsonEscaped(appended, c.in);
        EXPECT_EQ(appended, "[" + c.upper) << c.in;
    }
}

// Numbers and booleans keep their spelling as text, so 3050 is found as "3050".
TEST(ParseJson, KeepsOrderAndTheFirstDuplicate) {
    JsonValue v = ParseJson(R"( {"a": "1", "n": 3050, "a": "2", "x": null, "o": {"k": [1, true]}} )");
    ASSERT_TRUE(v.IsObject());
    EXPECT_EQ(v.Find("a")->text, "1");
    EXPECT_EQ(v.Find("n")->text, "3050");
    EXPECT_EQ(v.Find("x")->type, JsonValue::Type::Null);
    EXPECT_EQ(v.Find("o")->Find("k")->items[1].text, "true");
    EXPECT_EQ(ParseJson(R"("\u00e3\ud83d\ude00")").text, "ã\xF0\x9F\x98\x80");
}

TEST(ParseJson, RefusesMalformedDocuments) {
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "{\"a\":1} x", "\"\\x\"", "01", "\"\\ud800\"", "nul"}) {
        EXPECT_THROW(ParseJson(bad), EJsonError) << bad;
    }
    // Nesting this deep must end in an ordinary error, not exhaust the stack.
    std::string deep(100000, '[');
    EXPECT_THROW(ParseJson(deep), EJsonError);
}
