/*
 * Signs, splits, decodes and checks HS512 web tokens, and reads a cookie that holds either a JSON
 * object or bare text. A token is three Base64url texts joined by dots, and the signature covers
 * the first two exactly as written, so checking works on the received text rather than on a
 * re-encoded copy. Reading and checking are separate: DecodePayload and ReadTokenCookie parse
 * content without looking at a signature, which is the task of VerifyHS512Signature.
 */
#include "platform/http/JsonWebToken.h"

#include <array>

#include <Poco/HMACEngine.h>
#include <Poco/SHA2Engine.h>

#include "platform/base/Text.h"

namespace http::jwt {
namespace {

// SHA-512 in the shape HMACEngine wants (block and digest sizes as constants).
class SHA512Engine : public Poco::SHA2Engine {
public:
    // HMAC fits the key to the block size, so 128 must match SHA-512's block for signatures to
    // agree with other implementations.
    enum { BLOCK_SIZE = 128, DIGEST_SIZE = 64 };
    SHA512Engine() : Poco::SHA2Engine(SHA_512) {}
};

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The values must mirror the positions in kAlphabet, or encoded text would not decode to the same
// bytes. -1 marks anything else, including the '+' and '/' of plain Base64.
int DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte gives two characters and two bytes give three, with no '=' padding: "M" (77)
    // becomes 19 and 16, "TQ".
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // A single leftover character carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int value = DecodeChar(c);
        if (value < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        // bits counts those not yet written. For "TQ" the buffer holds 19 * 64 + 16 = 1232 with 12
        // bits; shifting by 4 gives 77, "M", and the last four bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string HmacSha512(std::string_view key, std::string_view data) {
    const std::string passphrase(key);
    Poco::HMACEngine<SHA512Engine> hmac(passphrase);
    hmac.update(data.data(), static_cast<unsigned>(data.size()));
    const auto& digest = hmac.digest();
    return std::string(digest.begin(), digest.end());
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Differences are gathered over the whole length instead of stopping at the first, so the time
    // taken does not tell how many leading bytes matched.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The views point into the token's text, which must outlive them. Empty parts are kept: "a..b"
// gives three and an empty token gives one.
std::vector<std::string_view> SplitParts(std::string_view token) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = token.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(token.substr(start));
            return parts;
        }
        parts.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
}

std::string SignHS512(std::string_view payloadJson, std::string_view key) {
    std::string signingInput = Base64UrlEncode(R"({"alg":"HS512","typ":"JWT"})") + "." + Base64UrlEncode(payloadJson);
    const std::string signature = Base64UrlEncode(HmacSha512(key, signingInput));
    return signingInput + "." + signature;
}

corvexa::JsonValue DecodeJsonPart(std::string_view part, std::string_view partName) {
    const std::string prefix = "The token's " + std::string(partName) + " is not ";
    const auto bytes = Base64UrlDecode(part);
    if (!bytes) throw ETokenError(prefix + "Base64url");
    if (!corvexa::IsValidUtf8(*bytes)) throw ETokenError(prefix + "UTF-8 text");
    corvexa::JsonValue value;
    // The parser's error is translated so that callers need to catch just ETokenError for a
    // malformed part.
    try {
        value = corvexa::ParseJson(*bytes);
    } catch (const corvexa::EJsonError&) {
        throw ETokenError(prefix + "a JSON object");
    }
    if (!value.IsObject()) throw ETokenError(prefix + "a JSON object");
    return value;
}

corvexa::JsonValue DecodePayload(std::string_view token) {
    const auto parts = SplitParts(token);
    if (parts.size() != 3) throw ETokenError("The token does not have three parts");
    return DecodeJsonPart(parts[1], "payload");
}

bool VerifyHS512Signature(std::string_view token, std::string_view key) {
    const auto parts = SplitParts(token);
    if (parts.size() != 3) return false;
    try {
        const corvexa::JsonValue header = DecodeJsonPart(parts[0], "header");
        const corvexa::JsonValue* algorithm = header.Find("alg");
        // The name must be HS512 exactly, so a token naming another algorithm or "none" fails
        // before a signature is computed.
        if (!algorithm || algorithm->type != corvexa::JsonValue::Type::String || algorithm->text != "HS512")
            return false;
    } catch (const ETokenError&) {
        return false;
    }
    // The signature text must be exactly the canonical encoding: no padding,
    // no alternative spelling of the last character.
    const std::string_view signingInput = token.substr(0, parts[0].size() + 1 + parts[1].size());
    return ConstantTimeEquals(Base64UrlEncode(HmacSha512(key, signingInput)), parts[2]);
}

std::optional<std::string> DecodeCookieText(std::string_view value) {
    auto decoded = corvexa::PercentDecode(value, {.plusIsBlank = true, .doubledPercentIsOne = true});
    // Failed decoding and invalid UTF-8 both answer nullopt, which ReadTokenCookie reports as
    // Undecodable.
    if (!decoded || !corvexa::IsValidUtf8(*decoded)) return std::nullopt;
    return decoded;
}

const corvexa::JsonValue* TokenCookie::Member(std::string_view name) const& {
    return form == Form::LoggedIn ? object.Find(name) : nullptr;
}

TokenCookie ReadTokenCookie(std::string_view value) {
    TokenCookie cookie;
    cookie.value = std::string(value);
    if (value.empty()) return cookie;
    const auto text = DecodeCookieText(value);
    if (!text) {
        cookie.form = TokenCookie::Form::Undecodable;
        return cookie;
    }
    // Set before parsing, so both failed parsing and JSON that is no object, such as 123, leave
    // the cookie Anonymous; object is filled only for LoggedIn.
    cookie.form = TokenCookie::Form::Anonymous;
    try {
        corvexa::JsonValue document = corvexa::ParseJson(*text);
        if (document.IsObject()) {
            cookie.object = std::move(document);
            cookie.form = TokenCookie::Form::LoggedIn;
        }
    } catch (const corvexa::EJsonError&) {
        // No JSON: the bare token of the anonymous form.
    }
    return cookie;
}

}  // namespace http::jwt
