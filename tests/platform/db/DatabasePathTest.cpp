// Database files in folders whose names hold accents and blanks, as municipal
// servers name them ("São José"): the path reaches the engine as UTF-8.
#include <gtest/gtest.h>

#include <filesystem>

#include "DbTestSupport.h"
#include "DemoDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

using namespace db;
namespace fs = std::filesystem;

namespace {

void CreatesAndOpens(const std::vector<std::string>& params) {
    demo::CreateFixtureDatabase(params);
    Connection connection(dbtest::RegisterPooled(params, "PATH"));
    Query q(&connection);
    q.Open("select count(*) from DOC_CORVEXA");
    EXPECT_EQ(q.Fields(0).AsLargeInt(), 8);
}

}  // namespace

TEST(DatabasePath, AccentsAndBlanksInTheFolderAndFileName) {
    const fs::path folder = dbtest::TempFolder() / "São José" / "Secretaria de Administração";
    fs::create_directories(folder);
    CreatesAndOpens(demo::EmbeddedParams((folder / "ação.fdb").string()));
    EXPECT_TRUE(fs::exists(folder / "ação.fdb"));
}

TEST(ServerDatabasePath, AccentsAndBlanksOverTcp) {
    SKIP_WITHOUT_SERVER();
    const fs::path folder = dbtest::TempFolder() / "São José";
    fs::create_directories(folder);
    CreatesAndOpens(dbtest::ServerParams((folder / "ação.fdb").string()));
    EXPECT_TRUE(fs::exists(folder / "ação.fdb"));
}
