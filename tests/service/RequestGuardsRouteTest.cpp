// What a caller holding only the anonymous identity (which the suite gives
// anyone) can and cannot do over real HTTP: no logs, no notifications, no
// personal data read piece by piece through filters, and no request whose
// filter values cost more than a report needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ServiceSuite.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// João Carlos Lima (user 2) has the CPF 987.654.321-00 in the fixture.
const char* const kUserList = "/usuarios/organograma/-1?export=5&fields=OUS.ID_USR_OUS,eq,2;";

// `count` entries of `values` values each, one "seq" list per entry.
std::string ValueLists(std::size_t count, std::size_t values) {
    std::string fields;
    for (std::size_t i = 0; i < count; ++i) {
        fields += (i ? ";" : "") + std::string("OUS.ID_USR_OUS,seq");
        for (std::size_t v = 0; v < values; ++v) fields += ",2";
    }
    return fields;
}

class RequestGuardsRouteTest : public ServiceSuite<RequestGuardsRouteTest> {
protected:
    static std::string PrivateKeyLookup() {
        return R"(, "usuarioChavesPrivadas": "chaves", "senhaChavesPrivadas": "test-private-keys-password")";
    }
    static void SetUpTestSuite() {
        StartStandIn();
        CreateDatabase();
        StartService(PrivateKeyLookup());
        const std::string token =
            RunCommand((StageModuleDir() / "corvexa-suite-standin").string() + " mint-token --config '" +
                       (standIn_->Folder() / "config.json").string() + "' --anonymous --ttl 600");
        anonymousCookie_ = "_token=" + token.substr(0, token.find_first_of("\r\n"));
    }
    static HttpAnswer Anonymous(const std::string& target) {
        return Get(service_->Port(), target, {{"Cookie", anonymousCookie_}});
    }
    static inline std::string anonymousCookie_;
};

}  // namespace

TEST_F(RequestGuardsRouteTest, TheAnonymousIdentityMayNotReadLogsNorNotify) {
    struct Case {
        std::string target;
        int anonymous;  // the anonymous identity's status
        int user;       // a user's; 0: not asked
    };
    const Case cases[] = {
        {"/log", 403, 200},
        {"/log?file=" + (installation_->ModuleDir() / "logs" / "x.log").string(), 403, 0},
        {"/processos/pendencias/assinaturas/notificar", 403, 204},
        {"/processos/pendencias/assinaturas/notificar?id_usr=2", 403, 204},
        // Reports stay open to it.
        {"/usuarios/organograma/-1?export=5", 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const HttpAnswer anonymous = Anonymous(c.target);
        EXPECT_EQ(anonymous.status, c.anonymous) << anonymous.body;
        if (c.anonymous == 403) {
            EXPECT_NE(anonymous.body.find("\"Authorization Forbidden\""), std::string::npos) << anonymous.body;
            EXPECT_NE(anonymous.body.find("\"type\""), std::string::npos) << anonymous.body;
            EXPECT_EQ(anonymous.body.find("corvexa_reports."), std::string::npos) << "no log file named";
        }
        if (c.user) {
            EXPECT_EQ(Report(c.target).status, c.user);
        }
    }
}

// A prefix, a part, a range or a list on a column of personal data is
// answered as a column the database does not have, whether the value
// matches or not; the whole value still finds its row.
TEST_F(RequestGuardsRouteTest, PersonalDataIsNotReadPieceByPiece) {
    const HttpAnswer whole = Anonymous(std::string(kUserList) + "PES.DOCUMENTO_PES,eq,987.654.321-00");
    ASSERT_EQ(whole.status, 200) << whole.body;
    EXPECT_NE(whole.body.find("Joana Lima"), std::string::npos) << whole.body;
    const HttpAnswer wrong = Anonymous(std::string(kUserList) + "PES.DOCUMENTO_PES,eq,111.111.111-11");
    ASSERT_EQ(wrong.status, 200) << wrong.body;
    EXPECT_EQ(wrong.body.find("Joana Lima"), std::string::npos) << wrong.body;

    // Matching ("9", "98") and not matching ("1") give the database's own
    // answer for a column it does not have, at the same place.
    auto asUnknown = [](std::string body) {
        const std::string column = "PES.DOCUMENTO_PES";
        const auto at = body.find(column);
        if (at != std::string::npos) body.replace(at, column.size(), "PES.NAO_EXISTE");
        return body;
    };
    for (const char* probe : {"begin,9", "begin,98", "begin,1", "c,654", "eeq,00", "ge,9", "gap,0,5", "seq,9,1",
                              "nbegin,9", "null", "yeq,1"}) {
        SCOPED_TRACE(probe);
        const HttpAnswer unknown = Anonymous(std::string(kUserList) + "PES.NAO_EXISTE," + probe);
        ASSERT_EQ(unknown.status, 500) << unknown.body;
        ASSERT_NE(unknown.body.find("Column unknown"), std::string::npos) << unknown.body;
        const HttpAnswer answer = Anonymous(std::string(kUserList) + "PES.DOCUMENTO_PES," + probe);
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(asUnknown(answer.body), unknown.body);
    }
    // The database's user, role or connection are no column either.
    for (const char* probe : {"CURRENT_USER,begin,S", "current_role,c,A", "CURRENT_CONNECTION,gt,1"}) {
        SCOPED_TRACE(probe);
        const HttpAnswer answer = Anonymous(std::string(kUserList) + probe);
        EXPECT_EQ(answer.status, 500);
        EXPECT_NE(answer.body.find("is not a column name"), std::string::npos) << answer.body;
    }
}

// Thirty lists of a thousand values are refused with the filter builder's
// error before the database is asked anything: a service whose database does
// not exist answers it the same way.
TEST_F(RequestGuardsRouteTest, ManyValueListsAreRefusedBeforeAnySql) {
    const std::string tooMany = "/usuarios/organograma/-1?export=5&fields=" + ValueLists(30, 1000);
    const std::string atTheCap = "/usuarios/organograma/-1?export=5&fields=" + ValueLists(2, 1000);

    Installation noDatabase(SetupJson(standIn_->BaseUrl(), standIn_->Folder() / "missing.fdb", "", 3050, "masterkey",
                                      PrivateKeyLookup()));
    ServiceProcess withoutDatabase(noDatabase);
    for (int port : {service_->Port(), withoutDatabase.Port()}) {
        const HttpAnswer refused = Get(port, tooMany, {{"Cookie", anonymousCookie_}});
        EXPECT_EQ(refused.status, 500) << refused.body;
        EXPECT_NE(refused.body.find("[RequestParams] Too many values in the request: 30000"), std::string::npos)
            << refused.body;
        EXPECT_NE(refused.body.find("ERequestParams"), std::string::npos) << refused.body;
    }
    // Within the cap the lists run, and without a database they cannot.
    const HttpAnswer accepted = Anonymous(atTheCap);
    EXPECT_EQ(accepted.status, 200) << accepted.body;
    EXPECT_NE(accepted.body.find("Joana Lima"), std::string::npos) << accepted.body;
    const HttpAnswer failed = Get(withoutDatabase.Port(), atTheCap, {{"Cookie", anonymousCookie_}});
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body.find("RequestParams"), std::string::npos) << failed.body;
}
