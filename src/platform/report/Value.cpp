/*
 * Converts report values between their typed form and the text a page prints, with decimal comma,
 * '.' between thousands and dates held as day counts. AppendFormatted is the central path: it
 * picks text, boolean, date or numeric output and passes the value on to FormatDateTime,
 * FormatFloat or the fixed and general number writers. FormatFloat reads a pattern section into a
 * Picture and then lays digits on it; those digits come from AppendFixed, so patterns and
 * printf-like formats round alike. In the other direction ParseTypedText tries integer, decimal
 * and date in turn before it settles for text. Dates go through DaySerial and SplitDaySerial,
 * which must stay exact inverses, and nothing here keeps state between calls.
 */
#include "platform/report/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <ctime>
#include <system_error>
#include <vector>

#include "platform/base/Regional.h"
#include "platform/base/Text.h"
#include "platform/report/PreparedPages.h"

namespace report {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count with the year before, so a year runs from March and the leap day
    // falls at its very end, where it shifts no other month.
    y -= m <= 2;
    // Integer division truncates toward zero; subtracting 399 first makes it round down, so year
    // -1 falls into era -1 and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0 the expression gives the days before each month: 0 for March, 155 / 5
    // = 31 for April. The day is added without a check, so a day past the month's end runs on into
    // the next month.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 the days from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same 400-year eras and years starting in March; a change to
// one has to be matched in the other.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days passed so far out of the day count before dividing by 365; otherwise the
    // last days of an era would land in a year too many.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the previous year, so they get their civil year back
    // here.
    year = static_cast<int>(y + (month <= 2));
}

// Day 0 of all serials is 30 December 1899, which puts 1 January 1970 at serial 25569.
const std::int64_t kSerialEpoch = DaysFromCivil(1899, 12, 30);

// Keeps just the tens and units: 7 gives "07" and 2024 would give "24".
void AppendTwoDigits(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

// The longest 64-bit value takes 20 characters with its sign, so the buffer cannot overflow and
// the result needs no error check.
void AppendInt(std::string& out, std::int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

using corvexa::EqualsIgnoringCase;

// Fixed-point text of |value| with `decimals` digits, thousands grouped with
// '.' when asked, decimal comma.
// Fixed-point text with `decimals` digits, thousands grouped with '.' when
// asked, decimal comma. Rounds half away from zero on the value's 15
// significant decimal digits, as people expect of money (7,25 → 7,3).
void AppendFixed(std::string& out, double value, int decimals, bool group) {
    // Infinity and NaN print as a bare "0", without the requested decimals.
    if (!std::isfinite(value)) { out += "0"; return; }
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    bool negative = value < 0;
    char buf[64];
    // Rounding works on these 15 decimal digits and not on the binary value. 1.005 is stored
    // slightly below itself but prints here as 1.00500000000000e+00, so two decimals give 1,01.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // buf: d.dddddddddddddde±XX
    std::string digits;
    digits.push_back(buf[0]);
    digits.append(buf + 2, 14);
    // One digit, the point, 14 digits and the 'e' fill positions 0 to 16, so the signed exponent
    // starts at 17. Changing the precision above moves this offset and the count of 15 used below.
    int exponent = std::atoi(buf + 17);
    // Digits before the decimal point: exponent + 1 (may be <= 0).
    int integerDigits = exponent + 1;
    // May be zero or negative for small values. 0.001 with one decimal gives -2 + 1 = -1, so no
    // digit survives; at exactly 0 the first digit still decides the rounding, and 0.05 with one
    // decimal becomes 0,1.
    int keep = integerDigits + decimals;   // digits kept from `digits`
    std::string kept;
    if (keep < 0) {
        kept.clear();
    } else {
        // Beyond the 15 known digits the text is filled with zeros, and there is nothing left to
        // round on.
        kept = digits.substr(0, static_cast<size_t>(std::min(keep, 15)));
        while (static_cast<int>(kept.size()) < keep) kept.push_back('0');
        bool roundUp = keep < 15 && digits[static_cast<size_t>(keep)] >= '5';
        if (roundUp) {
            // The carry runs left through the nines. When it leaves the front, a new digit is
            // added and the point moves with it: 9.99 with one decimal goes from "99" to "100" and
            // prints 10,0.
            int k = static_cast<int>(kept.size()) - 1;
            while (k >= 0 && kept[static_cast<size_t>(k)] == '9') kept[static_cast<size_t>(k--)] = '0';
            if (k >= 0) kept[static_cast<size_t>(k)]++;
            else { kept.insert(kept.begin(), '1'); ++integerDigits; }
        }
    }
    // Left-pad so there is at least one integer digit and all decimals.
    int intCount = integerDigits;
    if (intCount <= 0) {
        // Supplies the zeros between the point and the first digit. 0.05 with two decimals keeps
        // "5" with intCount -1; two zeros make "005", which splits into 0,05.
        kept.insert(0, static_cast<size_t>(1 - intCount), '0');
        intCount = 1;
    }
    while (static_cast<int>(kept.size()) < intCount + decimals) kept.push_back('0');
    std::string_view whole(kept.data(), static_cast<size_t>(intCount));
    std::string_view fraction(kept.data() + intCount, static_cast<size_t>(decimals));
    // The sign is decided after rounding, so -0.004 with two decimals prints 0,00 without a minus.
    bool allZero = kept.find_first_not_of('0') == std::string::npos;
    if (negative && !allZero) out.push_back('-');
    for (size_t i = 0; i < whole.size(); ++i) {
        // A dot goes in where the digits still to come are a multiple of three: in 1234567 before
        // the 2 and before the 5.
        if (group && i > 0 && (whole.size() - i) % 3 == 0) out.push_back('.');
        out.push_back(whole[i]);
    }
    if (decimals > 0) {
        out.push_back(',');
        out.append(fraction);
    }
}

// Shortest round-trip text with a decimal comma, as a general format does.
void AppendGeneral(std::string& out, double value) {
    if (!std::isfinite(value)) { out += "0"; return; }
    char buf[64];
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints 0,3. Magnitudes from 1e15
    // up switch to an exponent, as in 1e+15.
    int n = std::snprintf(buf, sizeof buf, "%.15g", value);
    for (int i = 0; i < n; ++i) out.push_back(buf[i] == '.' ? ',' : buf[i]);
}

}  // namespace

// Month and day are not checked. A day past the month's end yields a date in the next month, which
// ParseDateText uses to detect impossible dates.
double DaySerial(int year, int month, int day) {
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kSerialEpoch);
}

