#pragma once
// The typed value that flows through expressions, scripts and datasets, and
// its printed form with Brazilian Portuguese conventions (decimal comma,
// dd/mm/yyyy, hh:mm:ss) or a display format.
#include <cstdint>
#include <string>
#include <string_view>

namespace report {

class Value {
public:
    // Date and DateTime hold days since 1899-12-30 with the time of day as the
    // fraction, the convention of the layouts' host platform and of spreadsheets.
    enum class Kind : std::uint8_t { Null, Bool, Integer, Number, Date, DateTime, Text };

    Value() = default;
    static Value Null() { return {}; }
    static Value Bool(bool b) { Value v; v.kind_ = Kind::Bool; v.int_ = b ? 1 : 0; return v; }
    static Value Integer(std::int64_t i) { Value v; v.kind_ = Kind::Integer; v.int_ = i; return v; }
    static Value Number(double d) { Value v; v.kind_ = Kind::Number; v.num_ = d; return v; }
    static Value Date(double days) { Value v; v.kind_ = Kind::Date; v.num_ = days; return v; }
    static Value DateTime(double days) { Value v; v.kind_ = Kind::DateTime; v.num_ = days; return v; }
    static Value Text(std::string s) { Value v; v.kind_ = Kind::Text; v.text_ = std::move(s); return v; }

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool IsText() const { return kind_ == Kind::Text; }
    bool IsNumeric() const { return kind_ == Kind::Integer || kind_ == Kind::Number || kind_ == Kind::Bool; }
    bool IsDateLike() const { return kind_ == Kind::Date || kind_ == Kind::DateTime; }

    // Conversions used by operators; text that does not read as a number gives 0.
    double AsNumber() const;
    std::int64_t AsInteger() const;
    bool AsBool() const;
    const std::string& TextRef() const { return text_; }
    // The printed form without a display format.
    std::string AsText() const;
    void AppendText(std::string& out) const;

    bool operator==(const Value& other) const;

private:
    Kind kind_ = Kind::Null;
    std::int64_t int_ = 0;
    double num_ = 0;
    std::string text_;
};

// The typed value a printed text keeps for spreadsheets (PreparedPages.h).
struct CellValue;
CellValue ToCellValue(const Value& value);

// Calendar helpers on the day-serial convention above.
double DaySerial(int year, int month, int day);
void SplitDaySerial(double serial, int& year, int& month, int& day, int& hour, int& minute, int& second);
double TodaySerial();         // local date at midnight
double NowSerial();           // local date and time

// Numbers with the decimal comma and no thousands separator; integral values
// print without decimals.
void AppendNumber(std::string& out, double value);

// Display formats of the layouts: `kind` is fkNumeric / fkDateTime /
// fkBoolean / fkText. Numeric formats are printf-like (%2.2n with thousands
// separators, %2.2f, %g, %d), or a FormatFloat pattern when they hold no '%';
// date formats use dd, mm, yyyy, hh, nn, ss
// tokens; boolean formats are "FalseText,TrueText".
enum class DisplayKind { Text, Numeric, DateTime, Boolean };
DisplayKind ParseDisplayKind(std::string_view name);
std::string_view DisplayKindName(DisplayKind kind);
void AppendFormatted(std::string& out, const Value& value, DisplayKind kind, std::string_view format);
std::string FormatDateTime(std::string_view format, double serial);
// A number through a picture pattern as the designer's FormatFloat reads it:
// "#,##0.00", "0.0#", "00000", "R$ #,##0.00;(#,##0.00);zero", 0.00E+00.
// '0' always prints a digit, '#' only a significant one, ',' anywhere in the
// pattern groups thousands, '.' places the decimal comma; other characters and
// quoted text print as they stand. Sections: positive;negative;zero.
std::string FormatFloat(std::string_view pattern, double value);

// Parses text the way the CSV reader types values: integer, decimal with '.',
// ISO date or date-time; anything else is text.
Value ParseTypedText(std::string_view text);
// Parses "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" (also "dd/mm/yyyy[ hh:mm:ss]").
bool ParseDateText(std::string_view text, double& serial, bool& hasTime);

}  // namespace report
