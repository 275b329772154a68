/*
 * Gives the report engine the script function that turns a stored flag into a word. Registration
 * walks the function table once per process and hands the engine a callback for each entry; when a
 * layout calls it, the callback turns the arguments into text and dispatches by name through
 * CallMethod.
 */
#include "framework/Providers.Funcoes.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/base/Text.h"
#include "platform/report/Functions.h"

std::string CharToSimNao(const std::string& AValue) { return TSimNao::ToWord(TSimNao::FromText(AValue)); }

const std::vector<TReportScriptFuncoes::FunctionInfo>& TReportScriptFuncoes::Functions() {
    // An entry added here also needs its branch in CallMethod; without one it still registers, but
    // its calls answer an empty text.
    static const std::vector<FunctionInfo> functions = {
        {"function CharToSimNao(const AValue: string): string", "Norvale-Enuns",
         "Converte o Caracter S para Sim e N para Não"},
    };
    return functions;
}

std::optional<std::string> TReportScriptFuncoes::CallMethod(const std::string& AMethodName,
                                                           const std::vector<std::string>& AParams) {
    if (corvexa::EqualsIgnoringCase(AMethodName, "CharToSimNao")) return CharToSimNao(AParams.empty() ? std::string() : AParams.front());
    return std::nullopt;
}

void RegisterReportFunctions() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto& function : TReportScriptFuncoes::Functions()) {
            // The name sits between "function " and "(" in the declaration.
            const std::string declaration = function.Declaration;
            // 9 is the length of "function ", so each declaration must start with exactly that and
            // contain "(". For the entry above "(" is at 21, and 21 - 9 = 12 characters give
            // "CharToSimNao".
            const std::string name = declaration.substr(9, declaration.find('(') - 9);
            // The callback holds its own copy of the name, since the loop's string is gone by the
            // time a script calls.
            report::RegisterFunction(declaration, function.Category, function.Description,
                                     [name](std::span<const report::Value> arguments) {
                                         std::vector<std::string> texts;
                                         for (const auto& argument : arguments) texts.push_back(argument.AsText());
                                         return report::Value::Text(
                                             TReportScriptFuncoes::CallMethod(name, texts).value_or(""));
                                     });
        }
    });
}
