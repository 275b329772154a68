/*
 * Spells numbers in Portuguese words or Roman numerals and rounds doubles in decimal steps. Both
 * spelling entry points go through InWords, which checks the range, splits off the hundredths and
 * has WholeNumberWords spell each part; that method calls itself for the thousands, millions and
 * billions. The local helpers supply the tie-to-even rounding and the number text for range
 * errors. No data is kept between calls; the thread's rounding mode is changed briefly and put
 * back.
 */
#include "framework/Utils.CurrencyUtils.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/base/Text.h"

namespace Utils::Types {
// Indexed by the number itself. The empty entry 0 makes a zero remainder vanish from a longer
// text.
const char* const Unidades[20] = {"",       "Um",        "Dois",      "Três",     "Quatro",
                                  "Cinco",  "Seis",      "Sete",      "Oito",     "Nove",
                                  "Dez",    "Onze",      "Doze",      "Treze",    "Quatorze",
                                  "Quinze", "Dezesseis", "Dezessete", "Dezoito",  "Dezenove"};
// Indexed by the tens digit minus one, so 20 is Dezenas[1]. WholeNumberWords takes 10 to 19 from
// Unidades.
const char* const Dezenas[9] = {"Dez",       "Vinte",    "Trinta",  "Quarenta", "Cinquenta",
                                "Sessenta",  "Setenta",  "Oitenta", "Noventa"};
// Indexed by the hundreds digit minus one. "Cem" serves exactly 100; 101 to 199 are written with
// "cento".
const char* const Centenas[9] = {"Cem",        "Duzentos",  "Trezentos",  "Quatrocentos", "Quinhentos",
                                 "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};
}  // namespace Utils::Types

namespace {

constexpr double kMinimumInWords = 0.01;
constexpr double kMaximumInWords = 4294967295.99;

using corvexa::Trim;

// Round to the nearest whole number, a tie going to the even neighbour,
// whatever rounding mode the thread happens to be in.
double RoundHalfEven(double value) {
    // nearbyint follows the thread's current mode, so the mode is set first and restored
    // afterwards; otherwise the caller's later arithmetic would round differently.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(previous);
    return rounded;
}

// A number as the general format writes it in Brazilian settings: up to 15
// significant digits, no trailing zeros, "," as decimal separator, and the
// scientific form only for very large or very small magnitudes ("1E20").
std::string GeneralNumber(double value) {
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (std::isfinite(value) && (magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e15))) {
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
        std::string text = buffer;
        if (text.find('e') != std::string::npos) {  // 1e-05 .. 1e-04 come out scientific in C
            // Fixed notation instead: 0.00005 prints as 0.00005000000000000000, and the padding
            // zeros are then cut.
            std::snprintf(buffer, sizeof buffer, "%.20f", value);
            text = buffer;
            text.erase(text.find_last_not_of('0') + 1);
            if (!text.empty() && text.back() == '.') text.pop_back();
        }
        for (auto& c : text)
            if (c == '.') c = ',';
        return text;
    }
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    std::string out;
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    for (auto& c : mantissa)
        if (c == '.') c = ',';
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-') sign = "-";
        exponent.erase(0, 1);
    }
    // C writes at least two exponent digits, so 1e-06 arrives here as "06" and ends as "1E-6". The
    // size() - 1 bound keeps the last digit.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "E" + sign + exponent;
}

}  // namespace

// Splits n at its highest group and recurses on both sides. 234567 becomes the words of 234, " mil
// e " and the words of 567: "Duzentos e Trinta e Quatro mil e Quinhentos e Sessenta e Sete".
std::string TCurrencyUtils::WholeNumberWords(std::uint32_t AValue) {
    using namespace Utils::Types;
    const std::uint64_t n = AValue;
    std::string text;
    if (n < 20) {
        text = Unidades[n];
    } else if (n < 100) {
        if (n % 10 == 0)
            text = std::string(Dezenas[n / 10 - 1]) + " ";
        else
            text = std::string(Dezenas[n / 10 - 1]) + " e " + WholeNumberWords(n % 10);
    } else if (n < 1000) {
        if (n % 100 == 0)
            text = std::string(Centenas[n / 100 - 1]) + " ";
        else if (n < 200)
            text = " cento e " + WholeNumberWords(n % 100);
        else
            text = std::string(Centenas[n / 100 - 1]) + " e " + WholeNumberWords(n % 100);
    } else if (n < 1000000) {
        text = WholeNumberWords(n / 1000) + " mil e " + WholeNumberWords(n % 1000);
    } else if (n < 2000000) {
        // Up to 1999999 the million count is 1, hence the singular; billions are split the same
        // way.
        text = WholeNumberWords(n / 1000000) + " milhão e " + WholeNumberWords(n % 1000000);
    } else if (n < 1000000000) {
        text = WholeNumberWords(n / 1000000) + " milhões e " + WholeNumberWords(n % 1000000);
    } else if (n < 2000000000) {
        text = WholeNumberWords(n / 1000000000) + " bilhão e " + WholeNumberWords(n % 1000000000);
    } else {
        text = WholeNumberWords(n / 1000000000) + " bilhões e " + WholeNumberWords(n % 1000000000);
    }
    // A zero remainder has no words, so 2000 arrives as "Dois mil e " and loses the dangling
    // joiner.
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, " e ") == 0) text.erase(text.size() - 3);
    return Trim(text);
}

