// The query time limit, the allowed origins and the file-name piece made of a
// user name.
#include <gtest/gtest.h>

#include <optional>

#include "SetupFileGuard.h"
#include "service/Middleware.CORS.h"
#include "settings/Connection.Factory.Corvexa.h"
#include "settings/Utils.IOUtils.h"

namespace {

class SetupKeysTest : public ::testing::Test {
protected:
    void Write(const std::string& bytes) { setup_.Write(bytes); }

    testing_support::SetupFileGuard setup_;
};

}  // namespace

// Absent, null and empty text all give the default of 120 seconds, and blanks around a number are
// ignored. Zero, a negative, a fraction, a word or a number too large throws ESetupError.
TEST_F(SetupKeysTest, QueryTimeLimitInWholeSeconds) {
    struct Case {
        const char* entry;   // the key's JSON member, "" for none
        // 0 can mark a refusal because a limit of 0 is itself refused.
        long seconds;        // 0: refused
    } cases[] = {
        {"", 120},
        {R"("tempoLimiteConsultaSegundos": null)", 120},
        {R"("tempoLimiteConsultaSegundos": "")", 120},
        {R"("tempoLimiteConsultaSegundos": 30)", 30},
        {R"("tempoLimiteConsultaSegundos": " 45 ")", 45},
        {R"("tempoLimiteConsultaSegundos": 1)", 1},
        {R"("tempoLimiteConsultaSegundos": 0)", 0},
        {R"("tempoLimiteConsultaSegundos": -5)", 0},
        {R"("tempoLimiteConsultaSegundos": 1.5)", 0},
        {R"("tempoLimiteConsultaSegundos": "dois")", 0},
        {R"("tempoLimiteConsultaSegundos": 99999999999)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The fixed first member lets the entry follow a comma; with no entry the comma goes too,
        // since a trailing one is not valid JSON.
        Write(std::string("{\"bancoCorvexa\": \"x.fdb\"") + (*c.entry ? ", " : "") + c.entry + "}");
        if (c.seconds) {
            EXPECT_EQ(TConnectionCorvexa::QueryTimeLimit().count(), c.seconds);
        } else {
            try {
                TConnectionCorvexa::QueryTimeLimit();
                // ADD_FAILURE records the miss and goes on, so the remaining cases still run.
                ADD_FAILURE() << "accepted";
            } catch (const ESetupError& e) {
                EXPECT_NE(std::string(e.what()).find("tempoLimiteConsultaSegundos"), std::string::npos) << e.what();
            }
        }
    }
}

// The digits are checked as well as the range: -1 is refused although -5 to 10 contains it, and
// 1e2 although 100 lies within 0 to 1000.
TEST_F(SetupKeysTest, WholeNumberKeysHoldDigitsWithinTheirRange) {
    struct Case {
        const char* value;  // the key's JSON value, "" for no key
        // Both ends belong to the range: 0 and 10 pass for 0 to 10, 11 does not.
        long long minimum, maximum;
        std::optional<long long> number;
        // A separate flag, because nullopt is already the proper answer for a key that is absent,
        // null or blank.
        bool refused;
    } cases[] = {
        {"", 0, 10, std::nullopt, false},
        {"null", 0, 10, std::nullopt, false},
        {R"(" \t ")", 0, 10, std::nullopt, false},
        {"0", 0, 10, 0, false},
        {"10", 0, 10, 10, false},
        {R"(" 7 ")", 0, 10, 7, false},
        {R"("007")", 0, 10, 7, false},
        {"11", 0, 10, std::nullopt, true},
        {"0", 1, 10, std::nullopt, true},
        {"-1", -5, 10, std::nullopt, true},  // a sign is no digit
        {R"("+1")", 0, 10, std::nullopt, true},
        {"1.0", 0, 10, std::nullopt, true},
        {"1e2", 0, 1000, std::nullopt, true},
        {R"("1 2")", 0, 100, std::nullopt, true},
        {"true", 0, 10, std::nullopt, true},
        {"999999999999999999", 0, 999999999999999999, 999999999999999999, false},
        {"9999999999999999999", 0, 999999999999999999, std::nullopt, true},  // would overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value goes in as raw JSON, so quotes in a case are part of it and decide between a
        // number and a text.
        Write(std::string("{\"bancoCorvexa\": \"x.fdb\"") + (*c.value ? std::string(", \"chave\": ") + c.value : "") + "}");
        if (!c.refused) {
            EXPECT_EQ(TIOUtils::ReadSetupWholeNumber("chave", c.minimum, c.maximum), c.number);
            continue;
        }
        try {
            TIOUtils::ReadSetupWholeNumber("chave", c.minimum, c.maximum);
            ADD_FAILURE() << "accepted";
        } catch (const ESetupError& e) {
            EXPECT_NE(std::string(e.what()).find("\"chave\""), std::string::npos) << e.what();
        }
    }
}

TEST_F(SetupKeysTest, AllowedOriginsAreAnArrayOfTexts) {
    Write(R"({"urlBase": "http://x/"})");
    EXPECT_FALSE(TCORSMiddleware::AllowedOriginsFromSetup().has_value());
    Write(R"({"origensPermitidas": null})");
    EXPECT_FALSE(TCORSMiddleware::AllowedOriginsFromSetup().has_value());
    Write(R"({"origensPermitidas": ["https://prefeitura.example", "http://intranet:8080"]})");
    EXPECT_EQ(TCORSMiddleware::AllowedOriginsFromSetup(),
              (std::vector<std::string>{"https://prefeitura.example", "http://intranet:8080"}));
    // An empty array gives an empty list, not nullopt, so a caller can tell "no origins" from "key
    // absent or null".
    Write(R"({"origensPermitidas": []})");
    EXPECT_EQ(TCORSMiddleware::AllowedOriginsFromSetup(), std::vector<std::string>{});
    // A bare text is not taken as a list of one, and numbers inside the array are not turned into
    // texts.
    for (const char* wrong : {R"({"origensPermitidas": "https://prefeitura.example"})",
                              R"({"origensPermitidas": [1, 2]})", R"({"origensPermitidas": {"a": "b"}})"}) {
        Write(wrong);
        EXPECT_THROW(TCORSMiddleware::AllowedOriginsFromSetup(), ESetupError) << wrong;
    }
}

TEST(FileNamePart, KeepsLettersDigitsUnderscoreAndHyphenUpTo64) {
    struct Case {
        std::string text, part;
    } cases[] = {
        {"ana.souza", "anasouza"},
        {"Maria_Silva-2", "Maria_Silva-2"},
        {"../../etc/passwd", "etcpasswd"},
        {"..\\..\\x", "x"},
        {"/", ""},
        {"joão da conceição", "joodaconceio"},
        {"a\r\nb\x1b", "ab"},
        {std::string(230, 'u'), std::string(64, 'u')},
        {std::string(100, '/') + "abc", "abc"},
    };
    // Other characters are dropped, not replaced, so ana.souza and anasouza give the same part and
    // "/" gives an empty one. Accented letters go too: joão becomes joo. The limit of 64 counts
    // the characters kept, which is why abc survives after 100 slashes.
    for (const Case& c : cases) EXPECT_EQ(TIOUtils::FileNamePart(c.text), c.part) << c.text;
}
