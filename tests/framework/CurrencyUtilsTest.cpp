/*
 * Pins the exact results of the number-to-words, Roman numeral, rounding and yes/no helpers. The
 * word and numeral tests run through tables and print the input that failed. The two SimNao tests
 * follow one conversion by three routes: called directly, by name through TReportScriptFuncoes,
 * and through the report function registry after RegisterReportFunctions.
 */
#include <gtest/gtest.h>

#include "framework/Providers.Funcoes.h"
#include "framework/Utils.CurrencyUtils.h"
#include "platform/report/Functions.h"

namespace {

// An unsigned 32-bit value, which makes 4294967295 the largest case in the table.
struct WordsCase {
    std::uint32_t value;
    const char* words;
};

TEST(CurrencyUtils, WholeNumbersInWords) {
    // Zero gives an empty text, and groups are joined with " e ": 1150 is "Um mil" plus "cento e
    // Cinquenta". Exactly 100 is "Cem", while 101 to 199 use lower-case "cento". These capitals
    // are part of the expected text.
    const WordsCase cases[] = {
        {0, ""},
        {7, "Sete"},
        {19, "Dezenove"},
        {20, "Vinte"},
        {21, "Vinte e Um"},
        {100, "Cem"},
        {110, "cento e Dez"},
        {120, "cento e Vinte"},
        {999, "Novecentos e Noventa e Nove"},
        {1000, "Um mil"},
        {1150, "Um mil e cento e Cinquenta"},
        {2000000, "Dois milhões"},
        {1001000, "Um milhão e Um mil"},
        {1000000000, "Um bilhão"},
        {4294967295u, "Quatro bilhões e Duzentos e Noventa e Quatro milhões e Novecentos e Sessenta e Sete mil "
                      "e Duzentos e Noventa e Cinco"},
    };
    for (const auto& c : cases) EXPECT_EQ(TCurrencyUtils::WholeNumberWords(c.value), c.words) << c.value;
}

TEST(CurrencyUtils, MoneyAndNumberWords) {
    struct Case {
        double value;
        const char* money;
        const char* number;
    };
    // The number column is the money column without its units, so 1.01 reads "Um e Um". 0.29
    // guards the step to hundredths: times 100 it lands just below 29 in a double, and cutting
    // instead of rounding would give 28.
    const Case cases[] = {
        {0, "", ""},
        {0.01, "Um centavo", "Um"},
        {0.5, "Cinquenta centavos", "Cinquenta"},
        {1, "Um real", "Um"},
        {1.01, "Um real e Um centavo", "Um e Um"},
        {2.5, "Dois reais e Cinquenta centavos", "Dois e Cinquenta"},
        {12.5, "Doze reais e Cinquenta centavos", "Doze e Cinquenta"},
        {0.29, "Vinte e Nove centavos", "Vinte e Nove"},
        {1000000, "Um milhão reais", "Um milhão"},
        // More than two decimals: the hundredths are rounded; a fraction that
        // rounds to nothing is left out, one that rounds to a hundred carries.
        {1.001, "Um real", "Um"},
        {1.999, "Dois reais", "Dois"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TCurrencyUtils::ValorPorExtenso(c.value), c.money) << c.value;
        EXPECT_EQ(TCurrencyUtils::NumeroPorExtenso(c.value), c.number) << c.value;
    }
}

TEST(CurrencyUtils, WordsOutOfRangeRaiseTheRangeError) {
    // 0.001 lies below the smallest accepted amount, although 0 itself is accepted above, and
    // 4294967296 is one past the largest whole part. NaN compares false with any bound, so a plain
    // "too small or too large" test would let it through.
    for (double value : {-1.0, 0.001, 4294967296.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(TCurrencyUtils::ValorPorExtenso(value), ERangeError) << value;
        EXPECT_THROW(TCurrencyUtils::NumeroPorExtenso(value), ERangeError) << value;
    }
    try {
        TCurrencyUtils::ValorPorExtenso(-1);
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "-1 Valor fora da faixa 0,01..4294967295,99");
        EXPECT_STREQ(e.ClassName(), "ERangeError");
    }
    try {
        TCurrencyUtils::NumeroPorExtenso(0.005);
        FAIL();
    } catch (const ERangeError& e) {
        // The message shows the value as passed in, not rounded to hundredths, and with a decimal
        // comma.
        EXPECT_STREQ(e.what(), "0,005 Valor fora da faixa 0,01..4294967295,99");
    }
}

TEST(CurrencyUtils, RomanNumerals) {
    // Values from 4000 up repeat M, so 9999 starts with nine of them. Below 1 and above 9999 the
    // answer is the text "Error!", not an exception.
    const std::pair<int, const char*> cases[] = {
        {1, "I"},      {4, "IV"},           {9, "IX"},          {40, "XL"},      {400, "CD"},
        {1994, "MCMXCIV"}, {2026, "MMXXVI"}, {3888, "MMMDCCCLXXXVIII"},
        {9999, "MMMMMMMMMCMXCIX"}, {0, "Error!"}, {-5, "Error!"},    {10000, "Error!"},
    };
    for (const auto& [value, roman] : cases) EXPECT_EQ(TCurrencyUtils::NumeroRomano(value), roman) << value;
}

TEST(CurrencyUtils, RoundingAndTruncation) {
    // Ties go to the even neighbour; 2.345 / 0.01 lies just above the tie.
    EXPECT_DOUBLE_EQ(TCurrencyUtils::RoundEven(0.125, -2), 0.12);
    // The second argument is a power of ten, so -2 rounds to hundredths. 0.375 is 37.5 hundredths,
    // a tie that goes to the even 38.
    EXPECT_DOUBLE_EQ(TCurrencyUtils::RoundEven(0.375, -2), 0.38);
    EXPECT_DOUBLE_EQ(TCurrencyUtils::RoundEven(2.345, -2), 2.35);
    EXPECT_DOUBLE_EQ(TCurrencyUtils::RoundEven(2.5, 0), 2.0);
    EXPECT_DOUBLE_EQ(TCurrencyUtils::RoundEven(3.5, 0), 4.0);
    EXPECT_DOUBLE_EQ(TCurrencyUtils::RoundEven(-2.5, 0), -2.0);
    // A positive power rounds to the left of the decimal point: 1250 is 12.5 hundreds, which goes
    // to the even 12.
    EXPECT_DOUBLE_EQ(TCurrencyUtils::RoundEven(1250, 2), 1200);

    EXPECT_EQ(TCurrencyUtils::RoundUp(2.0), 2);
    EXPECT_EQ(TCurrencyUtils::RoundUp(2.1), 3);
    // Rounding goes towards positive infinity, not away from zero, so -2.5 gives -2 and not -3.
    EXPECT_EQ(TCurrencyUtils::RoundUp(-2.5), -2);
    EXPECT_THROW(TCurrencyUtils::RoundUp(1e12), ERangeError);

    EXPECT_DOUBLE_EQ(TCurrencyUtils::TruncarDuasCasasDecimais(1.999), 1.99);
    // The digits are cut towards zero; rounding down would give -2.00 here.
    EXPECT_DOUBLE_EQ(TCurrencyUtils::TruncarDuasCasasDecimais(-1.999), -1.99);
    EXPECT_DOUBLE_EQ(TCurrencyUtils::TruncarQuatroCasasDecimais(1.23456789), 1.2345);
    EXPECT_DOUBLE_EQ(TCurrencyUtils::TruncarQuatroCasasDecimais(-1.23456789), -1.2345);

    // Marks the exact boundary: -1000000000 becomes 0, while the next whole number above it comes
    // back unchanged.
    EXPECT_EQ(TCurrencyUtils::HandlerNegativeValue(-1000000000.0), 0.0);
    EXPECT_EQ(TCurrencyUtils::HandlerNegativeValue(-999999999.0), -999999999.0);
    EXPECT_EQ(TCurrencyUtils::HandlerNegativeValue(12.5), 12.5);
}

TEST(SimNao, ConversionsAndScriptFunction) {
    EXPECT_EQ(CharToSimNao("S"), "Sim");
    // Only the exact text "S" counts as yes; lower case or a blank on either side gives "Não".
    for (const char* other : {"s", "N", "", "X", " S", "S "}) EXPECT_EQ(CharToSimNao(other), "Não") << other;
    EXPECT_EQ(TSimNao::ToLetter(true), "S");
    EXPECT_EQ(TSimNao::ToLetter(false), "N");

    EXPECT_EQ(TReportScriptFuncoes::CallMethod("CharToSimNao", {"S"}), "Sim");
    // Function names match in any letter case.
    EXPECT_EQ(TReportScriptFuncoes::CallMethod("chartosimnao", {"N"}), "Não");
    EXPECT_EQ(TReportScriptFuncoes::CallMethod("CHARTOSIMNAO", {}), "Não");
    // An unknown name gives nullopt, which a caller can tell from a function that returned an
    // empty text.
    EXPECT_EQ(TReportScriptFuncoes::CallMethod("Trunc", {"1"}), std::nullopt);

    // ASSERT rather than EXPECT, because front() on an empty list would be undefined.
    ASSERT_EQ(TReportScriptFuncoes::Functions().size(), 1u);
    const auto& info = TReportScriptFuncoes::Functions().front();
    EXPECT_STREQ(info.Declaration, "function CharToSimNao(const AValue: string): string");
    EXPECT_STREQ(info.Category, "Norvale-Enuns");
    EXPECT_STREQ(info.Description, "Converte o Caracter S para Sim e N para Não");
}

TEST(SimNao, RegisteredOnceForEveryReportScript) {
    RegisterReportFunctions();
    // The second call checks that registering again does no harm: the function must still be found
    // with its texts intact.
    RegisterReportFunctions();
    const auto function = report::FindFunction("chartosimnao");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->category, "Norvale-Enuns");
    EXPECT_EQ(function->description, "Converte o Caracter S para Sim e N para Não");
    const report::Value yes[] = {report::Value::Text("S")};
    const report::Value no[] = {report::Value::Text("s")};
    EXPECT_EQ(function->call(yes).AsText(), "Sim");
    EXPECT_EQ(function->call(no).AsText(), "Não");
    EXPECT_EQ(function->call({}).AsText(), "Não");  // a missing argument reads as ""
    // A value that is not text is accepted as an argument too, and counts as anything other than
    // "S".
    const report::Value number[] = {report::Value::Integer(1)};
    EXPECT_EQ(function->call(number).AsText(), "Não");
}

}  // namespace
