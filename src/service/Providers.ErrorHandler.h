#pragma once
// Turns every failure that reaches the engine into the JSON error document.
#include <exception>
#include <string>

#include "platform/web/Controller.h"
#include "platform/web/WebContext.h"

// {"error": message, "type": class name}, compact and pure ASCII.
std::string BuildErrorDocument(const std::string& message, const std::string& className);

// The engine's exception handler: status from an MVC exception when it is 300
// or more, else 500.
void HandleServiceException(const std::exception& error, web::Controller* selected, web::WebContext& context,
                            bool& handled);
