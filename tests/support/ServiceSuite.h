#pragma once
// What the over-HTTP test suites share: the suite stand-in, the fixture
// database built in its folder and the real service on it, started once per
// test suite with a token of Ana Souza; and readers of the answers.
//
//   class MyReportTest : public testing_support::ServiceSuite<MyReportTest> {
//   protected:
//       static void SetUpTestSuite() {
//           StartStandIn();
//           CreateDatabase();        // then change the database, if the suite needs to
//           StartService();
//       }
//   };
//   TEST_F(MyReportTest, ...) { const std::string text = ReportText("/analises/assuntos/-1"); ... }
//
// Each suite class gets statics of its own (the template argument), so
// several suites may share one test program.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Command.h"
#include "ServiceProcess.h"
#include "SuiteStandIn.h"

namespace testing_support {

// Writes `bytes` to folder/name and answers the path.
std::string WriteTemp(const std::filesystem::path& folder, const std::string& name, const std::string& bytes);

// The words of a PDF as pdftotext lays them out, runs of blanks squeezed to
// one; pages `first` to `last` (0: all).
std::string PdfText(const std::filesystem::path& folder, const std::string& pdf, int first = 0, int last = 0);

// The page count pdfinfo reads (0 when it reads none).
int PdfPages(const std::filesystem::path& folder, const std::string& pdf);

// The service's setup file for a database file (embedded) or a server;
// `extraMembers` (", \"key\": value, ...") are added at the end.
std::string SetupJson(const std::string& baseUrl, const std::filesystem::path& database, const std::string& server = "",
                      int port = 3050, const std::string& password = "masterkey", const std::string& extraMembers = "");

// Builds the fixture database (tools/demo-db/FIXTURE.md) at `file`; throws
// with the tool's output when no file came of it.
void CreateFixtureDatabase(const std::filesystem::path& file);

// Every piece found in `text`, in this order.
inline void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = text.find(piece, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: \"" << piece << "\"\n" << text;
        if (found != std::string::npos) at = found + piece.size();
    }
}

template <class Suite>
class ServiceSuite : public ::testing::Test {
protected:
    static void StartStandIn(const std::string& configJson = SuiteStandIn::DefaultConfig()) {
        standIn_ = new SuiteStandIn(configJson);
    }
    // The fixture database `name` in the stand-in's folder.
    static void CreateDatabase(const std::string& name = "fixture.fdb") {
        database_ = standIn_->Folder() / name;
        CreateFixtureDatabase(database_);
    }
    // Runs an SQL script on the suite's database with isql-fb (the service
    // not yet started: the embedded engine keeps the file to one process);
    // answers what isql printed, nothing when all went well.
    static std::string RunSqlScript(const std::filesystem::path& script) {
        return RunCommand("isql-fb -q -user SYSDBA -i '" + script.string() + "' '" + database_.string() + "' 2>&1");
    }
    // The service on the database, its setup file with `extraMembers` added.
    static void StartService(const std::string& extraMembers = "") {
        installation_ = new Installation(SetupJson(standIn_->BaseUrl(), database_, "", 3050, "masterkey", extraMembers));
        service_ = new ServiceProcess(*installation_);
        authorization_ = "Bearer " + standIn_->MintToken("Ana Souza");
    }
    static void TearDownTestSuite() {
        delete service_;
        delete installation_;
        delete standIn_;
        service_ = nullptr;
        installation_ = nullptr;
        standIn_ = nullptr;
    }

    // A request with Ana Souza's token.
    static HttpAnswer Report(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {}) {
        headers.emplace_back("Authorization", authorization_);
        return Get(service_->Port(), target, headers);
    }
    // The report's text; fails the test unless the answer is a PDF.
    static std::string ReportText(const std::string& target) {
        HttpAnswer answer = Report(target);
        EXPECT_EQ(answer.status, 200) << target << ": " << answer.body;
        EXPECT_EQ(answer.body.rfind("%PDF-", 0), 0u) << target;
        return PdfText(installation_->Root(), answer.body);
    }

    static inline SuiteStandIn* standIn_ = nullptr;
    static inline std::filesystem::path database_;
    static inline Installation* installation_ = nullptr;
    static inline ServiceProcess* service_ = nullptr;
    static inline std::string authorization_;
};

}  // namespace testing_support
