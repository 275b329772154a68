#pragma once
// Custom functions known to every expression and script of every report,
// registered once per process (usually at start-up). Registration and look-up
// may happen from any thread.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Value.h"

namespace report {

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
