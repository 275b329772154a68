/*
 * Checks the report language's built-in functions by parsing expressions, running them against a
 * stub host and comparing the result as text. Two tables drive most of it: one pairs an expression
 * with its printed value, the other pairs a faulty one with part of its error message. Functions
 * that write back to their arguments, or that would open a dialog, run inside a small parsed
 * script whose function Run gives the result. A runtime lives for one evaluation, so what must
 * outlast it, such as the warnings, sits in the host that the test owns.
 */
#include <gtest/gtest.h>

#include "platform/report/Errors.h"
#include "platform/report/Script.h"

namespace report {
namespace {

// A report with no objects: what the functions give depends on nothing else.
// Its clock stands at 15/03/2024 12:00; ShowMessage lands in `warnings`.
class BareHost : public ScriptHost {
public:
    // Throws rather than giving an empty value, so an expression that reads a dataset field by
    // mistake fails its test with the dataset's name.
    Value FieldValue(const Expr& f) override { throw ScriptException("Unknown dataset \"" + f.dataSet + "\""); }
    bool GetName(const std::vector<std::string>&, Value&) override { return false; }
    bool SetName(const std::vector<std::string>&, const Value&) override { return false; }
    int PageNumber() override { return 1; }
    int TotalPages() override { return 1; }
    int LineNumber() override { return 1; }
    Value Aggregate(const Expr&) override { return Value(); }
    // The whole part counts days and the fraction is the time of day, so 0.5 is 12:00. A fixed
    // clock lets cases such as IncMonth(Date, 12) expect the literal 15/03/2025.
    double Now() override { return DaySerial(2024, 3, 15) + 0.5; }
    void ScriptWarning(std::string message) override { warnings.push_back(std::move(message)); }
    std::vector<std::string> warnings;
};

// Without a script the expression can use just the built-ins and the host. The result is compared
// as text, so expected values follow the printed form: decimal comma, "True" for a Boolean.
std::string Evaluate(const std::string& expression, BareHost& host, std::shared_ptr<const Script> script = nullptr) {
    ScriptRuntime runtime(std::move(script), host);
    // Must come before the expression: the script's main block gives globals their starting
    // values. The [abc] expected of SetLength(Saida, 3) depends on Saida already holding 'abcdef'.
    runtime.RunMain();
    return runtime.Evaluate(*ParseExpression(expression)).AsText();
}

// Some expected values need working out. DaysInMonth gives 29 + 28 = 57; Ord gives 65 + 227 = 292;
// the StrToInt line is 7 - 3 + 15 = 19. IncMonth from 31 January stops at 29 February, the last
// day there is. IntToHex treats its second argument as a minimum, so -1 still prints eight digits.
// RoundTo takes a power of ten: -2 keeps two decimals, 2 rounds to hundreds.
TEST(Functions, CommonFunctionsGiveWhatLayoutsExpect) {
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        // Dates and times (15/03/2024 was a Friday).
        {"DayOfWeek(EncodeDate(2024, 3, 15))", "6"},
        {"DayOfWeek(EncodeDate(2024, 3, 17))", "1"},
        {"DaysInMonth(2024, 2) + DaysInMonth(2023, 2)", "57"},
        {"DaysInMonth(EncodeDate(2024, 4, 10))", "30"},
        {"IsLeapYear(2000) and not IsLeapYear(1900) and IsLeapYear(2024)", "True"},
        {"EncodeDate(2024, 2, 29)", "29/02/2024"},
        {"EncodeTime(13, 5, 9, 0)", "13:05:09"},
        {"IncMonth(EncodeDate(2024, 1, 31))", "29/02/2024"},
        {"IncMonth(EncodeDate(2024, 1, 15), -13)", "15/12/2022"},
        {"IncMonth(Date, 12)", "15/03/2025"},
        {"StrToTime('08:30')", "08:30:00"},
        {"StrToDateTime('05/01/2024 10:20:30')", "05/01/2024 10:20:30"},
        {"TimeToStr(Now) + ' ' + DateToStr(Date)", "12:00:00 15/03/2024"},
        // Characters and texts.
        {"Chr(65) + Chr(231) + Chr(128)", "Aç€"},
        {"Ord('A') + Ord('ã')", "292"},
        {"CompareText('abc', 'ABC')", "0"},
        {"CompareText('abc', 'abd') < 0", "True"},
        {"AnsiCompareText('ÁRVORE', 'arvore') > 0", "True"},
        {"AnsiCompareText('árvore', 'b') < 0", "True"},
        {"AnsiUpperCase('ação é') + AnsiLowerCase(' ÇÃO')", "AÇÃO É ção"},
        {"NameCase('joão DA silva-souza')", "João Da Silva-Souza"},
        {"ValidInt('12') and not ValidInt('1,5') and ValidFloat('1,5') and not ValidFloat('x')", "True"},
        {"ValidDate('29/02/2024') and not ValidDate('31/02/2024') and not ValidDate('ontem')", "True"},
        {"StringReplace('a-b-A', 'a', 'x', [])", "x-b-A"},
        {"StringReplace('a-b-A', 'a', 'x', [rfReplaceAll])", "x-b-A"},
        {"StringReplace('a-b-A', 'a', 'x', [rfReplaceAll, rfIgnoreCase])", "x-b-x"},
        {"StringReplace('São são', 'SÃO', 'x', [rfReplaceAll, rfIgnoreCase])", "x x"},
        {"IntToHex(255, 4) + IntToHex(-1, 2)", "00FFFFFFFFFF"},
        {"StrToInt(' 007') + StrToInt('-3') + StrToFloat('1.5e1')", "19"},
        // Format as the host platform's, with the decimal comma.
        {"Format('%d itens de %s', [3, 'Ana'])", "3 itens de Ana"},
        {"Format('%.2f|%n|%m', [1234.567, 1234567.891, 5])", "1234,57|1.234.567,89|R$ 5,00"},
        {"Format('[%5d][%-5s][%.3d][%x][%%]', [42, 'ab', 7, 255])", "[   42][ab   ][007][FF][%]"},
        {"Format('%1:s %0:s', ['mundo', 'olá'])", "olá mundo"},
        {"Format('%e', [1234.5])", "1,23450000000000E+003"},
        {"Format('%.4g|%.2s', [3.14159, 'abcdef'])", "3,142|ab"},
        // Numbers.
        {"RoundTo(1234.567, -2)", "1234,57"},
        {"RoundTo(1234, 2)", "1200"},
        {"Power(2, 10)", "1024"},
        {"Random(1)", "0"},
        {"(Random >= 0) and (Random < 1)", "True"},
        {"FormatFloat('R$ #,##0.00;(#,##0.00);zero', -1234.5)", "(1.234,50)"},
        {"InputBox('Título', 'Pergunta', 'padrão')", "padrão"},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps warnings of one expression out of the next.
        BareHost host;
        try {
            EXPECT_EQ(Evaluate(c.expression, host), c.expected) << c.expression;
        } catch (const ScriptException& e) {
            // Caught inside the loop and recorded as a non-fatal failure, so one expression that
            // throws does not hide the results of those after it.
            ADD_FAILURE() << c.expression << ": " << e.what();
        }
    }
}

// Procedures with var parameters change the variables passed to them.
TEST(Functions, VarParametersChangeTheVariablesPassed) {
    auto script = Script::Parse(R"(
        var Saida: string;
        function Run: string;
        var Y, M, D, H, N, S, MS, I: Integer; T, U: string; F: Double;
        begin
          DecodeDate(EncodeDate(2024, 2, 29), Y, M, D);
          DecodeTime(EncodeTime(23, 59, 58, 250), H, N, S, MS);
          I := 5; Inc(I); Inc(I, 10); Dec(I, 2);
          F := 1.5; Inc(F);
          T := 'Município'; Delete(T, 2, 3);
          U := 'ab'; Insert('XY', U, 2); Insert('!', U, 99);
          SetLength(Saida, 3);
          Result := Format('%d-%d-%d %d:%d:%d.%d %d ', [Y, M, D, H, N, S, MS, I]) + FloatToStr(F) + ' ' + T + ' ' + U + ' [' + Saida + ']';
        end;
        begin
          Saida := 'abcdef';
        end.)");
    BareHost host;
    EXPECT_EQ(Evaluate("Run", host, script), "2024-2-29 23:59:58.250 14 2,5 Mcípio aXYb! [abc]");
}

TEST(Functions, BadArgumentsFailWithAClearMessage) {
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"EncodeDate(2023, 2, 29)", "Not a valid date"},
        {"EncodeTime(24, 0, 0, 0)", "Not a valid time"},
        {"StrToTime('25:00')", "not a valid time"},
        {"StrToDateTime('amanhã')", "not a valid date and time"},
        {"Format('%d e %d', [1])", "more directives than values"},
        {"Format('%q', [1])", "unknown directive %q"},
        {"Chr(-1)", "no character code"},
        {"Ord('')", "Ord of an empty text"},
        {"Inc(3)", "must be a variable"},
        {"RaiseException('Parado pelo autor')", "Parado pelo autor"},
        {"StringReplace('a', 'a', 'b', ['x'])", "holds flags"},
    };
    for (const Case& c : cases) {
        BareHost host;
        try {
            // The value is dropped because the call is expected to throw; reaching the next line
            // means the bad argument was accepted.
            Evaluate(c.expression, host);
            ADD_FAILURE() << "no error for " << c.expression;
        } catch (const ScriptException& e) {
            // Looks for a fragment, so the message may carry more text around it, such as the
            // offending value.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.expression << ": " << e.what();
        }
    }
}

// Nobody answers a dialog while a report prints: messages become warnings.
TEST(Functions, DialogsBecomeWarnings) {
    BareHost host;
    auto script = Script::Parse(R"(
        function Run: Integer;
        begin
          ShowMessage('Sem dados');
          Result := MessageDlg('Continuar?', mtConfirmation, [mbYes, mbNo], 0);
        end;
        begin end.)");
    // MessageDlg returns at once with 6, the number Delphi gives to the Yes button, so a script
    // that asks for confirmation carries on as if it were granted.
    EXPECT_EQ(Evaluate("Run", host, script), "6");
    // Compares the whole list: a missing, extra or reordered warning fails, and each text starts
    // with the function that raised it.
    EXPECT_EQ(host.warnings, (std::vector<std::string>{"ShowMessage: Sem dados", "MessageDlg: Continuar?"}));
}

}  // namespace
}  // namespace report
