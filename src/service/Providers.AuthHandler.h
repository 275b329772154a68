#pragma once
// Which requests need a logged user: every one but "ping", unless it carries
// a valid anonymous token. Every authenticated user may run every action; the
// anonymous identity may run every one but "/log" and the notifier (403).
#include "platform/web/Middleware.h"

class TCustomAuth : public web::IAuthenticationHandler {
public:
    void OnRequest(web::WebContext& context, const std::string& controllerQualifiedClassName,
                   const std::string& actionName, bool& authenticationRequired) override;
    void OnAuthentication(web::WebContext& context, const std::string& userName, const std::string& password,
                          std::vector<std::string>& userRoles, bool& isValid,
                          std::map<std::string, std::string>& sessionData) override;
    void OnAuthorization(web::WebContext& context, const std::vector<std::string>& userRoles,
                         const std::string& controllerQualifiedClassName, const std::string& actionName,
                         bool& isAuthorized) override;
};
