/*
 * Decides whether a request can proceed on an anonymous token, and builds the cookies and requests
 * that go with it. AuthenticationRequired reads the public key from the cookie, asks the
 * authentication service for the matching private key, and checks the token with it. If that check
 * fails, Login fetches a new token and SetCookie sends it to the browser. FAccessToken and
 * FPrivateKey carry results between these steps, so New gives each caller its own object.
 */
#include "settings/Anonymous.Access.h"

#include <chrono>
#include <cstdlib>

#include "platform/base/JsonText.h"
#include "platform/base/Text.h"
#include "platform/http/JsonWebToken.h"
#include "settings/Base.URL.h"
#include "settings/Utils.IOUtils.h"

namespace {

constexpr const char* kSecureAttributes = "Path=/; Secure; HttpOnly; SameSite=None";
constexpr const char* kPlainAttributes = "Path=/; SameSite=None";

using corvexa::Trim;

std::string Setting(const char* key) { return TIOUtils::ReadSetupKey(key, TIOUtils::Absent::EmptyText); }


double NowInSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A claim that must be a number when present; nullopt when absent.
std::optional<double> NumericClaim(const corvexa::JsonValue& payload, const char* name, bool& malformed) {
    const corvexa::JsonValue* claim = payload.Find(name);
    if (!claim) return std::nullopt;
    // The flag is only ever raised, so one variable can collect the result of several claims; an
    // absent claim leaves it alone.
    if (claim->type != corvexa::JsonValue::Type::Number) {
        malformed = true;
        return std::nullopt;
    }
    return std::strtod(claim->text.c_str(), nullptr);
}

}  // namespace

std::shared_ptr<IAnonymousAccess> TAnonymousAccess::New() {
    // The object must be owned by a shared_ptr because Login calls shared_from_this. The private
    // constructor rules out make_shared.
    return std::shared_ptr<TAnonymousAccess>(new TAnonymousAccess());
}

std::string TAnonymousAccess::GetPublicKey() { return Setting("chavePublicaAnonimo"); }
std::string TAnonymousAccess::GetAbbreviationSystem() { return Setting("siglaSistemaAnonimo"); }

std::shared_ptr<IAnonymousAccess> TAnonymousAccess::Login() {
    // Cleared first, so a failed login leaves an empty token rather than the previous one; callers
    // test for that instead of an error.
    FAccessToken.clear();
    http::RestRequest request(TBaseURL::Auth(true, TBaseURL::IsHosted()), "login");
    request.Timeout(kTimeout)
        .AddHeader("x-system", GetAbbreviationSystem())
        .AddHeader("Authorization", GetPublicKey());
    const http::RestResponse response = request.Execute();
    if (response.StatusCode() == 200) {
        try {
            const corvexa::JsonValue answer = corvexa::ParseJson(response.Content());
            if (const corvexa::JsonValue* access = answer.IsObject() ? answer.Find("access") : nullptr)
                FAccessToken = access->ScalarText();
        } catch (const corvexa::EJsonError&) {
            // An answer that is not JSON brings no token.
        }
    }
    return shared_from_this();
}

bool TAnonymousAccess::FindPrivateKey(const std::string& publicKey) {
    FPrivateKey.clear();
    // A blank key ends the lookup without a call to the service.
    if (Trim(publicKey).empty()) return false;
    http::RestRequest request(TBaseURL::Auth(true, false), "login/keys/private");
    request.Timeout(kTimeout)
        .BasicAuthentication(Setting("usuarioChavesPrivadas"), Setting("senhaChavesPrivadas"))
        .AddParameter("public_key", publicKey);
    const http::RestResponse response = request.Execute();
    if (response.StatusCode() == 200) {
        try {
            const corvexa::JsonValue answer = corvexa::ParseJson(response.Content());
            if (const corvexa::JsonValue* key = answer.IsObject() ? answer.Find("privateKey") : nullptr)
                FPrivateKey = key->ScalarText();
        } catch (const corvexa::EJsonError&) {
            // No usable answer: no private key.
        }
    }
    return !Trim(FPrivateKey).empty();
}

// The payload is read before its signature is checked, because it names the key needed for that
// check. The result serves only to look up the private key.
std::string TAnonymousAccess::PublicKeyOfCookie(const std::string& cookieValue) {
    try {
        const corvexa::JsonValue payload = http::jwt::DecodePayload(cookieValue);
        const corvexa::JsonValue* accessKey = payload.Find("access_key");
        return accessKey ? accessKey->ScalarText() : std::string();
    } catch (const http::jwt::ETokenError&) {
        return {};
    }
}

