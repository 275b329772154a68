#include "platform/base/Regional.h"

#include <cstdio>

namespace corvexa::regional {

std::string DayMonthYearText(int day, int month, int year) {
    char text[40];  // room for any int, so the compiler sees no truncation
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
    return text;
}

std::string DayMonthYearTimeText(int day, int month, int year, int hour, int minute, int second) {
    char text[80];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", day, month, year, hour, minute, second);
    return text;
}

}  // namespace corvexa::regional
