/*
 * Reads the query parameter "export" by hand, character by character, so malformed text gives 0
 * and does not throw, and keeps the low byte of the number.
 */
#include "framework/Types.ExportMode.h"

#include <cctype>
#include <cstdint>

int GetExportMode(const std::map<std::string, std::string>& queryParams) {
    auto it = queryParams.find("export");
    if (it == queryParams.end()) return 0;
    // A decimal integer with optional blanks and sign; anything else is 0.
    const std::string& text = it->second;
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::size_t digitsStart = at;
    std::uint64_t value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
        // Tested after each digit, so value cannot wrap in 64 bits however long the digit run is.
        if (value > 0xFFFFFFFFull) return 0;  // not a 32-bit integer
        ++at;
    }
    std::size_t digitsEnd = at;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (digitsStart == digitsEnd || at != text.size()) return 0;
    if ((!negative && value > 0x7FFFFFFFull) || (negative && value > 0x80000000ull)) return 0;
    std::int64_t number = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    // The uint32_t cast gives negatives their two's complement bits: -1 yields 255. Callers can
    // therefore receive numbers without a TExportMode name.
    return static_cast<int>(static_cast<std::uint32_t>(number) & 0xFF);
}
