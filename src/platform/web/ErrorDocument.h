#pragma once
// The JSON document every failed request answers with, whoever writes the
// answer (the service's exception handler, the host's own refusals):
//
//   response.contentType = "application/json";
//   response.SetBody(web::ErrorDocument(error));  // {"error":"...","type":"EMVCException"}
#include <exception>
#include <string>
#include <string_view>

namespace web {

// {"error": message, "type": class name}, compact and pure ASCII.
std::string ErrorDocument(std::string_view message, std::string_view className);
// The document of a caught exception: its message and its class name.
std::string ErrorDocument(const std::exception& error);

}  // namespace web
