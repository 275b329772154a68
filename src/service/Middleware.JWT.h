#pragma once
// Token middleware: before an action runs, lets the suite's authentication
// service judge the caller's token and fills the request's logged user from
// the token's claims.
#include <memory>
#include <string>

#include "platform/base/Exception.h"
#include "platform/web/Exceptions.h"
#include "platform/web/Middleware.h"

// Failures of the token check that carry their own status (400, 403).
WEB_DECLARE_MVC_EXCEPTION(EMVCJWTException);
// An accepted token whose payload cannot fill the logged user.
CORVEXA_DECLARE_EXCEPTION(EJWTPayloadError, corvexa::Exception);

class TJWTMiddleware : public web::IMiddleware {
public:
    // `authBaseURL` is the authentication service's address, ending in "api/auth/".
    explicit TJWTMiddleware(std::string authBaseURL,
                            std::shared_ptr<web::IAuthenticationHandler> authenticationHandler = nullptr);

    void OnBeforeControllerAction(web::WebContext& context, const std::string& controllerQualifiedClassName,
                                  const std::string& actionName, bool& handled) override;

    // Fills `user` from an accepted "Authorization" value ("bearer " and a
    // token): name, roles, logged-since from "iat" and every member as custom
    // data. A value that does not hold three dot-separated parts leaves the
    // user as it is.
    static void FillUserFromToken(const std::string& authorization, web::TUser& user);

private:
    const std::shared_ptr<web::IAuthenticationHandler> FAuthenticationHandler;
    const std::string FAuthBaseURL;
};
