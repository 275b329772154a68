#pragma once
// Turns every failure that reaches the engine into the JSON error document
// (platform/web/ErrorDocument.h).
#include <exception>
#include <string>

#include "platform/web/Controller.h"
#include "platform/web/WebContext.h"

// The engine's exception handler: status from an MVC exception when it is 300
// or more, else 500.
void HandleServiceException(const std::exception& error, web::Controller* selected, web::WebContext& context,
                            bool& handled);
