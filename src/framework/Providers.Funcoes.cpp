#include "framework/Providers.Funcoes.h"

#include <algorithm>
#include <cctype>
#include <mutex>

std::string CharToSimNao(const std::string& AValue) { return TSimNao::ToWord(TSimNao::FromText(AValue)); }

const std::vector<TReportScriptFuncoes::FunctionInfo>& TReportScriptFuncoes::Functions() {
    static const std::vector<FunctionInfo> functions = {
        {"function CharToSimNao(const AValue: string): string", "Norvale-Enuns",
         "Converte o Caracter S para Sim e N para Não"},
    };
    return functions;
}

std::optional<std::string> TReportScriptFuncoes::CallMethod(const std::string& AMethodName,
                                                           const std::vector<std::string>& AParams) {
    std::string upper = AMethodName;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "CHARTOSIMNAO") return CharToSimNao(AParams.empty() ? std::string() : AParams.front());
    return std::nullopt;
}

void RegisterReportFunctions() {
    static std::once_flag once;
    std::call_once(once, [] {
        // REPORT-ENGINE-SEAM: the report engine's process-wide function
        // registry is not there yet; when it is, each entry of Functions()
        // is added to it here with CallMethod as its handler.
    });
}
