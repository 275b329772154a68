#pragma once
// Root of the service's exception families. The error document names an
// exception by its class name, so every class reports its own.
#include <stdexcept>
#include <string>

namespace corvexa {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    virtual const char* ClassName() const noexcept { return "Exception"; }
};

// Class name of any exception as the error document shows it: ours report
// their own, anything else is a plain "Exception".
inline const char* ExceptionClassName(const std::exception& e) noexcept {
    if (auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
    return "Exception";
}

}  // namespace corvexa

// Declares an exception class that carries its own name.
#define CORVEXA_DECLARE_EXCEPTION(Name, Base)                                  \
    class Name : public Base {                                                 \
        using BaseType = Base;                                                 \
    public:                                                                    \
        using BaseType::BaseType;                                              \
        const char* ClassName() const noexcept override { return #Name; }      \
    }
