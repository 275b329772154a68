#pragma once
#include <string>

#include "platform/base/Exception.h"

namespace web {

// An engine failure that carries the HTTP status to answer with.
class EMVCException : public corvexa::Exception {
public:
    EMVCException(const std::string& message, int httpStatus = 500)
        : corvexa::Exception(message), status_(httpStatus) {}
    int HttpStatus() const noexcept { return status_; }
    const char* ClassName() const noexcept override { return "EMVCException"; }

private:
    int status_;
};

}  // namespace web

// Declares a class derived from EMVCException that reports its own name.
#define WEB_DECLARE_MVC_EXCEPTION(Name)                                        \
    class Name : public web::EMVCException {                                   \
        using BaseType = web::EMVCException;                                   \
    public:                                                                    \
        using BaseType::BaseType;                                              \
        const char* ClassName() const noexcept override { return #Name; }      \
    }
