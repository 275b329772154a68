#pragma once
// The pieces of JSON Web Tokens signed with HMAC-SHA512 ("HS512") that the
// service and its tools need: Base64url, the signature, and building and
// checking a signed token. Claims (expiry and the like) are the caller's
// business: this layer only knows bytes and signatures.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http::jwt {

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

// A token with the header {"alg":"HS512","typ":"JWT"}, the given payload JSON
// text and its signature under `key`.
std::string SignHS512(std::string_view payloadJson, std::string_view key);

// True when `token` has three parts, its header is a JSON object whose "alg"
// is "HS512", and its third part is the signature of the first two under `key`.
bool VerifyHS512Signature(std::string_view token, std::string_view key);

}  // namespace http::jwt
