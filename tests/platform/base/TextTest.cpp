/*
 * Checks the text helpers against tables of inputs and expected results: trimming, letter case,
 * percent decoding, UTF-8 and code page conversion, whole numbers, XML escaping and calendar
 * names. Where helpers are related, the same table row goes through each of them, so they cannot
 * drift apart unnoticed. Several helpers take a rules object, and those tables pair each input
 * with the rules it is read under. The cases share no state except the process locale, which one
 * test changes and puts back.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/base/Text.h"
#include "platform/base/Regional.h"
#include "platform/base/WholeNumber.h"
#include "platform/base/XmlText.h"

using namespace corvexa;

// Whitespace means space, tab, CR and LF, and leaves vertical tab, form feed and other control
// bytes alone. Controls also covers those and NUL, but neither 0x7F nor the no-break space. The
// explicit length given to std::string keeps a NUL inside the test text.
TEST(Trim, EachRuleRemovesItsOwnBlanksAtBothEndsOnly) {
    struct Case {
        std::string in;
        Blanks blanks;
        std::string trimmed, right;
    } cases[] = {
        {" \t a b \r\n", Blanks::Whitespace, "a b", " \t a b"},
        {"\r\n", Blanks::Whitespace, "", ""},
        {"", Blanks::Whitespace, "", ""},
        {"\x01 a\x01", Blanks::Whitespace, "\x01 a\x01", "\x01 a\x01"},
        {"\v x \f", Blanks::Whitespace, "\v x \f", "\v x \f"},
        {"\t a \r\n", Blanks::SpaceAndTab, "a \r\n", "\t a \r\n"},
        {" \t", Blanks::SpaceAndTab, "", ""},
        {"\x01\v a b\x1f \f", Blanks::Controls, "a b", "\x01\v a b"},
        {std::string("\0 x\0", 4), Blanks::Controls, "x", std::string("\0 x", 3)},
        {"\x7f" "a\xC2\xA0", Blanks::Controls, "\x7f" "a\xC2\xA0", "\x7f" "a\xC2\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Trim(c.in, c.blanks), c.trimmed) << c.in;
        EXPECT_EQ(TrimView(c.in, c.blanks), c.trimmed) << c.in;
        EXPECT_EQ(TrimRight(c.in, c.blanks), c.right) << c.in;
        // A text is blank exactly when trimming leaves nothing, so the empty text counts as blank
        // under each rule.
        EXPECT_EQ(IsBlank(c.in, c.blanks), c.trimmed.empty()) << c.in;
    }
}

TEST(Case, ChangesAsciiLettersOnlyWhateverTheLocale) {
    // A locale that would make the C library's tolower touch single bytes
    // above 127, when the system has one; the helpers must not care.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    // On a system without this locale the call changes nothing, and the cases must hold all the
    // same. The previous name was copied into a string first because a later setlocale call may
    // overwrite the one it returned.
    std::setlocale(LC_CTYPE, "pt_BR.ISO-8859-1");
    struct Case {
        std::string in, lower, upper;
    } cases[] = {
        {"Ação São JOSÉ", "ação são josÉ", "AçãO SãO JOSÉ"},
        {"\xC9t\xC9", "\xC9t\xC9", "\xC9T\xC9"},  // Windows-1252 bytes stay
        {"a-Z_09@[`{", "a-z_09@[`{", "A-Z_09@[`{"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lower(c.in), c.lower) << c.in;
        EXPECT_EQ(Upper(c.in), c.upper) << c.in;
    }
    // The locale belongs to the whole process, so leaving it changed would reach the tests that
    // run afterwards.
    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(Case, ComparesWithoutRegardToAsciiCase) {
    struct Case {
        std::string a, b;
        bool equal, startsWith;
    } cases[] = {
        {"Content-Length", "content-LENGTH", true, true},
        {"SET TERM ^", "set term", false, true},
        {"ação", "AçãO", true, true},
        {"ação", "AÇÃO", false, false},  // no case folding beyond ASCII
        {"@", "`", false, false},         // 0x40 and 0x60 differ by the case bit only
        {"[", "{", false, false},
        {"ab", "abc", false, false},
        {"", "", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Equality must hold in both directions. The prefix check below has a direction: "SET TERM
        // ^" starts with "set term", but "ab" does not start with the longer "abc".
        EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(StartsWithIgnoringCase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
    }
}

// Paths keep "+", forms turn it into a blank, and cookies also read "%%" as a single "%". The
// output is not decoded again, so "%%41" gives "%41" and not "A". One incomplete or invalid
// sequence makes the whole result empty, with nothing returned for the valid part.
TEST(PercentDecode, FollowsTheRulesOfEachDecoder) {
    const PercentDecoding path{};
    const PercentDecoding form{.plusIsBlank = true};
    const PercentDecoding cookie{.plusIsBlank = true, .doubledPercentIsOne = true};
    struct Case {
        std::string in;
        PercentDecoding rules;
        std::optional<std::string> out;
    } cases[] = {
        {"a+b%20c", path, "a+b c"},
        {"a+b%20c", form, "a b c"},
        {"%7B%22k%22%3a1%7d", form, "{\"k\":1}"},
        {"%C3%A3", path, "\xC3\xA3"},
        {"%E3", path, "\xE3"},  // bytes, not text: UTF-8 is the caller's check
        {"%00", path, std::string(1, '\0')},
        {"100%25", path, "100%"},
        {"100%%", path, std::nullopt},
        {"100%%", cookie, "100%"},
        {"%%41", cookie, "%41"},
        {"%", form, std::nullopt},
        {"%4", form, std::nullopt},
        {"ab%4", cookie, std::nullopt},
        {"%G1", form, std::nullopt},
        {"%1G", cookie, std::nullopt},
        {"%41", form, "A"},
        {"", form, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.in, c.rules), c.out) << c.in;
}

// In these cases each byte that belongs to no valid character becomes one U+FFFD, so the four
// bytes F4 90 80 80 give four of them. Repair picks up again at the next readable byte: the "("
// after a broken C3 survives. Valid text comes back unchanged.
TEST(Utf8, ValidatesAndRepairsWellFormedTextOnly) {
    struct Case {
        std::string in;
        bool valid;
        std::string repaired;
    } cases[] = {
        {"plain", true, "plain"},
        {"S\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80", true, "S\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xC3", false, "\xEF\xBF\xBD"},                       // cut short
        {"a\xC3(", false, "a\xEF\xBF\xBD("},                   // continuation missing
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong "/"
        {"\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"\xE9t\xE9", false, "\xEF\xBF\xBDt\xEF\xBF\xBD"},     // Windows-1252
        {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},        // U+10FFFF itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.in), c.valid) << c.in;
        EXPECT_EQ(RepairUtf8(c.in), c.repaired) << c.in;
    }
}

// The four cases take one, two, three and four bytes in UTF-8. The last one also needs two units
// in UTF-16.
TEST(Utf8, CodePointsRoundTripThroughEveryEncoding) {
    struct Case {
        char32_t codePoint;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {U'A', "A", u"A"},
        {0xE3, "\xC3\xA3", u"\u00E3"},
        {0x20AC, "\xE2\x82\xAC", u"\u20AC"},
        {0x1F600, "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendUtf8(out, c.codePoint);
        EXPECT_EQ(out, c.utf8);
        // The position moves past the character just read, by 3 for the euro sign.
        std::size_t pos = 0;
        EXPECT_EQ(NextCodePoint(c.utf8, pos), c.codePoint);
        EXPECT_EQ(pos, c.utf8.size());
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
    // A bad byte yields U+FFFD and moves the position by one, from 1 to 2, so a reader always gets
    // on to the "b". The literal is split because "\xFFb" would be read as one longer hex escape.
    std::size_t pos = 1;
    EXPECT_EQ(NextCodePoint("a\xFF" "b", pos), U'\uFFFD');
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(Utf8ToUtf16("\xFF\xF0\x9F\x98\x80"), u"\uFFFD\U0001F600");
}

// Bytes from A0 up share their number with the Unicode character, while those from 80 to 9F need a
// table: 80 is the euro sign, U+20AC.
TEST(Windows1252, MapsTheCodePageBothWays) {
    struct Case {
        std::string utf8, cp1252;
    } cases[] = {
        {"S\xC3\xA3o Jos\xC3\xA9", "S\xE3o Jos\xE9"},
        {"\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xB8", "\x80 \x93x\x94 \x9F"},
        {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.cp1252) << c.utf8;
        EXPECT_EQ(Windows1252ToUtf8(c.cp1252), c.utf8) << c.utf8;
    }
    // Characters the code page lacks, and malformed bytes, become "?".
    EXPECT_EQ(Utf8ToWindows1252("\xE2\x86\x92 \xF0\x9F\x98\x80 \xC3"), "? ? ?");
    // Bytes the code page leaves undefined keep their number.
    EXPECT_EQ(Windows1252ToUtf8("\x81\x9D"), "\xC2\x81\xC2\x9D");
}

// The same bytes mean different letters in the two code pages: C7 is "З" in the Ukrainian case and
// "Ç" in "AÇÃO". Digits and Latin names beside Cyrillic words do not tip the choice, a single high
// letter is read as Western, and text that is already UTF-8 is returned as it is.
TEST(SingleByteText, CyrillicOrWesternByItsLetters) {
    struct Case {
        const char* what;
        std::string bytes, utf8;
    } cases[] = {
        {"Ukrainian", "\xC7\xE2\xB3\xF2 \xAA\xE2\xF0\xEE\xEF\xE8 \xBF\xBA \xA5\xB4", "Звіт Європи їє Ґґ"},
        {"Russian with digits", "\xC8\xF2\xEE\xE3\xEE: 15 \xF0\xF3\xE1. \xB9 3", "Итого: 15 руб. № 3"},
        {"Cyrillic beside a Latin name", "\xD4\xEE\xF0\xEC\xE0 ABC-23 \xE4\xEB\xFF", "Форма ABC-23 для"},
        {"Portuguese", "Informa\xE7\xF5" "es do Jo\xE3o", "Informações do João"},
        {"Portuguese capitals", "CONCLUS\xC3O DA A\xC7\xC3O", "CONCLUSÃO DA AÇÃO"},
        {"Western punctuation", "\x93Sa\xFA" "de\x94 \x96 100\xBA", "“Saúde” – 100º"},
        {"a lone letter stays Western", "\xC9", "É"},
        {"UTF-8 stays", "Relat\xC3\xB3rio \xD0\x97\xD0\xB2", "Relatório Зв"},
    };
    for (const Case& c : cases) EXPECT_EQ(SingleByteTextToUtf8(c.bytes), c.utf8) << c.what;
    std::string alphabet;
    // The counter is an int because an unsigned char would wrap from FF to 0 and the loop would
    // never end. These 64 bytes are the basic Russian alphabet in order, without "Ё".
    for (int b = 0xC0; b <= 0xFF; ++b) alphabet += static_cast<char>(b);
    EXPECT_EQ(Windows1251ToUtf8(alphabet), "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
    // The byte the code page leaves undefined keeps its number.
    EXPECT_EQ(Windows1251ToUtf8("\x98"), "\xC2\x98");
}

TEST(HexDigitValue, ReadsBothCasesAndRefusesTheRest) {
    const std::string digits = "0123456789abcdefABCDEF";
    // The capitals start at index 16 and repeat the values from 10 up, hence the 6 taken off: "A"
    // at 16 gives 10.
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(HexDigitValue(digits[i]), static_cast<int>(i < 16 ? i : i - 6)) << digits[i];
    // Mostly the neighbours of the valid ranges, such as "/" and ":" around the digits. The byte
    // 80 is negative where char is signed and must be refused like the others.
    for (char c : std::string("gG/:@`\x80 "))
        EXPECT_EQ(HexDigitValue(c), -1) << c;
}

TEST(WholeNumber, ReadsDecimalDigitsUnderEachCallersRules) {
    // The default rules accept a minus sign but neither a plus sign nor blanks around the number.
    const WholeNumberRules strict{};
    const WholeNumberRules lenient{.blanks = Blanks::Controls, .plus = true};
    const WholeNumberRules unsignedOnly{.blanks = Blanks::Whitespace, .minus = false};
    // Nothing is read in part: "42x" and "4 2" give no value instead of 42 or 4. At most one sign
    // is taken, and with the minus forbidden even "-0" is refused. The lowest int is written as a
    // subtraction because 2147483648 does not fit an int.
    struct Case {
        std::string text;
        WholeNumberRules rules;
        std::optional<int> read;
    } cases[] = {
        {"42", strict, 42},
        {"-42", strict, -42},
        {"007", strict, 7},
        {"+42", strict, std::nullopt},
        {" 42", strict, std::nullopt},
        {"", strict, std::nullopt},
        {"-", strict, std::nullopt},
        {"4 2", strict, std::nullopt},
        {"42x", strict, std::nullopt},
        {"0x10", strict, std::nullopt},
        {"2147483647", strict, 2147483647},
        {"2147483648", strict, std::nullopt},
        {"-2147483648", strict, -2147483647 - 1},
        {"\t +42\r\n", lenient, 42},
        {" -42 ", lenient, -42},
        {"+", lenient, std::nullopt},
        {"+-42", lenient, std::nullopt},
        {"++42", lenient, std::nullopt},
        {"-+42", lenient, std::nullopt},
        {"   ", lenient, std::nullopt},
        {" 42 ", unsignedOnly, 42},
        {"-42", unsignedOnly, std::nullopt},
        {"-0", unsignedOnly, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadWholeNumber<int>(c.text, c.rules), c.read) << "\"" << c.text << "\"";
    // The type's own range decides what fits; an unsigned type takes no sign.
    EXPECT_EQ(ReadWholeNumber<std::uint8_t>("255"), std::optional<std::uint8_t>(255));
    // One past the range is refused, not wrapped round to 0.
    EXPECT_EQ(ReadWholeNumber<std::uint8_t>("256"), std::nullopt);
    EXPECT_EQ(ReadWholeNumber<std::size_t>("-1"), std::nullopt);
    // The digits alone, 9223372036854775808, are one more than the type's highest value, yet with
    // the sign the number fits and must be read.
    EXPECT_EQ(ReadWholeNumber<std::int64_t>("-9223372036854775808"), INT64_MIN);
}

// Markup escapes only "&", "<" and ">", attributes add the double quote, and kHtmlText adds the
// apostrophe too. Input is taken as plain text, so "&amp;" is escaped again. The XML 1.0 rule
// writes tab and line feed as numeric references and drops CR, other control characters, U+FFFE
// and U+FFFF, while malformed bytes become U+FFFD.
TEST(XmlEscaped, EscapesWhatEachPlaceNeeds) {
    const XmlEscaping markup{};
    const XmlEscaping attribute{.quote = true};
    const XmlEscaping document{.xml10Characters = true};
    const XmlEscaping documentAttribute{.quote = true, .xml10Characters = true};
    struct Case {
        std::string in;
        XmlEscaping rules;
        std::string out;
    } cases[] = {
        {"a<b>&c \"d\" 'e'", markup, "a&lt;b&gt;&amp;c \"d\" 'e'"},
        {"a<b>&c \"d\" 'e'", attribute, "a&lt;b&gt;&amp;c &quot;d&quot; 'e'"},
        {"a<b>&c \"d\" 'e'", kHtmlText, "a&lt;b&gt;&amp;c &quot;d&quot; &#39;e&#39;"},
        {"&amp;", markup, "&amp;amp;"},
        {"x\ty\r\nz", markup, "x\ty\r\nz"},
        {std::string("\x01\xE9", 2), markup, std::string("\x01\xE9", 2)},
        {"x\ty\r\nz", document, "x&#9;y&#10;z"},
        {std::string("a\0\x01\x1f b", 6), document, "a b"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF|\xEF\xBF\xBD", document, "|\xEF\xBF\xBD"},
        {"caf\xE9 \xC3\xA9", document, "caf\xEF\xBF\xBD \xC3\xA9"},
        {"\"q\"\n", document, "\"q\"&#10;"},
        {"\"q\"\n", documentAttribute, "&quot;q&quot;&#10;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlEscaped(c.in, c.rules), c.out) << c.in;
        // The "<" already in the target must stay as it is, since only the added text is escaped.
        std::string appended = "<";
        AppendXmlEscaped(appended, c.in, c.rules);
        EXPECT_EQ(appended, "<" + c.out) << c.in;
    }
}

TEST(Regional, CalendarNamesAndShortDates) {
    using namespace corvexa::regional;
    // A year divisible by 100 is a leap year only when 400 divides it too: 2000 has 29 days in
    // February, 1900 and 2100 have 28.
    struct Case {
        int year, month, days;
    } cases[] = {
        {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2100, 2, 28},
        {2023, 1, 31}, {2023, 4, 30}, {2023, 12, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    EXPECT_EQ(MonthName(3), "março");
    EXPECT_EQ(ShortMonthName(12), "dez");
    // The capital is checked on "março" as well as "janeiro", so the "ç" must come through intact.
    EXPECT_EQ(CapitalizedMonthName(3), "Março");
    EXPECT_EQ(CapitalizedMonthName(1), "Janeiro");
    // Day names are indexed from 0, with Saturday at 6, whereas months are numbered from 1.
    EXPECT_EQ(kDayNames[6], "sábado");
    // The year is padded to four digits and no century is assumed, so 24 stays the year 0024.
    EXPECT_EQ(DayMonthYearText(5, 3, 24), "05/03/0024");
    EXPECT_EQ(DayMonthYearTimeText(31, 12, 2024, 23, 5, 9), "31/12/2024 23:05:09");
}
