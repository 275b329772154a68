// Pieces of the report service base that need no database: the export mode,
// the period text from the date filters and the report variables.
#include <gtest/gtest.h>

#include "SetupFileGuard.h"
#include "framework/Providers.Connection.h"
#include "framework/Types.ExportMode.h"
#include "settings/Utils.IOUtils.h"

TEST(ExportMode, ReadsTheLowestEightBitsOfADecimalInteger) {
    // 256 has its lowest eight bits clear and gives 0, 257 gives 1, and -1 has them all set and
    // gives 255. Spaces around the number and a plus sign are accepted. Text that is not a whole
    // integer, or one too large, gives 0 and no error, so "1.5" is not cut to 1.
    struct Case {
        const char* value;  // nullptr: no "export" key
        int mode;
    } cases[] = {{nullptr, 0}, {"", 0}, {"abc", 0}, {"1", 1}, {" 3 ", 3}, {"256", 0}, {"257", 1},
                 {"6", 6},     {"-1", 255}, {"1.5", 0}, {"99999999999", 0}, {"+5", 5}};
    for (const Case& c : cases) {
        std::map<std::string, std::string> params;
        // The key is added only for a real value, which keeps an absent "export" apart from an
        // empty one.
        if (c.value) params["export"] = c.value;
        EXPECT_EQ(GetExportMode(params), c.mode) << (c.value ? c.value : "(absent)");
    }
}

namespace {

// Exposes the protected helpers of the base.
class TProbeService : public TProviderConnection {
public:
    using TProviderConnection::TProviderConnection;
    using TProviderConnection::GetPeriodDescription;
    // The value is passed by reference: the base fills it in, or leaves it as it was when the name
    // is unknown.
    void Variable(const std::string& name, report::Value& value) { ReportGetValue(name, value); }
    // Sets the filter text directly, so the variable can be tested without running any filters.
    void SetFilterText(const std::string& text) { FFiltro = text; }
};

class ProviderConnectionTest : public ::testing::Test {
protected:
    // The setup file has to be written before a test builds its service. The user name must be
    // there by then too, because the service takes it when it is constructed.
    void SetUp() override {
        // Registration reads the keys; nothing connects until a query opens.
        setup_.Write(R"({"servidorCorvexa": "", "portaCorvexa": 3050,
            "bancoCorvexa": "/nonexistent.fdb", "usuarioCorvexa": "SYSDBA", "senhaCorvexa": "x"})");
        request_.method = "GET";
        context_ = std::make_unique<web::WebContext>(request_, response_, nullptr);
        context_->LoggedUser().UserName = "Ana Souza";
    }

    testing_support::SetupFileGuard setup_;
    web::Request request_;
    web::Response response_;
    // Declared last and so destroyed first, before the request and the response it was built from.
    std::unique_ptr<web::WebContext> context_;
};

}  // namespace

TEST_F(ProviderConnectionTest, PeriodDescriptionFromTheDateFilters) {
    // The ge entry supplies the "De" part and the le entry the "até" part; without the latter the
    // text stops after the first month. Only month and year are shown, so a time after the date
    // changes nothing. Entries on other columns are passed over.
    struct Case {
        const char* fields;
        const char* expected;
    } cases[] = {
        {"cvx.dta_inc_cvx,ge,05/01/2024;cvx.dta_inc_cvx,le,20/12/2024", "De Janeiro de 2024 até Dezembro de 2024"},
        {"cvx.dta_inc_cvx,bt,05/03/2024,20/12/2024", "De Março de 2024"},
        {"cvx.id_ass_cvx,eq,3;cvx.dta_inc_cvx,ge,01/02/2023 10:00:00", "De Fevereiro de 2023"},
        {"cvx.id_ass_cvx,eq,3", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        TProbeService service(*context_);
        service.SetQueryParams({{"fields", c.fields}});
        // The column is asked for in capitals and without an alias, and has to match
        // cvx.dta_inc_cvx.
        EXPECT_EQ(service.GetPeriodDescription("DTA_INC_CVX"), c.expected) << c.fields;
    }
    TProbeService service(*context_);
    EXPECT_EQ(service.GetPeriodDescription("DTA_INC_CVX"), "") << "no fields at all";
    // Dates the filter builder refuses are the same conversion error here.
    for (const char* value : {"31-12-2024", "31/02/2024", "29/02/2023", "2024-12-31", "31/04/2024"}) {
        // Two of the values have the wrong format; the other three are written correctly but name
        // days that do not exist, such as 29 February in 2023.
        service.SetQueryParams({{"fields", std::string("cvx.dta_inc_cvx,ge,") + value}});
        try {
            service.GetPeriodDescription("DTA_INC_CVX");
            ADD_FAILURE() << value << " accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), "[RequestParams] '" + std::string(value) + "' is not a valid date");
        }
    }
    // The leap day of 2024 does exist. The same service is used again, so a refused date must not
    // spoil later calls.
    service.SetQueryParams({{"fields", "cvx.dta_inc_cvx,ge,29/02/2024"}});
    EXPECT_EQ(service.GetPeriodDescription("DTA_INC_CVX"), "De Fevereiro de 2024");
}

TEST_F(ProviderConnectionTest, ReportVariablesMatchAfterTrimmingAndLowerCasing) {
    TProbeService service(*context_);
    service.SetFilterText("Assunto igual a 3");
    struct Case {
        const char* name;
        const char* expected;  // nullptr: left alone
    } cases[] = {{"Usuario", "Ana Souza"}, {"  USUARIO ", "Ana Souza"}, {"filtros", "Assunto igual a 3"},
                 {"Outra", nullptr}};
    for (const Case& c : cases) {
        // A new value for each name, so null at the end means the service did not touch it.
        report::Value value;
        service.Variable(c.name, value);
        if (c.expected) {
            EXPECT_EQ(value.AsText(), c.expected) << c.name;
        } else {
            EXPECT_TRUE(value.IsNull()) << c.name;
        }
    }
    // The service keeps its own copy of the user.
    context_->LoggedUser().UserName = "outro";
    // The service was built while the context still said "Ana Souza", and the later change must
    // not show in the report.
    report::Value value;
    service.Variable("usuario", value);
    EXPECT_EQ(value.AsText(), "Ana Souza");
}

TEST_F(ProviderConnectionTest, ComponentsComeInTheirDeclaredOrder) {
    TProbeService service(*context_);
    std::vector<std::string> names;
    for (const auto& component : service.Components()) names.push_back(component.name);
    // The vectors are compared in sequence, so a change in the order of declaration fails here
    // even if the names are the same.
    EXPECT_EQ(names, (std::vector<std::string>{"mtReports", "qryEntidade", "dbEntidade"}));
    // Only the beginning is compared, so the rest of the statement may change without touching
    // this test. The first key must be qryEntidade.
    EXPECT_EQ(service.GetSqlTexts().rfind(R"({"qryEntidade":"select emp.id_emp, pes.nome_pes, pes.documento_pes, tlo.nome_tlo, log.nome_log,       enr.numero_enr)", 0), 0u);
    EXPECT_EQ(service.GetDatasets().rfind(R"([{"name":"dbEntidade","user_name":"Entidade","field_aliases":["ID_EMP=ID_EMP",)", 0), 0u);
}
