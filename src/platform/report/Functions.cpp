#include "platform/report/Functions.h"

#include <cctype>
#include <mutex>
#include <shared_mutex>

#include "platform/report/Errors.h"
#include "platform/report/Layout.h"

namespace report {
namespace {

// The process-wide function registry.
struct Registry {
    std::shared_mutex mutex;
    std::vector<std::shared_ptr<const FunctionInfo>> functions;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::string NameFromDeclaration(std::string_view declaration) {
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t i = 0;
    auto skipBlanks = [&] { while (i < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[i]))) ++i; };
    auto word = [&] {
        skipBlanks();
        size_t start = i;
        while (i < declaration.size() && isWordChar(declaration[i])) ++i;
        return std::string(declaration.substr(start, i - start));
    };
    std::string first = word();
    if (NamesEqual(first, "function") || NamesEqual(first, "procedure")) return word();
    return first;
}

}  // namespace

void RegisterFunction(std::string declaration, std::string category, std::string description, ReportFunction call) {
    FunctionInfo info;
    info.declaration = std::move(declaration);
    info.category = std::move(category);
    info.description = std::move(description);
    info.call = std::move(call);
    info.name = NameFromDeclaration(info.declaration);
    if (info.name.empty() || !info.call)
        throw ReportException("Function registration needs a declaration with a name and a handler: \"" +
                              info.declaration + "\"");
    auto entry = std::make_shared<const FunctionInfo>(std::move(info));
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    for (auto& f : r.functions) {
        if (NamesEqual(f->name, entry->name)) {
            f = entry;
            return;
        }
    }
    r.functions.push_back(std::move(entry));
}

std::shared_ptr<const FunctionInfo> FindFunction(std::string_view name) {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    for (const auto& f : r.functions)
        if (NamesEqual(f->name, name)) return f;
    return nullptr;
}

std::vector<std::shared_ptr<const FunctionInfo>> RegisteredFunctions() {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    return r.functions;
}

}  // namespace report