void SplitDaySerial(double serial, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    // Values that are not finite or lie beyond three million days fall back to serial 0,
    // 30/12/1899 at midnight; this also keeps the conversions to integer below in range.
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6) serial = 0;
    // Rounding down keeps the time of day positive before the epoch as well: -0.25 is day -1 at
    // 18:00.
    double whole = std::floor(serial);
    long long secs = std::llround((serial - whole) * 86400.0);
    // Rounding to whole seconds can reach a full day, for example from 23:59:59.7. It is carried
    // into the next date, as the hour would otherwise be 24.
    if (secs >= 86400) { secs -= 86400; whole += 1; }
    CivilFromDays(static_cast<std::int64_t>(whole) + kSerialEpoch, year, month, day);
    hour = static_cast<int>(secs / 3600);
    minute = static_cast<int>((secs / 60) % 60);
    second = static_cast<int>(secs % 60);
}

double NowSerial() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    // The serial is in local time, to the second; localtime_r fills the caller's struct, so
    // threads do not share a buffer.
    localtime_r(&t, &local);
    return DaySerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

double TodaySerial() { return std::floor(NowSerial()); }

void AppendNumber(std::string& out, double value) {
    // Whole numbers take the integer path, where negative zero loses its sign and prints "0". The
    // bound keeps the cast well within 64 bits.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        AppendInt(out, static_cast<std::int64_t>(value));
        return;
    }
    AppendGeneral(out, value);
}

