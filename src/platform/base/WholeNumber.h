#pragma once
// The one reader of whole numbers written in decimal. Each caller states its
// rules: which blanks may stand around the number and which signs it may
// carry; nothing else (no hexadecimal, no grouping, no trailing text) is read.
//
//     auto limit = corvexa::ReadWholeNumber<int>(text, {.blanks = corvexa::Blanks::Controls});
//     if (!limit) ...;   // empty, not a number, or out of the type's range
#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

#include "platform/base/Text.h"

namespace corvexa {

struct WholeNumberRules {
    std::optional<Blanks> blanks{};  // trimmed at both ends first; none: no blank allowed
    bool plus = false;             // a leading "+" is taken (never "+-")
    bool minus = true;             // a leading "-" is taken (signed types only)
};

template <std::integral Int>
std::optional<Int> ReadWholeNumber(std::string_view text, WholeNumberRules rules = {}) {
    if (rules.blanks) text = TrimView(text, *rules.blanks);
    if (!text.empty() && text.front() == '+') {
        if (!rules.plus) return std::nullopt;
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    } else if (!text.empty() && text.front() == '-' && !rules.minus) {
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace corvexa
