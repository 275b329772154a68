#pragma once
// Anonymous access: callers without a user login carry an anonymous token in
// the "_token" cookie. This unit decides whether such a request may go on
// without a user, renews the anonymous cookie when it ran out, obtains an
// anonymous token for outbound calls, and owns the "_token" cookie formats.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Exception.h"
#include "platform/http/JsonWebToken.h"
#include "platform/http/RestClient.h"
#include "platform/web/WebContext.h"

CORVEXA_DECLARE_EXCEPTION(EAnonymousAccessError, corvexa::Exception);
// A cookie value that is not valid URL-encoded UTF-8 text.
CORVEXA_DECLARE_EXCEPTION(EURLDecodeError, corvexa::Exception);

class IAnonymousAccess {
public:
    virtual ~IAnonymousAccess() = default;
    // True when the request still needs user authentication; false when it
    // carries a valid anonymous token (or one that was just renewed).
    virtual bool AuthenticationRequired(web::WebContext& context) = 0;
    // Anonymous login; answers the same object for chaining.
    virtual std::shared_ptr<IAnonymousAccess> Login() = 0;
    virtual std::string AccessToken() const = 0;
    // Adds the anonymous cookie to the response; fails with "Invalid Token"
    // when no access token was obtained.
    virtual void SetCookie(web::WebContext& context) = 0;
};

class TAnonymousAccess final : public IAnonymousAccess, public std::enable_shared_from_this<TAnonymousAccess> {
public:
    // Time limit of each call to the authentication service.
    static constexpr http::Milliseconds kTimeout{1000};
    static constexpr const char* kCookieName = http::jwt::kTokenCookieName;

    static std::shared_ptr<IAnonymousAccess> New();

    bool AuthenticationRequired(web::WebContext& context) override;
    std::shared_ptr<IAnonymousAccess> Login() override;
    std::string AccessToken() const override { return FAccessToken; }
    void SetCookie(web::WebContext& context) override;

    // "Set-Cookie" value of the logged-in form of the cookie.
    static std::string FormatCookie(const std::string& AAccess, const std::string& ARefresh);
    static std::string GetPublicKey();
    static std::string GetAbbreviationSystem();
    // A prepared, unsent request to the authentication service's "anonymous" resource.
    static http::RestRequest GetAnonymousRequest(const std::string& AAuthUrl);

    // The cookie's URL encoding: letters, digits and @ ! $ ' ( ) * - . _ stay,
    // a space becomes "+", everything else the "%XX" of its UTF-8 bytes.
    static std::string URLEncode(std::string_view text);
    // The reverse: "%XX" gives a byte, "%%" a "%", "+" a space. Raises
    // EURLDecodeError on a stray "%" or when the bytes are not UTF-8.
    static std::string URLDecode(std::string_view text);
    static std::optional<std::string> TryURLDecode(std::string_view text);

    // True when `token` is an HS512 token signed under `key` whose "exp", "nbf"
    // and "iat" claims (those present) hold at this moment, with no leeway.
    static bool IsValidToken(std::string_view token, std::string_view key);

private:
    TAnonymousAccess() = default;

    // Public key the anonymous cookie was issued for ("" when it has none).
    static std::string PublicKeyOfCookie(const std::string& cookieValue);
    // Looks up FPrivateKey for a public key; true when one was found.
    bool FindPrivateKey(const std::string& publicKey);
    // Cookie attributes, as the request asks for them.
    static std::string CookieAttributes(web::WebContext* context);

    std::string FAccessToken;
    std::string FPrivateKey;
};
