#pragma once
// Exceptions of the database layer. Messages are the database's own where the
// database raised the error.
#include <string>

#include "platform/base/Exception.h"

namespace db {

// Raised by the database or the client library (connect, prepare, execute,
// fetch). The message is the engine's message text; `code` is the engine's
// error code (gdscode, 0 when unknown) and `sqlcode` the SQL code.
class EDatabaseError : public corvexa::Exception {
public:
    EDatabaseError(const std::string& message, long code = 0, int sqlcode = 0)
        : corvexa::Exception(message), code_(code), sqlcode_(sqlcode) {}
    const char* ClassName() const noexcept override { return "EDatabaseError"; }
    long Code() const noexcept { return code_; }
    int SqlCode() const noexcept { return sqlcode_; }
    // True when the error means the attachment is gone (server restart, network
    // failure, shutdown): the statement may be tried again on a fresh connection.
    bool IsConnectionLost() const noexcept;

private:
    long code_;
    int sqlcode_;
};

// A statement cancelled because it ran past the time limit of its
// connection (or started after it). The attachment stays usable.
class EStatementTimeout : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    const char* ClassName() const noexcept override { return "EStatementTimeout"; }
};

// Wrong use of a dataset: unknown field, parameter or macro, no connection,
// dataset not open, out of range.
CORVEXA_DECLARE_EXCEPTION(EDataSetError, corvexa::Exception);

// A value that cannot be converted to the type asked for.
CORVEXA_DECLARE_EXCEPTION(EConversionError, corvexa::Exception);

// Connection definitions and pool: unknown definition, bad parameters, pool
// exhausted, client library not loadable.
CORVEXA_DECLARE_EXCEPTION(EConnectionError, corvexa::Exception);

}  // namespace db
