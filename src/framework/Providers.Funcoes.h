#pragma once
// Yes/no flags of the product database ("S"/"N") and the script function that
// shows them as words in the report layouts.
#include <optional>
#include <string>
#include <vector>

class TSimNao {
public:
    TSimNao() = delete;
    // Yes exactly when the text is "S": case-sensitive and untrimmed, as the
    // database writes the flag.
    static bool FromText(const std::string& AValue) { return AValue == "S"; }
    static std::string ToWord(bool AValue) { return AValue ? "Sim" : "Não"; }
    static std::string ToLetter(bool AValue) { return AValue ? "S" : "N"; }
};

// "Sim" for "S", "Não" for anything else.
std::string CharToSimNao(const std::string& AValue);

// The report scripts' own functions: what a layout may call besides the
// engine's built-ins.
class TReportScriptFuncoes {
public:
    struct FunctionInfo {
        const char* Declaration;
        const char* Category;
        const char* Description;
    };
    static const std::vector<FunctionInfo>& Functions();

    // Answers a call of one of these functions by name (any case) with its
    // arguments read as text; a missing argument reads as "". Names that are
    // not ours give no answer.
    static std::optional<std::string> CallMethod(const std::string& AMethodName,
                                                 const std::vector<std::string>& AParams);
};

// Makes the functions above known to every report script of the process.
// Safe to call from every request; the work is done once.
void RegisterReportFunctions();
