/*
 * Turns an exception into a JSON error response, logs a short line when the context has a log, and
 * marks the request as handled.
 */
#include "service/Providers.ErrorHandler.h"

#include "platform/web/EngineLog.h"
#include "platform/web/ErrorDocument.h"
#include "platform/web/Exceptions.h"

void HandleServiceException(const std::exception& error, web::Controller* selected, web::WebContext& context,
                            bool& handled) {
    (void)selected;
    web::Response& response = context.GetResponse();
    response.contentType = "application/json";
    const std::string className = corvexa::ExceptionClassName(error);
    if (auto* mvc = dynamic_cast<const web::EMVCException*>(&error)) response.status = mvc->HttpStatus();
    // An exception outside the MVC family keeps a status of 300 or more that was already set on
    // the response. Anything lower becomes 500, so a failure after a 200 is not reported as
    // success.
    if (response.status < 300) response.status = 500;
    response.reason.clear();
    response.SetBody(web::ErrorDocument(error.what(), className));
    if (auto* log = context.Log()) {
        // The class and status only: messages may quote request data.
        log->Error(context.GetRequest().method + " " + context.GetRequest().path + " failed with " + className +
                   " (" + std::to_string(response.status) + ")");
    }
    handled = true;
}
