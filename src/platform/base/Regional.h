#pragma once
// The regional conventions of the service's users (Brazilian Portuguese):
// month and weekday names, the civil calendar and the "dd/mm/yyyy" short date.
//
//     out += corvexa::regional::MonthName(date.month);          // "março"
//     if (day > corvexa::regional::DaysInMonth(year, month)) ...;
//     corvexa::regional::DayMonthYearText(d.day, d.month, d.year);  // "05/03/2024"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvexa::regional {

inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "janeiro", "fevereiro", "março", "abril", "maio", "junho",
    "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};
inline constexpr std::array<std::string_view, 12> kShortMonthNames = {
    "jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
// From Sunday.
inline constexpr std::array<std::string_view, 7> kDayNames = {
    "domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"};
inline constexpr std::array<std::string_view, 7> kShortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};

// Month 1 to 12; the caller checks the range.
inline std::string_view MonthName(int month) { return kMonthNames[month - 1]; }
inline std::string_view ShortMonthName(int month) { return kShortMonthNames[month - 1]; }
// "Março": the name as it opens a sentence (every name starts with an ASCII letter).
inline std::string CapitalizedMonthName(int month) {
    std::string name(MonthName(month));
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

inline constexpr bool IsLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
// Month 1 to 12; the caller checks the range.
inline constexpr int DaysInMonth(std::int64_t year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// "dd/mm/yyyy", and "dd/mm/yyyy hh:mm:ss" with a time of day.
std::string DayMonthYearText(int day, int month, int year);
std::string DayMonthYearTimeText(int day, int month, int year, int hour, int minute, int second);

}  // namespace corvexa::regional
