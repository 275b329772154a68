#pragma once
// Functions known to every expression and script of every report: the
// built-in ones (Date, Copy, FormatFloat, IIf, ...) in one table with the
// arguments each takes, and custom ones registered once per process (usually
// at start-up). Registration and look-up may happen from any thread.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Value.h"

namespace report {

struct BuiltinFunction {
    const char* name;
    std::size_t minArguments, maxArguments;
    // `now` is the report's clock (days since 1899-12-30); throws ScriptException.
    // The function may change the arguments named in `varArguments`, which the
    // caller writes back to the variables passed there (Inc, DecodeDate).
    Value (*call)(std::span<Value> arguments, double now);
    unsigned varArguments = 0;   // bit i: argument i is a var parameter
};
// The built-in function of that name (any case), or null.
const BuiltinFunction* FindBuiltinFunction(std::string_view name);

using ReportFunction = std::function<Value(std::span<const Value> arguments)>;

struct FunctionInfo {
    std::string declaration;   // e.g. "function CharToSimNao(const AValue: string): string"
    std::string category;
    std::string description;
    ReportFunction call;
    std::string name;          // taken from the declaration
};

// Adds a function, or replaces the one with the same name (case-insensitive).
// The name is taken from the declaration. Throws ReportException when the
// declaration names no function or the handler is empty.
void RegisterFunction(std::string declaration, std::string category, std::string description, ReportFunction call);
// The function with that name, or null. The result stays valid after a later
// registration replaces it.
std::shared_ptr<const FunctionInfo> FindFunction(std::string_view name);
std::vector<std::shared_ptr<const FunctionInfo>> RegisteredFunctions();

}  // namespace report
