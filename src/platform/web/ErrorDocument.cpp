/*
 * Builds the JSON text by hand, escaping both values first so that a quote in a message cannot end
 * its string early.
 */
#include "platform/web/ErrorDocument.h"

#include "platform/base/Exception.h"
#include "platform/base/JsonText.h"

namespace web {

std::string ErrorDocument(std::string_view message, std::string_view className) {
    return "{\"error\":\"" + corvexa::JsonEscapeAscii(message) + "\",\"type\":\"" + corvexa::JsonEscapeAscii(className) +
           "\"}";
}

std::string ErrorDocument(const std::exception& error) {
    return ErrorDocument(error.what(), corvexa::ExceptionClassName(error));
}

}  // namespace web
