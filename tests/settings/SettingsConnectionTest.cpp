// The product database's connection definition: registered once per process
// from the setup file, pooled, embedded when the server setting is empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "DbTestSupport.h"
#include "SetupFileGuard.h"
#include "framework/DataSet.Factory.h"
#include "platform/db/ConnectionManager.h"
#include "platform/db/Query.h"
#include "settings/Connection.Factory.Corvexa.h"
#include "settings/Connection.Factory.h"
#include "settings/Utils.IOUtils.h"

namespace fs = std::filesystem;

namespace {

// Takes the path out of the fixture's connection parameters by cutting the nine characters of
// "Database="; the result is empty when no parameter starts that way.
std::string FixtureFile() {
    for (const std::string& line : dbtest::FixtureParams())
        if (line.rfind("Database=", 0) == 0) return line.substr(9);
    return {};
}

// Writes the build's setup file for one test and puts back what was there.
class SetupFile : public ::testing::Test {
protected:
    // The port is pasted in without quotes, so the caller chooses its JSON type: 3050 gives a
    // number, "\"3050\"" a string. Leaving out the server selects the embedded database.
    void Write(const std::string& port, const std::string& server = "") {
        setup_.Write("{\"servidorCorvexa\": \"" + server + "\", \"portaCorvexa\": " + port + ", \"bancoCorvexa\": \"" +
                     FixtureFile() + "\", \"usuarioCorvexa\": \"SYSDBA\", \"senhaCorvexa\": \"segredo\"}");
    }
    // Must stay above path_, which is initialised from it; members are initialised in the order of
    // their declaration.
    testing_support::SetupFileGuard setup_;
    const std::string path_ = setup_.Path();
};

TEST_F(SetupFile, MissingFileFailsUntilRestoredAndConcurrentFirstUseRegistersOnce) {
    fs::remove(path_);
    // Definitions last as long as the process, so this test needs a name no other test uses; a
    // name already registered would not need the missing file.
    const std::string name = "CVX_TEST_ONCE";
    try {
        TConnectionFactory::Corvexa(name)->ConnectionDefName();
        FAIL() << "registered without a setup file";
    } catch (const ESetupError& e) {
        EXPECT_EQ(std::string(e.what()), path_ + " not found");
    }
    // The failed attempt must leave no definition behind, or the later calls would find it and not
    // read the restored file.
    EXPECT_FALSE(db::ConnectionManager::Instance().HasDefinition(name));

    Write("3050");
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    // Eight threads race for the first use of the name. Each writes only its own element of a
    // vector sized beforehand, so the results need no lock, and they are read after the joins.
    for (std::size_t i = 0; i < names.size(); ++i)
        threads.emplace_back([&, i] { names[i] = TConnectionFactory::Corvexa(name)->ConnectionDefName(); });
    for (auto& t : threads) t.join();
    for (const std::string& n : names) EXPECT_EQ(n, name);
    EXPECT_EQ(db::ConnectionManager::Instance().Statistics(name).registrations, 1u);

    // Embedded: the empty server setting opens the file itself.
    auto connection = TConnectionFactory::Corvexa(name)->NewConnection();
    EXPECT_EQ(connection->ConnectionDefName(), name);
    db::Query q(connection.get());
    q.Open("select count(*) from DOC_CORVEXA");
    EXPECT_EQ(q.Fields(0).AsLargeInt(), 8);

    // Later edits of the setup file change nothing for the registered definition.
    Write("3050", "db.example.invalid");
    // The setup file now names a host that cannot be resolved, since ".invalid" is reserved. The
    // query works only because the connection still uses the first definition.
    auto again = TConnectionFactory::Corvexa(name)->NewConnection();
    db::Query q2(again.get());
    EXPECT_NO_THROW(q2.Open("select 1 from RDB$DATABASE"));
}

TEST_F(SetupFile, DefinitionParametersAndNames) {
    Write("3050");
    // The port may be a JSON number or a JSON string; both have to end as the text "3050".
    TConnectionSettings numeric = TConnectionFactory::Corvexa()->Settings();
    Write("\"3050\"");
    TConnectionSettings text = TConnectionFactory::Corvexa()->Settings();
    EXPECT_EQ(numeric.Port, "3050");
    EXPECT_EQ(text.Port, numeric.Port);
    EXPECT_EQ(text.Database, FixtureFile());
    EXPECT_EQ(text.Charset, "");

    // Built from given values, without the setup file. A named server brings in "Protocol=TCPIP",
    // and the empty charset becomes "utf8". The comparison covers the order of the parameters too.
    auto params = TConnectionCorvexa::BuildDefinitionParams({"srv", "3050", "/db/x.fdb", ""}, "SYSDBA", "pw");
    EXPECT_EQ(params, (std::vector<std::string>{"DriverID=FB", "Server=srv", "Port=3050", "Database=/db/x.fdb",
                                                "User_Name=SYSDBA", "Password=pw", "Pooled=True",
                                                "POOL_MaximumItems=1000", "POOL_CleanupTimeout=60000",
                                                "POOL_ExpireTimeout=60000", "Protocol=TCPIP", "CharacterSet=utf8"}));
    // A name of blanks alone counts as no name and gives the default; blanks around a real name
    // are part of it.
    EXPECT_EQ(TConnectionFactory::Corvexa("   ")->ConnectionDefName(), "CONTROLE_CORVEXA_POOLED");
    EXPECT_EQ(TConnectionFactory::Corvexa(" Outro ")->ConnectionDefName(), " Outro ");   // blanks kept
    EXPECT_TRUE(db::ConnectionManager::Instance().AutoReconnect());
    EXPECT_TRUE(TConnectionFactory::New()->ConnectionDefName().empty());
}

TEST_F(SetupFile, DataSetFactoryOwnsWhatItIsAskedToOwn) {
    Write("3050");
    auto connection = TConnectionFactory::Corvexa()->NewConnection();
    try {
        TDataSetFactory::GetInstance(nullptr);
        FAIL();
    } catch (const EDataSetFactoryError& e) {
        EXPECT_STREQ(e.what(), "Connection is not defined");
    }
    // The weak pointers show when a query is destroyed: each query's scroll handler holds a shared
    // pointer, and once the block ends that handler is its only holder. callerOwned is declared
    // outside the block so that it outlives the factory.
    std::weak_ptr<int> ownedAlive, callerAlive;
    std::unique_ptr<db::Query> callerOwned;
    {
        auto factory = TDataSetFactory::GetInstance(connection.get());
        auto sentinel = std::make_shared<int>(1);
        ownedAlive = sentinel;
        // Only a reference comes back: the factory keeps this query, so the reference must not be
        // used after the factory is gone.
        db::Query& owned = factory->OpenOwnedSQL("select count(*) from DOC_ASSUNTO");
        owned.SetAfterScroll([sentinel](db::DataSet&) {});
        EXPECT_EQ(owned.Fields(0).AsLargeInt(), 5);
        callerOwned = factory->OpenSQL("select ID_ASS from DOC_ASSUNTO");
        auto other = std::make_shared<int>(2);
        callerAlive = other;
        callerOwned->SetAfterScroll([other](db::DataSet&) {});
        // Sets the column to its own value, so the fixture's data stays as it was. The statement
        // after it shows that a failing one answers false and does not throw.
        EXPECT_TRUE(factory->ExecSQL("update DOC_CARGO set DESCRICAO_CGO = DESCRICAO_CGO"));
        EXPECT_FALSE(factory->ExecSQL("update NO_SUCH_TABLE set X = 1"));
        // The insert is only prepared here and never executed, so it adds no row.
        auto dml = factory->NewDMLQuery("insert into DOC_LOG (ID_LOG) values (:id)");
        EXPECT_EQ(dml->ArraySize(), 0u);
        EXPECT_TRUE(dml->CachedUpdates());
    }
    EXPECT_TRUE(ownedAlive.expired());    // went with the factory
    EXPECT_FALSE(callerAlive.expired());  // the caller's to free
    // The caller's query can still be read after its factory has been destroyed.
    EXPECT_EQ(callerOwned->RecordCount(), 5u);
}

}  // namespace
