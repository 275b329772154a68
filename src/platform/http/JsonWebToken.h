#pragma once
// The pieces of JSON Web Tokens signed with HMAC-SHA512 ("HS512") that the
// service and its tools need: Base64url, the signature, building and checking
// a signed token, decoding its header and payload, and reading the "_token"
// cookie that carries one. Claims (expiry and the like) are the caller's
// business: this layer only knows bytes, JSON and signatures.
//
//     const corvexa::JsonValue payload = http::jwt::DecodePayload(token);  // throws ETokenError
//     const http::jwt::TokenCookie cookie = http::jwt::ReadTokenCookie(request.Cookie("_token"));
//     if (const corvexa::JsonValue* access = cookie.Member("access_key")) ...
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/JsonText.h"

namespace http::jwt {

// A token part that is not Base64url-encoded JSON object text.
CORVEXA_DECLARE_EXCEPTION(ETokenError, corvexa::Exception);

// Base64url without padding.
std::string Base64UrlEncode(std::string_view bytes);
// Accepts the Base64url alphabet with or without "=" padding; nullopt for
// anything else (foreign characters, an impossible length).
std::optional<std::string> Base64UrlDecode(std::string_view text);

// The 64-byte HMAC-SHA512 of `data` under `key`.
std::string HmacSha512(std::string_view key, std::string_view data);

// Compares two byte strings in time that does not depend on where they differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// Splits a text at every "." (an empty text gives one empty part).
std::vector<std::string_view> SplitParts(std::string_view token);

// The header or the payload of a token: the part Base64url-decoded, UTF-8
// text, one JSON object. `partName` ("header", "payload") names it in the
// ETokenError's message, e.g. "The token's payload is not Base64url".
corvexa::JsonValue DecodeJsonPart(std::string_view part, std::string_view partName);
// The payload of a token of three parts; ETokenError for any other token.
corvexa::JsonValue DecodePayload(std::string_view token);

// A token with the header {"alg":"HS512","typ":"JWT"}, the given payload JSON
// text and its signature under `key`.
std::string SignHS512(std::string_view payloadJson, std::string_view key);

// True when `token` has three parts, its header is a JSON object whose "alg"
// is "HS512", and its third part is the signature of the first two under `key`.
bool VerifyHS512Signature(std::string_view token, std::string_view key);

// The "_token" cookie. The logged-in form is URL-encoded JSON text,
// {"access_key": "...", "refresh_key": "..."}; the anonymous form is a bare
// token. The cookie's URL encoding: "%XX" is a byte, "%%" a "%", "+" a blank,
// and the bytes must be UTF-8 text.
inline constexpr const char* kTokenCookieName = "_token";

// The cookie's text, or nullopt for a broken escape or bytes that are not UTF-8.
std::optional<std::string> DecodeCookieText(std::string_view value);

struct TokenCookie {
    enum class Form {
        Absent,     // no cookie, or an empty one
        Undecodable,  // not URL-encoded UTF-8 text
        Anonymous,  // decodable, but no JSON object: a bare token
        LoggedIn,   // a JSON object
    };
    Form form = Form::Absent;
    std::string value;          // the cookie as sent
    corvexa::JsonValue object;  // LoggedIn: the decoded JSON object

    // A member of the logged-in form (first of that name); nullptr when the
    // cookie has another form or lacks the member. The pointer lives as long
    // as the cookie object, so a temporary cookie cannot answer.
    const corvexa::JsonValue* Member(std::string_view name) const&;
    const corvexa::JsonValue* Member(std::string_view name) const&& = delete;
};
TokenCookie ReadTokenCookie(std::string_view value);

}  // namespace http::jwt
