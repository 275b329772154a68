#pragma once
// Numbers and money amounts in Portuguese words, Roman numerals, and the
// rounding/truncation rules the reports use for their percentages.
#include <cstdint>
#include <string>

#include "platform/base/Exception.h"

// Value outside the range that can be written in words.
CORVEXA_DECLARE_EXCEPTION(ERangeError, corvexa::Exception);

// Word tables shared with anything that writes numbers out.
namespace Utils::Types {
extern const char* const Unidades[20];
extern const char* const Dezenas[9];
extern const char* const Centenas[9];
}  // namespace Utils::Types

class TCurrencyUtils {
public:
    TCurrencyUtils() = delete;

    // "Doze e Cinquenta" for 12.5: the whole part and the hundredths in words,
    // no unit words. 0 gives "". Outside 0.01..4294967295.99: ERangeError.
    static std::string NumeroPorExtenso(double AValue);
    // "Dois reais e Cinquenta centavos" for 2.5. Same range rule.
    static std::string ValorPorExtenso(double AValue);
    // "MCMXCIV" for 1994; "Error!" outside 1..9999.
    static std::string NumeroRomano(std::int32_t AValue);
    // Rounds to the digit position 10^ADecimal (-2: hundredths), ties to even.
    static double RoundEven(double AValue, int ADecimal);
    // Ceiling for values within the 32-bit range.
    static std::int32_t RoundUp(double AValue);
    static double TruncarDuasCasasDecimais(double AValue);
    static double TruncarQuatroCasasDecimais(double AValue);
    // Values below -999 999 999 are treated as garbage and become 0.
    static double HandlerNegativeValue(double AValue);

    // Whole number in words (0 gives ""). Exposed for the tests and for
    // callers that write counts.
    static std::string WholeNumberWords(std::uint32_t AValue);

private:
    static std::string InWords(double AValue, bool AMoney);
};