std::string TCurrencyUtils::InWords(double AValue, bool AMoney) {
    // Zero lies below the minimum, so it has to leave before the range test to give an empty text.
    if (AValue == 0.0) return {};
    if (!(AValue >= kMinimumInWords && AValue <= kMaximumInWords))  // NaN fails too
        throw ERangeError(GeneralNumber(AValue) + " Valor fora da faixa " + GeneralNumber(kMinimumInWords) +
                          ".." + GeneralNumber(kMaximumInWords));

    // The maximum leaves at most 99 hundredths above 4294967295, so the carry below cannot push
    // whole past 32 bits.
    auto whole = static_cast<std::uint64_t>(std::trunc(AValue));
    const double fraction = AValue - std::trunc(AValue);
    // Hundredths of the fraction; a fraction that rounds to a whole hundred
    // (1.999) is carried into the whole part, one that rounds to nothing
    // (1.001) is left out, so the words never say "Cem centavos" or "Zero".
    auto cents = static_cast<std::uint64_t>(RoundHalfEven(fraction * 100.0));
    if (cents == 100) {
        ++whole;
        cents = 0;
    }

    std::string text = WholeNumberWords(static_cast<std::uint32_t>(whole));
    if (AMoney) {
        if (whole == 1)
            text += " real";
        else if (whole > 1)
            text += " reais";
    }
    if (cents != 0) {
        // For 0.5 the whole part has no words, so no joiner is written and the money text is
        // "Cinquenta centavos".
        if (whole != 0) text += " e ";
        text += WholeNumberWords(static_cast<std::uint32_t>(cents));
        if (AMoney) text += cents == 1 ? " centavo" : " centavos";
    }
    return text;
}

std::string TCurrencyUtils::NumeroPorExtenso(double AValue) { return InWords(AValue, false); }

std::string TCurrencyUtils::ValorPorExtenso(double AValue) { return InWords(AValue, true); }

std::string TCurrencyUtils::NumeroRomano(std::int32_t AValue) {
    if (AValue < 1 || AValue > 9999) return "Error!";
    // Indexed by decimal position. The fourth entry is needed for 900, which pairs the "C" of its
    // own position with the next one's "M".
    static const char kOnes[] = "IXCM";
    static const char kFives[] = "VLD";
    std::string text;
    int rest = AValue;
    // Works from the ones upwards and puts each group in front: 1994 gives "IV", "XCIV", then
    // "CMXCIV", and the 1 left in rest adds the "M".
    for (int position = 0; position < 3; ++position) {
        const int digit = rest % 10;
        rest /= 10;
        std::string symbols;
        if (digit >= 1 && digit <= 3) {
            symbols.assign(digit, kOnes[position]);
        } else if (digit == 4) {
            symbols = {kOnes[position], kFives[position]};
        } else if (digit >= 5 && digit <= 8) {
            symbols = std::string(1, kFives[position]) + std::string(digit - 5, kOnes[position]);
        } else if (digit == 9) {
            symbols = {kOnes[position], kOnes[position + 1]};
        }
        text = symbols + text;
    }
    return std::string(rest, 'M') + text;
}

// The value is scaled so that the wanted digit becomes the ones digit. With ADecimal 2, 250
// becomes 2.5, rounds to 2 and returns 200, while 350 returns 400.
double TCurrencyUtils::RoundEven(double AValue, int ADecimal) {
    const double factor = std::pow(10.0, ADecimal);
    return RoundHalfEven(AValue / factor) * factor;
}

std::int32_t TCurrencyUtils::RoundUp(double AValue) {
    // The ceiling has to fit the 32-bit result.
    if (!(AValue > -2147483649.0 && AValue <= 2147483647.0))
        throw ERangeError(GeneralNumber(AValue) + " Valor fora da faixa -2147483648..2147483647");
    const auto truncated = static_cast<std::int32_t>(std::trunc(AValue));
    // Truncation goes towards zero, so only positive fractions need the extra 1: 2.1 gives 3,
    // while -2.7 is already at its ceiling -2.
    return AValue > truncated ? truncated + 1 : truncated;
}

double TCurrencyUtils::TruncarDuasCasasDecimais(double AValue) {
    // 1.239 is cut to 123 hundredths; RoundEven then brings the quotient back onto the hundredths
    // grid. Negative values are cut towards zero too.
    return RoundEven(std::trunc(AValue * 100.0) / 100.0, -2);
}

double TCurrencyUtils::TruncarQuatroCasasDecimais(double AValue) {
    return std::trunc(AValue * 10000.0) / 10000.0;
}

// The limit itself is kept, and NaN passes through unchanged because the comparison is false for
// it.
double TCurrencyUtils::HandlerNegativeValue(double AValue) { return AValue < -999999999.0 ? 0.0 : AValue; }