// The signature comes first, so no claim is weighed on a token that fails it. Absent time claims
// set no limit, but one that is present and not a number rejects the token.
bool TAnonymousAccess::IsValidToken(std::string_view token, std::string_view key) {
    if (!http::jwt::VerifyHS512Signature(token, key)) return false;
    corvexa::JsonValue payload;
    try {
        payload = http::jwt::DecodePayload(token);
    } catch (const http::jwt::ETokenError&) {
        return false;
    }
    bool malformed = false;
    const auto expiry = NumericClaim(payload, "exp", malformed);
    const auto notBefore = NumericClaim(payload, "nbf", malformed);
    const auto issuedAt = NumericClaim(payload, "iat", malformed);
    if (malformed) return false;
    const double now = NowInSeconds();
    // The limits are inclusive and the clock has fractions: with "exp" 100, the token holds at
    // 100.0 and has expired at 100.2.
    if (expiry && now > *expiry) return false;
    if (notBefore && now < *notBefore) return false;
    if (issuedAt && *issuedAt > now) return false;
    return true;
}

bool TAnonymousAccess::AuthenticationRequired(web::WebContext& context) {
    const std::string cookie = context.GetRequest().Cookie(kCookieName);
    // Without a private key the caller must authenticate, and no anonymous login is tried. Renewal
    // is reserved for cookies whose public key the service knows.
    if (!FindPrivateKey(PublicKeyOfCookie(cookie))) return true;
    if (IsValidToken(cookie, FPrivateKey)) return false;
    // SetCookie throws on an empty token, so a failed login must return before it.
    if (Login()->AccessToken().empty()) return true;
    SetCookie(context);
    return false;
}

std::string TAnonymousAccess::CookieAttributes(web::WebContext* context) {
    std::string attributes = TBaseURL::IsHosted() ? kSecureAttributes : kPlainAttributes;
    if (context) {
        const auto& query = context->GetRequest().QueryParameters();
        const auto unsecure = query.find("unsecure");
        // The request can ask for the plain attributes with "unsecure=S", even on a hosted
        // installation. Without a context, only IsHosted decides.
        if (unsecure != query.end() && Trim(unsecure->second) == "S") attributes = kPlainAttributes;
    }
    return attributes;
}

void TAnonymousAccess::SetCookie(web::WebContext& context) {
    const std::string attributes = CookieAttributes(&context);
    if (FAccessToken.empty()) throw EAnonymousAccessError("Invalid Token");
    // The anonymous form holds the bare token, unlike the encoded JSON object that FormatCookie
    // writes.
    context.GetResponse().setCookies.push_back(std::string(kCookieName) + "=" + FAccessToken + ";" + attributes);
}

std::string TAnonymousAccess::FormatCookie(const std::string& AAccess, const std::string& ARefresh) {
    // Two layers of escaping: JsonEscape keeps the keys valid inside the JSON strings, then
    // URLEncode removes the quotes and commas that a cookie value cannot hold.
    const std::string json = "{\"access_key\": \"" + corvexa::JsonEscape(AAccess) + "\", \"refresh_key\": \"" +
                             corvexa::JsonEscape(ARefresh) + "\"}";
    return std::string(kCookieName) + "= " + URLEncode(json) + ";" + CookieAttributes(nullptr);
}

http::RestRequest TAnonymousAccess::GetAnonymousRequest(const std::string& AAuthUrl) {
    const std::string base = Trim(AAuthUrl).empty() ? TBaseURL::Auth(true, false) : AAuthUrl;
    http::RestRequest request(base, "anonymous");
    // Uses the same name and value that CookieAttributes looks for.
    if (base.find("https") == std::string::npos) request.AddParameter("unsecure", "S");
    return request;
}

std::string TAnonymousAccess::URLEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Where char is signed, bytes above 0x7F would be negative and the shift below would index
        // outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unchanged = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                               (byte >= '0' && byte <= '9') || std::string_view("@!$'()*-._").find(c) != std::string_view::npos;
        if (unchanged) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first: "/" is 0x2F and gives "%2F", so "a b/c" becomes "a+b%2Fc".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> TAnonymousAccess::TryURLDecode(std::string_view text) {
    return http::jwt::DecodeCookieText(text);
}

std::string TAnonymousAccess::URLDecode(std::string_view text) {
    auto decoded = TryURLDecode(text);
    // For callers that treat bad text as an error; TryURLDecode reports the same case as an empty
    // optional.
    if (!decoded) throw EURLDecodeError("The value is not URL-encoded UTF-8 text");
    return std::move(*decoded);
}
