/*
 * Declares two sets of hooks through which code outside the engine can step into a request:
 * middleware around routing and controller actions, and an authentication handler. Both get the
 * WebContext and give their decisions back through reference parameters rather than return values.
 */
#pragma once
// Middleware chain and authentication handler of the engine.
#include <map>
#include <string>
#include <vector>

#include "platform/web/WebContext.h"

namespace web {

// Each step may end the request by setting `handled`.
class IMiddleware {
public:
    // Every hook has an empty body, so a middleware overrides only the steps it needs. A hook that
    // leaves `handled` alone keeps the caller's value.
    virtual ~IMiddleware() = default;
    virtual void OnBeforeRouting(WebContext& context, bool& handled) { (void)context; (void)handled; }
    virtual void OnBeforeControllerAction(WebContext& context, const std::string& controllerQualifiedClassName,
                                          const std::string& actionName, bool& handled) {
        (void)context; (void)controllerQualifiedClassName; (void)actionName; (void)handled;
    }
    // Here `handled` comes by value: the after-hooks can see the outcome but not change it.
    virtual void OnAfterControllerAction(WebContext& context, const std::string& controllerQualifiedClassName,
                                         const std::string& actionName, bool handled) {
        (void)context; (void)controllerQualifiedClassName; (void)actionName; (void)handled;
    }
    virtual void OnAfterRouting(WebContext& context, bool handled) { (void)context; (void)handled; }
};

// Decides whether a request needs a logged user and whether that user may run the action.
class IAuthenticationHandler {
public:
    // Unlike the middleware, all three decisions are pure virtual, so an implementation cannot
    // leave one out unnoticed. OnAuthentication fills in the roles and session data;
    // OnAuthorization receives roles read-only.
    virtual ~IAuthenticationHandler() = default;
    virtual void OnRequest(WebContext& context, const std::string& controllerQualifiedClassName,
                           const std::string& actionName, bool& authenticationRequired) = 0;
    virtual void OnAuthentication(WebContext& context, const std::string& userName, const std::string& password,
                                  std::vector<std::string>& userRoles, bool& isValid,
                                  std::map<std::string, std::string>& sessionData) = 0;
    virtual void OnAuthorization(WebContext& context, const std::vector<std::string>& userRoles,
                                 const std::string& controllerQualifiedClassName, const std::string& actionName,
                                 bool& isAuthorized) = 0;
};

}  // namespace web
