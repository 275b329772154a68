#include "service/Providers.AuthHandler.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Text.h"
#include "settings/Anonymous.Access.h"

void TCustomAuth::OnRequest(web::WebContext& context, const std::string& /*controllerQualifiedClassName*/,
                            const std::string& actionName, bool& authenticationRequired) {
    if (corvexa::EqualsIgnoringCase(actionName, "ping")) {
        authenticationRequired = false;
        return;
    }
    authenticationRequired = TAnonymousAccess::New()->AuthenticationRequired(context);
}

void TCustomAuth::OnAuthentication(web::WebContext& /*context*/, const std::string& /*userName*/,
                                   const std::string& /*password*/, std::vector<std::string>& /*userRoles*/,
                                   bool& isValid, std::map<std::string, std::string>& /*sessionData*/) {
    isValid = true;
}

void TCustomAuth::OnAuthorization(web::WebContext& /*context*/, const std::vector<std::string>& /*userRoles*/,
                                  const std::string& /*controllerQualifiedClassName*/,
                                  const std::string& /*actionName*/, bool& isAuthorized) {
    isAuthorized = true;
}
