#include "service/Providers.AuthHandler.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Text.h"
#include "service/Middleware.JWT.h"
#include "settings/Anonymous.Access.h"

void TCustomAuth::OnRequest(web::WebContext& context, const std::string& /*controllerQualifiedClassName*/,
                            const std::string& actionName, bool& authenticationRequired) {
    if (corvexa::EqualsIgnoringCase(actionName, "ping")) {
        authenticationRequired = false;
        return;
    }
    authenticationRequired = TAnonymousAccess::New()->AuthenticationRequired(context);
    // The anonymous identity is anyone's: it reads reports, but neither the
    // service's logs (user names, client addresses, the installation's
    // paths) nor the notifier, which writes into the product database.
    if (!authenticationRequired && (corvexa::EqualsIgnoringCase(actionName, "ListLog") ||
                                    corvexa::EqualsIgnoringCase(actionName, "NotificarPendenciasAssinaturas")))
        throw EMVCJWTException("Authorization Forbidden", 403);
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
