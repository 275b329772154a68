#pragma once
// Shared by the follow-up list and pending-signature tests: day counts
// relative to today, beside what every over-HTTP suite shares.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ServiceSuite.h"

namespace followup_test {

namespace fs = std::filesystem;

// Whole days from a date to today (local time), as the database counts them
// with datediff(day, ..., current_date): the time of day does not count.
inline long DaysSince(int year, int month, int day) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    const sys_days today = year_month_day{std::chrono::year{local.tm_year + 1900},
                                          std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                          std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    const sys_days then = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
    return static_cast<long>((today - then).count());
}

}  // namespace followup_test
