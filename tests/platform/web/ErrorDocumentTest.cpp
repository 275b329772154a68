/*
 * Checks the exact JSON text sent for an error, first from a message and a class name and then
 * from an exception object. One document is also parsed again, to show that escaping loses nothing
 * of the message.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/base/JsonText.h"
#include "platform/web/ErrorDocument.h"
#include "platform/web/Exceptions.h"

namespace {

TEST(ErrorDocument, IsCompactPureAsciiJsonWithMessageAndClass) {
    EXPECT_EQ(web::ErrorDocument("Service Unavailable", "EMVCException"),
              R"({"error":"Service Unavailable","type":"EMVCException"})");
    // Quotes, control characters and accents are escaped; the document stays valid JSON.
    const std::string document = web::ErrorDocument("campo \"nome\"\n inv\xC3\xA1lido", "EMVCException");
    // The bytes C3 A1 are the UTF-8 form of U+00E1, so the output is plain ASCII whatever the
    // message contains.
    EXPECT_EQ(document, R"({"error":"campo \"nome\"\n inv\u00E1lido","type":"EMVCException"})");
    const corvexa::JsonValue parsed = corvexa::ParseJson(document);
    EXPECT_EQ(parsed.Find("error")->text, "campo \"nome\"\n inv\xC3\xA1lido");
}

TEST(ErrorDocument, TakesMessageAndClassNameOfAnException) {
    EXPECT_EQ(web::ErrorDocument(web::EMVCException("Request entity too large", 413)),
              R"({"error":"Request entity too large","type":"EMVCException"})");
    // A standard exception is reported under the general name "Exception", not under its C++ type.
    EXPECT_EQ(web::ErrorDocument(std::runtime_error("disk full")), R"({"error":"disk full","type":"Exception"})");
}

}  // namespace