double Value::AsNumber() const {
    switch (kind_) {
    case Kind::Bool:
    case Kind::Integer: return static_cast<double>(int_);
    case Kind::Number:
    case Kind::Date:
    case Kind::DateTime: return num_;
    case Kind::Text: {
        std::string t;
        // from_chars reads a dot as its decimal point whatever the locale, so a typed "12,5" has
        // to become "12.5" first.
        for (char c : text_) t.push_back(c == ',' ? '.' : c);
        double d = 0;
        // from_chars does not skip blanks itself. The string's terminating null ends the loop when
        // the text is nothing but blanks, and the result is then 0.
        const char* b = t.data();
        while (*b == ' ') ++b;
        auto res = std::from_chars(b, t.data() + t.size(), d);
        // Reading stops at the first character that is not part of the number, so "12,5 kg" gives
        // 12.5; text without a number, or one too large for a double, gives 0. "inf" and "nan" do
        // parse, so callers must expect a non-finite result.
        return res.ec == std::errc() ? d : 0;
    }
    case Kind::Null: break;
    }
    return 0;
}

std::int64_t Value::AsInteger() const {
    // Returned directly because a detour through double would lose digits above 2^53.
    if (kind_ == Kind::Integer || kind_ == Kind::Bool) return int_;
    double d = AsNumber();
    // Converting a double outside the 64-bit range is undefined, so such values give 0. The rest
    // is cut toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return 0;
    return static_cast<std::int64_t>(d);
}

bool Value::AsBool() const {
    switch (kind_) {
    case Kind::Bool:
    case Kind::Integer: return int_ != 0;
    case Kind::Number:
    case Kind::Date:
    case Kind::DateTime: return num_ != 0;
    // Any other text counts as false, "1" and "yes" included.
    case Kind::Text: return EqualsIgnoringCase(text_, "true");
    case Kind::Null: break;
    }
    return false;
}

void Value::AppendText(std::string& out) const {
    switch (kind_) {
    case Kind::Null: return;
    case Kind::Bool: out += int_ ? "True" : "False"; return;
    case Kind::Integer: AppendInt(out, int_); return;
    case Kind::Number: AppendNumber(out, num_); return;
    case Kind::Date: out += FormatDateTime("dd/mm/yyyy", num_); return;
    // The midnight test comes first, so serial 0 prints as 30/12/1899 and not as 00:00:00, while
    // 0.5 prints as 12:00:00.
    case Kind::DateTime:
        // A date-time at midnight prints as a date, one on day zero as a time.
        if (num_ == std::floor(num_)) out += FormatDateTime("dd/mm/yyyy", num_);
        else if (num_ >= 0 && num_ < 1) out += FormatDateTime("hh:nn:ss", num_);
        else out += FormatDateTime("dd/mm/yyyy hh:nn:ss", num_);
        return;
    case Kind::Text: out += text_; return;
    }
}

std::string Value::AsText() const {
    std::string s;
    AppendText(s);
    return s;
}

bool Value::operator==(const Value& other) const {
    // Null equals just another Null, not 0 or an empty text.
    if (kind_ == Kind::Null || other.kind_ == Kind::Null) return kind_ == other.kind_;
    if (kind_ == Kind::Text || other.kind_ == Kind::Text) {
        if (kind_ == other.kind_) return text_ == other.text_;
        // A text meets another kind by its printed form: "1,5" equals the number 1.5, but "1,50"
        // does not, and "true" differs from a Bool, which prints "True".
        return AsText() == other.AsText();
    }
    // The remaining kinds compare by number, so true equals 1 and a Date equals a DateTime at
    // midnight of that day.
    return AsNumber() == other.AsNumber();
}

// Case is ignored and an unknown name means Text; DisplayKindName gives back names that this
// function reads to the same kind.
DisplayKind ParseDisplayKind(std::string_view name) {
    if (EqualsIgnoringCase(name, "fkNumeric")) return DisplayKind::Numeric;
    if (EqualsIgnoringCase(name, "fkDateTime")) return DisplayKind::DateTime;
    if (EqualsIgnoringCase(name, "fkBoolean")) return DisplayKind::Boolean;
    return DisplayKind::Text;
}

std::string_view DisplayKindName(DisplayKind kind) {
    switch (kind) {
    case DisplayKind::Numeric: return "fkNumeric";
    case DisplayKind::DateTime: return "fkDateTime";
    case DisplayKind::Boolean: return "fkBoolean";
    case DisplayKind::Text: break;
    }
    return "fkText";
}

