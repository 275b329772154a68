/*
 * Checks how tokens are built, decoded and verified, and how the value of the token cookie is
 * sorted into its forms. The tests make their own tokens from plain JSON and a short key. Decoding
 * raises ETokenError for a bad part, while checking a signature answers false and reading a cookie
 * reports a form, even for the bad input tried here. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "platform/http/JsonWebToken.h"

using namespace http::jwt;

namespace {

std::string Part(std::string_view bytes) { return Base64UrlEncode(bytes); }

}  // namespace

TEST(DecodeJsonPart, GivesTheObjectOrSaysWhatThePartIsNot) {
    // The messages tell three steps apart, in this order: Base64url, UTF-8, JSON object. A lone e
    // holds 6 bits, too few for a byte. An empty part decodes to no bytes and so fails only at the
    // last step.
    struct Case {
        std::string part;
        const char* error;  // nullptr: decoded
    } cases[] = {
        {Part(R"({"user":"ana","iat":1})"), nullptr},
        {Part("{}"), nullptr},
        {Part(R"({"k":"ação"})"), nullptr},
        {Part(R"({"k":1})") + "==", nullptr},  // padding is tolerated here
        {"e30*", "The token's payload is not Base64url"},
        {"e", "The token's payload is not Base64url"},
        {Part("{\"k\":\"\xE9\"}"), "The token's payload is not UTF-8 text"},
        {Part("[1,2]"), "The token's payload is not a JSON object"},
        {Part("\"text\""), "The token's payload is not a JSON object"},
        {Part("{\"k\":"), "The token's payload is not a JSON object"},
        {"", "The token's payload is not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        if (!c.error) {
            EXPECT_TRUE(DecodeJsonPart(c.part, "payload").IsObject());
            continue;
        }
        try {
            DecodeJsonPart(c.part, "payload");
            ADD_FAILURE() << "decoded";
        } catch (const ETokenError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(DecodePayload, NeedsThreePartsAndReadsTheMiddleOne) {
    const std::string token = SignHS512(R"({"access_key":"pk-1","exp":2})", "key");
    const corvexa::JsonValue payload = DecodePayload(token);
    ASSERT_NE(payload.Find("access_key"), nullptr);
    EXPECT_EQ(payload.Find("access_key")->text, "pk-1");
    EXPECT_EQ(payload.Find("exp")->text, "2");
    // The header is not the payload's business: a broken header still decodes.
    EXPECT_TRUE(DecodePayload("!!." + Part("{}") + ".sig").IsObject());
    // One, two and four parts: exactly three are needed, even when the second is a good object.
    for (const std::string& bad : {std::string("abc"), Part("{}") + "." + Part("{}"), "a." + Part("{}") + ".b.c"})
        EXPECT_THROW(DecodePayload(bad), ETokenError) << bad;
}

TEST(VerifyHS512Signature, ReadsTheHeaderWithTheSameDecoder) {
    const std::string payload = Part(R"({"user":"ana"})");
    // Signs whatever header it is given with the right key, so a refusal below can come only from
    // the header itself.
    auto signedWith = [&](const std::string& header) {
        const std::string input = Part(header) + "." + payload;
        return input + "." + Base64UrlEncode(HmacSha512("key", input));
    };
    EXPECT_TRUE(VerifyHS512Signature(signedWith(R"({"alg":"HS512","typ":"JWT"})"), "key"));
    EXPECT_TRUE(VerifyHS512Signature(signedWith(R"({"alg":"HS512"})"), "key"));
    for (const char* header : {R"({"alg":"HS256"})", R"({"alg":"none"})", R"({"typ":"JWT"})", R"({"alg":512})",
                               R"(["HS512"])", "{\"alg\":\"HS512\",\"x\":\"\xE9\"}", "not json"})
        EXPECT_FALSE(VerifyHS512Signature(signedWith(header), "key")) << header;
}

TEST(ReadTokenCookie, TellsTheFormsApart) {
    using Form = TokenCookie::Form;
    // A plus sign stands for a blank and %% for one percent sign: 100%%%22 gives 100% and then the
    // closing quote. Undecodable covers a percent sign followed by neither another one nor two hex
    // digits, and bytes that are not UTF-8, such as FF.
    struct Case {
        std::string value;
        Form form;
        const char* access;  // the access_key member's text, nullptr when none
    } cases[] = {
        {"", Form::Absent, nullptr},
        {"%7B%22access_key%22%3A+%22abc%22%2C+%22refresh_key%22%3A+%22r%22%7D", Form::LoggedIn, "abc"},
        {R"({"access_key":"a.b.c"})", Form::LoggedIn, "a.b.c"},
        {"%7B%22refresh_key%22%3A%22r%22%7D", Form::LoggedIn, nullptr},
        {"%7B%22access_key%22%3A%22100%%%22%7D", Form::LoggedIn, "100%"},
        {"eyJhbGciOiJIUzUxMiJ9.eyJhIjoxfQ.c2ln", Form::Anonymous, nullptr},
        {"%5B1%5D", Form::Anonymous, nullptr},  // JSON, but no object
        {"%7B%22access_key%ZZ", Form::Undecodable, nullptr},
        {"%7B%FF%7D", Form::Undecodable, nullptr},
        {"abc%", Form::Undecodable, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const TokenCookie cookie = ReadTokenCookie(c.value);
        EXPECT_EQ(cookie.form, c.form);
        EXPECT_EQ(cookie.value, c.value);
        // An object without the member is still LoggedIn, so callers must check for null.
        const corvexa::JsonValue* access = cookie.Member("access_key");
        if (c.access) {
            ASSERT_NE(access, nullptr);
            EXPECT_EQ(access->text, c.access);
        } else {
            EXPECT_EQ(access, nullptr);
        }
    }
}
