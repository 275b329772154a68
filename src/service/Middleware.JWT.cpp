/*
 * Decides, before a controller action runs, whether the request may go on. The optional handler
 * speaks first and can waive authentication; the token then comes from the Authorization header
 * or, failing that, from the cookie. When authentication is required, the authentication service
 * judges the token, and only its 204 lets FillUserFromToken copy the claims into the context's
 * user. OnAuthorization comes last, so it sees the roles filled just before. A refusal leaves
 * either as the service's own answer or as an exception.
 */
#include "service/Middleware.JWT.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>

#include "platform/base/JsonText.h"
#include "platform/base/Text.h"
#include "platform/base/WholeNumber.h"
#include "platform/http/JsonWebToken.h"
#include "platform/http/RestClient.h"

namespace {

constexpr const char* kInvalidToken = "Invalid Token";
constexpr const char* kForbidden = "Authorization Forbidden";

using corvexa::Trim;

std::chrono::system_clock::time_point IssuedAt(const corvexa::JsonValue& payload) {
    const corvexa::JsonValue* iat = payload.Find("iat");
    if (!iat) throw EJWTPayloadError("The token's payload has no \"iat\" member");
    const std::optional<std::int64_t> seconds = corvexa::ReadWholeNumber<std::int64_t>(iat->text);
    // Both conditions are needed: a quoted "1700000000" may read as a whole number, but its type
    // is String, so it is refused.
    if (iat->type != corvexa::JsonValue::Type::Number || !seconds)
        throw EJWTPayloadError("The token's \"iat\" member is not an integer");
    return std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
}

// The token from the logged-in "_token" cookie ("" when the cookie holds
// something else, such as an anonymous token).
std::string TokenFromCookie(const std::string& value, const std::string& actionName) {
    const http::jwt::TokenCookie cookie = http::jwt::ReadTokenCookie(value);
    if (cookie.form == http::jwt::TokenCookie::Form::Undecodable) throw EMVCJWTException(kInvalidToken, 400);
    if (cookie.form != http::jwt::TokenCookie::Form::LoggedIn) return {};
    // Refreshing presents the refresh key; other actions present the access key. A logged-in
    // cookie without the chosen member is a 400, not an anonymous request.
    const corvexa::JsonValue* key = cookie.Member(actionName == "RefreshAccessToken" ? "refresh_key" : "access_key");
    if (!key) throw EMVCJWTException(kInvalidToken, 400);
    return "bearer " + key->ScalarText();
}

}  // namespace

TJWTMiddleware::TJWTMiddleware(std::string authBaseURL,
                               std::shared_ptr<web::IAuthenticationHandler> authenticationHandler)
    : FAuthenticationHandler(std::move(authenticationHandler)), FAuthBaseURL(std::move(authBaseURL)) {}

void TJWTMiddleware::OnBeforeControllerAction(web::WebContext& context,
                                              const std::string& controllerQualifiedClassName,
                                              const std::string& actionName, bool& handled) {
    bool authenticationRequired = true;
    if (FAuthenticationHandler)
        FAuthenticationHandler->OnRequest(context, controllerQualifiedClassName, actionName, authenticationRequired);

    std::string token = Trim(context.GetRequest().Header("Authorization"));
    // The cookie is read only when the header is missing or blank. This happens even when
    // authentication was waived, so an undecodable cookie still ends the request with 400.
    if (token.empty()) {
        const std::string cookie = context.GetRequest().Cookie(http::jwt::kTokenCookieName);
        if (!cookie.empty()) token = TokenFromCookie(cookie, actionName);
    }

    if (authenticationRequired) {
        http::RestRequest request(FAuthBaseURL, "authorize");
        if (!token.empty()) request.AddHeader("Authorization", token);
        const http::RestResponse answer = request.Execute();
        // Any status but 204 counts as a refusal, even 200. The service's status, body and content
        // type go to the caller, and the early return skips both the user and OnAuthorization.
        if (answer.StatusCode() != 204) {
            web::Response& response = context.GetResponse();
            response.status = answer.StatusCode();
            response.reason.clear();
            response.SetBody(answer.Content());
            response.contentType = answer.ContentType();
            handled = true;
            return;
        }
        if (!token.empty()) FillUserFromToken(token, context.LoggedUser());
    }

    if (FAuthenticationHandler) {
        bool authorized = false;
        // The flag starts as false, so a handler that leaves it untouched refuses the action with
        // 403.
        FAuthenticationHandler->OnAuthorization(context, context.LoggedUser().Roles, controllerQualifiedClassName,
                                                actionName, authorized);
        if (!authorized) throw EMVCJWTException(kForbidden, 403);
    }
}

// Reads the payload without verifying the signature, so callers must pass a value the service has
// already accepted. New values are gathered in locals first.
void TJWTMiddleware::FillUserFromToken(const std::string& authorization, web::TUser& user) {
    // The scheme word goes; the blank after it stays in the first part.
    const std::string token = authorization.size() > 6 ? authorization.substr(6) : std::string();
    const auto parts = http::jwt::SplitParts(token);
    if (parts.size() != 3) return;
    corvexa::JsonValue payload;
    try {
        payload = http::jwt::DecodeJsonPart(parts[1], "payload");
    } catch (const http::jwt::ETokenError& error) {
        throw EJWTPayloadError(error.what());
    }

    // Starting from the current values keeps the name when "user" is absent or not a string; roles
    // from the token are appended to those already there.
    std::string userName = user.UserName;
    if (const auto* name = payload.Find("user"); name && name->type == corvexa::JsonValue::Type::String)
        userName = name->text;
    std::vector<std::string> roles = user.Roles;
    if (const auto* list = payload.Find("roles"); list && list->type == corvexa::JsonValue::Type::String) {
        std::string_view rest = list->text;
        for (;;) {
            const auto semicolon = rest.find(';');
            // "admin;audit" gives two roles. Empty pieces are kept: "admin;" gives "admin" and "",
            // and an empty string gives one empty role.
            roles.emplace_back(rest.substr(0, semicolon));
            if (semicolon == std::string_view::npos) break;
            rest.remove_prefix(semicolon + 1);
        }
    }
    const auto loggedSince = IssuedAt(payload);
    std::map<std::string, std::string> customData;
    for (const auto& [name, value] : payload.members)
        if (!customData.emplace(name, value.ScalarText()).second)
            throw EJWTPayloadError("The token's payload repeats a member name");

    // Nothing is assigned before this point, so a payload error thrown above leaves the user
    // unchanged.
    user.UserName = std::move(userName);
    user.Roles = std::move(roles);
    user.LoggedSince = loggedSince;
    user.CustomData = std::move(customData);
}