namespace {

using corvexa::regional::kDayNames;
using corvexa::regional::kShortDayNames;
using corvexa::regional::MonthName;
using corvexa::regional::ShortMonthName;

// 0 for Sunday; day 0 of the serial count was a Saturday.
int DayOfWeek(double serial) {
    auto day = static_cast<std::int64_t>(std::floor(serial));
    // Day 0 gives 6, Saturday, and day 1 gives 0, Sunday. The second step lifts the negative
    // remainders of earlier days: day -7 gives -1, then 6.
    return static_cast<int>(((day + 6) % 7 + 7) % 7);
}

}  // namespace

std::string FormatDateTime(std::string_view format, double serial) {
    int y, mo, d, h, mi, s;
    SplitDaySerial(serial, y, mo, d, h, mi, s);
    std::string out;
    size_t i = 0;
    // Tells whether an "m" token means minutes or month. It survives ':', ' ', '/' and quoted
    // text, so "hh:mm" and hh"h"mm both print minutes, while in "hh:mm dd/mm" the second "mm" is
    // the month again.
    bool lastWasHour = false;
    auto startsWith = [&](std::string_view token) {
        if (format.size() - i < token.size()) return false;
        return EqualsIgnoringCase(format.substr(i, token.size()), token);
    };
    while (i < format.size()) {
        char c = format[i];
        if (c == '"' || c == '\'') {
            size_t end = format.find(c, i + 1);
            // An unclosed quote takes the rest of the format as literal text; i then lies past the
            // end and the loop stops.
            if (end == std::string_view::npos) end = format.size();
            out.append(format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // Longer tokens are tested before their own prefixes; with "d" ahead of "dddd" the weekday
        // name would come out as four day numbers.
        if (startsWith("yyyy")) { AppendInt(out, y); i += 4; }
        else if (startsWith("yy")) { AppendTwoDigits(out, y % 100); i += 2; }
        else if (startsWith("dddd")) { out += kDayNames[DayOfWeek(serial)]; i += 4; }
        else if (startsWith("ddd")) { out += kShortDayNames[DayOfWeek(serial)]; i += 3; }
        else if (startsWith("dd")) { AppendTwoDigits(out, d); i += 2; }
        else if (startsWith("d")) { AppendInt(out, d); i += 1; }
        else if (!lastWasHour && startsWith("mmmm")) { out += MonthName(mo); i += 4; }
        else if (!lastWasHour && startsWith("mmm")) { out += ShortMonthName(mo); i += 3; }
        else if (startsWith("mm")) {
            // "mm" right after an hour token means minutes.
            if (lastWasHour) AppendTwoDigits(out, mi); else AppendTwoDigits(out, mo);
            i += 2; lastWasHour = false; continue;
        }
        else if (startsWith("m")) { AppendInt(out, lastWasHour ? mi : mo); i += 1; lastWasHour = false; continue; }
        else if (startsWith("hh")) { AppendTwoDigits(out, h); i += 2; lastWasHour = true; continue; }
        else if (startsWith("h")) { AppendInt(out, h); i += 1; lastWasHour = true; continue; }
        else if (startsWith("nn")) { AppendTwoDigits(out, mi); i += 2; }
        else if (startsWith("n")) { AppendInt(out, mi); i += 1; }
        else if (startsWith("ss")) { AppendTwoDigits(out, s); i += 2; }
        else if (startsWith("s")) { AppendInt(out, s); i += 1; }
        else if (c == ':' || c == ' ' || c == '/' ) { out.push_back(c); ++i; continue; }
        else { out.push_back(c); ++i; }
        // Other tokens and characters end the reach of the hour.
        lastWasHour = false;
    }
    return out;
}

namespace {

// One section of a FormatFloat pattern, read once.
struct PicturePart {
    enum Kind : std::uint8_t { Zero, Hash, Literal, Point, Exponent } kind;
    std::string text;          // Literal: the characters; Exponent: "E+" or "E-"
    int exponentDigits = 0;
};

// A pattern section ready for laying out: its parts in printing order plus the counts that decide
// rounding and padding. "#,##0.0#" gives group, integerDigits 4, integerZeros 1, fractionMin 1 and
// fractionMax 2.
struct Picture {
    std::vector<PicturePart> parts;
    bool group = false;
    std::size_t point = 0;        // index of the decimal point (parts.size() when none)
    int integerZeros = 0, integerDigits = 0, fractionMin = 0, fractionMax = 0;
    bool exponent = false;
};

Picture ReadPicture(std::string_view section) {
    Picture p;
    auto literal = [&p](std::string_view text) {
        if (!p.parts.empty() && p.parts.back().kind == PicturePart::Literal) p.parts.back().text += text;
        else p.parts.push_back({PicturePart::Literal, std::string(text)});
    };
    bool pointSeen = false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"' || c == '\'') {
            std::size_t end = section.find(c, i + 1);
            if (end == std::string_view::npos) end = section.size();
            literal(section.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '0' || c == '#') {
            p.parts.push_back({c == '0' ? PicturePart::Zero : PicturePart::Hash, {}});
        } else if (c == '.') {
            // A second point is dropped, so p.point below is unambiguous.
            if (!pointSeen) p.parts.push_back({PicturePart::Point, {}});
            pointSeen = true;
        } else if (c == ',') {
            // The comma only switches grouping on; where it stands in the pattern makes no
            // difference.
            p.group = true;
        } else if ((c == 'E' || c == 'e') && !p.exponent && i + 1 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-')) {
            PicturePart e{PicturePart::Exponent, std::string("E") + section[i + 1]};
            // Passes the 'E' and its sign, then counts the zeros as the least number of exponent
            // digits. The step back afterwards makes up for the loop's own increment, so the next
            // character is not lost.
            i += 2;
            while (i < section.size() && section[i] == '0') {
                ++e.exponentDigits;
                ++i;
            }
            --i;
            p.parts.push_back(std::move(e));
            p.exponent = true;
        } else {
            literal(section.substr(i, 1));
        }
    }
    // Without a point the index lies past the last part, so placeholders count as integer digits.
    p.point = p.parts.size();
    for (std::size_t i = 0; i < p.parts.size(); ++i)
        if (p.parts[i].kind == PicturePart::Point) p.point = i;
    bool afterExponent = false;
    for (std::size_t i = 0; i < p.parts.size(); ++i) {
        const PicturePart& part = p.parts[i];
        if (part.kind == PicturePart::Exponent) afterExponent = true;
        if (afterExponent || (part.kind != PicturePart::Zero && part.kind != PicturePart::Hash)) continue;
        if (i < p.point) {
            ++p.integerDigits;
            if (part.kind == PicturePart::Zero) ++p.integerZeros;
        } else {
            ++p.fractionMax;
            // A zero forces every decimal up to its place: "0.#0" prints at least two decimals,
            // "0.0#" at least one.
            if (part.kind == PicturePart::Zero) p.fractionMin = p.fractionMax;
        }
    }
    return p;
}

bool HasDigits(const Picture& p) { return p.integerDigits + p.fractionMax > 0; }

// |value| rounded to the picture's decimals: its integer digits ("" for a
// zero the picture does not ask to print) and its decimals.
void PictureDigits(const Picture& p, double magnitude, std::string& whole, std::string& fraction) {
    std::string fixed;
    // For "0.0#" and 2.5 this gives "2,50"; the loop below drops trailing zeros down to
    // fractionMin and leaves "2" and "5".
    AppendFixed(fixed, magnitude, p.fractionMax, false);
    const std::size_t comma = fixed.find(',');
    whole = fixed.substr(0, comma);
    fraction = comma == std::string::npos ? std::string() : fixed.substr(comma + 1);
    while (static_cast<int>(fraction.size()) > p.fractionMin && fraction.back() == '0') fraction.pop_back();
    // "#.##" prints 0.5 as ",5", whereas a '0' before the point keeps the zero.
    if (whole == "0" && p.integerZeros == 0) whole.clear();
    while (static_cast<int>(whole.size()) < p.integerZeros) whole.insert(whole.begin(), '0');
}

std::string ApplyPicture(const Picture& p, double magnitude, bool negative) {
    int exponent = 0;
    if (p.exponent && magnitude != 0) {
        // The exponent is chosen so that the number fills the integer placeholders: 12345 under
        // "0.00E+00" has exponent 4 and prints as 1,23E+04.
        const int leading = std::max(1, p.integerDigits);
        exponent = static_cast<int>(std::floor(std::log10(magnitude))) - (leading - 1);
        magnitude /= std::pow(10.0, exponent);
        // A trial rounding, needed because rounding can add an integer digit. 9.999 would print as
        // 10,00E+00; raising the exponent turns it into 1,00E+01.
        std::string w, f;
        PictureDigits(p, magnitude, w, f);
        if (static_cast<int>(w.size()) > leading) {   // 9.99 rounded up to 10.0
            ++exponent;
            magnitude /= 10;
        }
    }
    std::string whole, fraction;
    PictureDigits(p, magnitude, whole, fraction);
    // Judged on the rounded digits, so a negative value that rounds to zero prints without a
    // minus.
    const bool zero = whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    // The integer digits right to left onto the placeholders before the
    // point; the leftmost placeholder takes the digits left over.
    std::size_t firstPlaceholder = p.parts.size();
    for (std::size_t i = 0; i < p.point; ++i)
        if (p.parts[i].kind == PicturePart::Zero || p.parts[i].kind == PicturePart::Hash) {
            firstPlaceholder = i;
            break;
        }
    // Built backwards from the units, so that grouping counts from the right and literals keep
    // their place among the digits: "00-00" prints 1234 as 12-34 and 12345 as 123-45.
    std::string reversed;
    std::size_t next = whole.size();
    int written = 0;
    auto putDigit = [&] {
        // Counts digits and not literals; the dot is added just when another digit follows, so
        // none is left at the front.
        if (p.group && written > 0 && written % 3 == 0) reversed.push_back('.');
        reversed.push_back(whole[--next]);
        ++written;
    };
    if (firstPlaceholder == p.parts.size())
        while (next > 0) putDigit();   // no integer placeholder: the digits stand before the point
    for (std::size_t i = p.point; i-- > 0;) {
        const PicturePart& part = p.parts[i];
        if (part.kind == PicturePart::Literal) {
            // Stored backwards because the whole string is turned round at the end, which restores
            // the byte order of multi-byte characters too.
            reversed.append(part.text.rbegin(), part.text.rend());
        } else if (part.kind == PicturePart::Zero || part.kind == PicturePart::Hash) {
            if (i == firstPlaceholder)
                while (next > 0) putDigit();
            else if (next > 0)
                putDigit();
        }
    }
    std::string out;
    // The minus stands before leading literals as well: "(0)" prints -5 as -(5).
    if (negative && !zero) out.push_back('-');
    out.append(reversed.rbegin(), reversed.rend());
    std::size_t nextDecimal = 0;
    for (std::size_t i = p.point; i < p.parts.size(); ++i) {
        const PicturePart& part = p.parts[i];
        switch (part.kind) {
        case PicturePart::Point:
            // The comma depends on decimals being left: "0.##" prints 3 as "3".
            if (!fraction.empty()) out.push_back(',');
            break;
        case PicturePart::Zero:
        case PicturePart::Hash:
            if (nextDecimal < fraction.size()) out.push_back(fraction[nextDecimal++]);
            break;
        case PicturePart::Literal: out += part.text; break;
        case PicturePart::Exponent: {
            out.push_back('E');
            // "E-" shows a sign for negative exponents only, "E+" for the others too.
            if (exponent < 0) out.push_back('-');
            else if (part.text[1] == '+') out.push_back('+');
            std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
            while (static_cast<int>(digits.size()) < part.exponentDigits) digits.insert(digits.begin(), '0');
            out += digits;
            break;
        }
        }
    }
    return out;
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value) {
    if (!std::isfinite(value)) value = 0;
    // At most three sections, in the order positive, negative, zero. Semicolons inside quotes do
    // not split, and a third semicolon stays part of the last section.
    std::vector<std::string_view> sections;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && sections.size() < 2) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    const Picture positive = ReadPicture(sections[0]);
    if (!HasDigits(positive) && sections.size() == 1) {
        // A pattern without placeholders prints the number in general form.
        std::string out;
        AppendGeneral(out, value);
        return out;
    }
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    // The zero section is chosen when the value rounds to zero.
    std::string whole, fraction;
    // The rounding follows the first section's decimals: under "0.00;(0.00);-" both 0.004 and
    // -0.004 print "-".
    PictureDigits(positive, magnitude, whole, fraction);
    if (sections.size() == 3 && !sections[2].empty() && whole.find_first_not_of('0') == std::string::npos &&
        fraction.find_first_not_of('0') == std::string::npos)
        return ApplyPicture(ReadPicture(sections[2]), 0, false);
    // The negative section gets no minus of its own, so the same pattern prints -5 as (5,00). An
    // empty one falls back to the first section with a minus.
    if (negative && sections.size() >= 2 && !sections[1].empty())
        return ApplyPicture(ReadPicture(sections[1]), magnitude, false);
    return ApplyPicture(positive, magnitude, negative);
}

void AppendFormatted(std::string& out, const Value& value, DisplayKind kind, std::string_view format) {
    // Null prints nothing, not even the literal text around a format.
    if (value.IsNull()) return;
    switch (kind) {
    case DisplayKind::Text: value.AppendText(out); return;
    case DisplayKind::Boolean: {
        // The text for false comes first: "No,Yes" prints true as Yes. Without a comma the value
        // prints its own text.
        size_t comma = format.find(',');
        if (comma == std::string_view::npos) { value.AppendText(out); return; }
        out.append(value.AsBool() ? format.substr(comma + 1) : format.substr(0, comma));
        return;
    }
    case DisplayKind::DateTime:
        if (format.empty() || !(value.IsDateLike() || value.IsNumeric())) { value.AppendText(out); return; }
        out += FormatDateTime(format, value.AsNumber());
        return;
    case DisplayKind::Numeric: break;
    }
    // An empty text would otherwise read as 0 and print as a number.
    if (value.IsText() && value.TextRef().empty()) return;
    // printf-like: %[width][.precision]{n,f,g,d,e,m}; text around is kept.
    size_t pct = format.find('%');
    if (pct == std::string_view::npos) {
        if (format.empty()) { value.AppendText(out); return; }
        // A picture pattern; a text that is no number prints as it stands.
        if (value.IsText()) {
            // The dot form is what ParseTypedText recognises: "12,5" is formatted as a number,
            // while "007" counts as a code and prints unchanged.
            std::string dotted = value.TextRef();
            std::replace(dotted.begin(), dotted.end(), ',', '.');
            if (!ParseTypedText(corvexa::Trim(dotted)).IsNumeric()) { value.AppendText(out); return; }
        }
        out += FormatFloat(format, value.AsNumber());
        return;
    }
    out.append(format.substr(0, pct));
    // A minus flag and a width are read past and not applied: "%10.2n" pads nothing.
    size_t i = pct + 1;
    while (i < format.size() && (format[i] == '-' || (format[i] >= '0' && format[i] <= '9'))) ++i;
    // -1 means that no precision was given, and the fixed conversions then use two decimals. A
    // point without digits means 0.
    int precision = -1;
    // "%2,2f": layouts written with a decimal comma mean the same as "%2.2f".
    if (i < format.size() && (format[i] == '.' || format[i] == ',')) {
        ++i;
        precision = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') precision = precision * 10 + (format[i++] - '0');
    }
    // A format that ends before its conversion letter prints in general form.
    char conv = i < format.size() ? format[i] : 'g';
    double number = value.AsNumber();
    switch (conv) {
    case 'n': case 'N': AppendFixed(out, number, precision < 0 ? 2 : precision, true); break;
    case 'm': case 'M': out += "R$ "; AppendFixed(out, number, precision < 0 ? 2 : precision, true); break;
    case 'f': case 'F': AppendFixed(out, number, precision < 0 ? 2 : precision, false); break;
    // Drops the decimals instead of rounding: 2.9 prints as 2.
    case 'd': case 'D': AppendInt(out, value.AsInteger()); break;
    default: AppendGeneral(out, number); break;
    }
    // What follows the conversion letter is copied as it stands, a further '%' included.
    if (i < format.size()) out.append(format.substr(i + 1));
}

// Accepts yyyy-mm-dd and dd/mm/yyyy, optionally followed by a blank or 'T' and hh:mm or hh:mm:ss.
// The outputs count only when it returns true, since serial can already be set when the time part
// fails.
bool ParseDateText(std::string_view t, double& serial, bool& hasTime) {
    auto digits = [&](size_t pos, size_t n, int& v) {
        // The length is checked here, so callers may ask for digits at positions past the end.
        if (pos + n > t.size()) return false;
        v = 0;
        for (size_t k = 0; k < n; ++k) {
            char c = t[pos + k];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    int y, mo, d;
    size_t rest;
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-' && digits(0, 4, y) && digits(5, 2, mo) && digits(8, 2, d)) rest = 10;
    else if (t.size() >= 10 && t[2] == '/' && t[5] == '/' && digits(0, 2, d) && digits(3, 2, mo) && digits(6, 4, y)) rest = 10;
    else return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    serial = DaySerial(y, mo, d);
    {
        // 31/02 is no date (it would read as 02/03).
        int cy, cm, cd, h, mi, s;
        SplitDaySerial(serial, cy, cm, cd, h, mi, s);
        // Comparing the day is enough: a day number up to 31 overruns a month by three days at
        // most, which always changes it. Four-digit years stay within SplitDaySerial's range, as
        // 31/12/9999 is serial 2958465.
        if (cd != d) return false;
    }
    hasTime = false;
    if (rest == t.size()) return true;
    int h, mi, s = 0;
    // The tests rely on their order: the length is checked before the colon is read.
    if ((t[rest] != ' ' && t[rest] != 'T') || !digits(rest + 1, 2, h) || rest + 3 >= t.size() || t[rest + 3] != ':' ||
        !digits(rest + 4, 2, mi))
        return false;
    size_t end = rest + 6;
    if (end < t.size()) {
        if (t[end] != ':' || !digits(end + 1, 2, s)) return false;
        end += 3;
    }
    // Anything after the time, such as fractions of a second or a zone suffix, makes the whole
    // text no date.
    if (end != t.size() || h > 23 || mi > 59 || s > 59) return false;
    serial += (h * 3600 + mi * 60 + s) / 86400.0;
    hasTime = true;
    return true;
}

Value ParseTypedText(std::string_view t) {
    // An empty text stays an empty Text and does not become Null.
    if (t.empty()) return Value::Text({});
    const char* b = t.data();
    const char* e = b + t.size();
    size_t digitsStart = (t[0] == '-') ? 1 : 0;
    bool plain = t.size() > digitsStart && t.find_first_not_of("0123456789", digitsStart) == std::string_view::npos;
    // Leading zeros ("007", a code) stay text so they print as given.
    bool leadingZero = t.size() - digitsStart > 1 && t[digitsStart] == '0';
    // Eighteen digits always fit in 64 bits; longer runs of digits stay text and keep every digit.
    if (plain && !leadingZero && t.size() - digitsStart <= 18) {
        std::int64_t i = 0;
        if (std::from_chars(b, e, i).ec == std::errc()) return Value::Integer(i);
    }
    size_t dot = t.find('.');
    // Needs digits on both sides of a single dot, so "5.", ".5", "1e5" and "12,5" stay text.
    if (dot != std::string_view::npos && dot > digitsStart && dot + 1 < t.size() &&
        t.find_first_not_of("0123456789", digitsStart) == dot &&
        t.find_first_not_of("0123456789", dot + 1) == std::string_view::npos) {
        double d = 0;
        if (std::from_chars(b, e, d).ec == std::errc()) return Value::Number(d);
    }
    double serial;
    bool hasTime;
    // Of the two date forms just the one with dashes is taken; 05/01/2024 stays text.
    if (t.size() >= 10 && t[4] == '-' && ParseDateText(t, serial, hasTime))
        return hasTime ? Value::DateTime(serial) : Value::Date(serial);
    return Value::Text(std::string(t));
}

// Carries over the kind and, for numbers and dates, the number. A Bool becomes a Text cell with
// its number left alone, and Null keeps the cell's defaults.
CellValue ToCellValue(const Value& v) {
    CellValue c;
    switch (v.kind()) {
    case Value::Kind::Integer: c.kind = CellValue::Kind::Integer; c.number = v.AsNumber(); break;
    case Value::Kind::Number: c.kind = CellValue::Kind::Number; c.number = v.AsNumber(); break;
    case Value::Kind::Date: c.kind = CellValue::Kind::Date; c.number = v.AsNumber(); break;
    case Value::Kind::DateTime: c.kind = CellValue::Kind::DateTime; c.number = v.AsNumber(); break;
    case Value::Kind::Text:
    case Value::Kind::Bool: c.kind = CellValue::Kind::Text; break;
    case Value::Kind::Null: break;
    }
    return c;
}

}  // namespace report
