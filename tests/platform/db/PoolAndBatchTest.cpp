// Pooled connections, automatic reconnection and array DML, against the
// embedded engine (and the test server when one is configured).
#include <gtest/gtest.h>

#include <thread>

#include "DbTestSupport.h"
#include "DemoDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionManager.h"
#include "platform/db/Query.h"

using namespace db;

namespace {

std::int64_t CountRows(Connection& connection, const std::string& table) {
    Query q(&connection);
    q.Open("select count(*) from " + table);
    return q.Fields(0).AsLargeInt();
}

// Ends every other attachment of the database, as a server restart does.
void KillOtherAttachments(const std::vector<std::string>& params) {
    Connection admin;
    admin.SetParams(params);
    admin.ExecSQL("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> current_connection and MON$SYSTEM_FLAG = 0");
}

void PoolReusesConnections(const std::vector<std::string>& params) {
    std::string name = dbtest::RegisterPooled(params, "REUSE");
    for (int i = 0; i < 1000; ++i) {
        Connection connection(name);
        Query q(&connection);
        q.Open("select 1 from RDB$DATABASE");
        ASSERT_EQ(q.Fields(0).AsInteger(), 1);
    }
    auto stats = ConnectionManager::Instance().Statistics(name);
    EXPECT_EQ(stats.opened, 1u);
    EXPECT_EQ(stats.inUse, 0u);
    EXPECT_EQ(stats.idle, 1u);

    // Requests on several threads each hold their own attachment.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                try {
                    Connection connection(name);
                    Query q(&connection);
                    q.Open("select count(*) from DOC_ASSUNTO");
                } catch (...) {
                    ++failures;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    stats = ConnectionManager::Instance().Statistics(name);
    EXPECT_LE(stats.opened, 5u);
    EXPECT_EQ(stats.inUse, 0u);
}

void LostAttachmentIsReplaced(const std::vector<std::string>& params) {
    ConnectionManager::Instance().SetAutoReconnect(true);
    std::string name = dbtest::RegisterPooled(params, "RECONNECT");
    {
        Connection connection(name);
        Query q(&connection);
        q.Open("select count(*) from DOC_ASSUNTO");
    }
    KillOtherAttachments(params);
    {
        // The pooled attachment is dead; the request still succeeds.
        Connection connection(name);
        Query q(&connection);
        q.Open("select count(*) from DOC_ASSUNTO");
        EXPECT_EQ(q.RecordCount(), 1u);
    }
    EXPECT_EQ(ConnectionManager::Instance().Statistics(name).opened, 2u);

    // Without auto-reconnect the loss reaches the caller, and the next request recovers.
    ConnectionManager::Instance().SetAutoReconnect(false);
    {
        Connection connection(name);
        connection.Open();   // lost while in use: no check before reuse can see it
        KillOtherAttachments(params);
        Query q(&connection);
        try {
            q.Open("select count(*) from DOC_ASSUNTO");
            ADD_FAILURE() << "a dead attachment answered";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.IsConnectionLost()) << e.what();
        }
    }
    {
        Connection connection(name);
        Query q(&connection);
        EXPECT_NO_THROW(q.Open("select count(*) from DOC_ASSUNTO"));
    }
    ConnectionManager::Instance().SetAutoReconnect(true);
}

// Attachments that died while idle (a server restart, an administrator) are
// not handed out: the one taken is asked first and, gone, is closed with the
// others. No retry is allowed here, so only that check can save the request.
void IdleAttachmentsAreCheckedBeforeReuse(const std::vector<std::string>& params) {
    ConnectionManager& manager = ConnectionManager::Instance();
    manager.SetAutoReconnect(false);
    std::string name = dbtest::RegisterPooled(params, "CHECKED");
    {
        Connection first(name), second(name);
        first.Open();
        second.Open();
    }
    ASSERT_EQ(manager.Statistics(name).idle, 2u);
    KillOtherAttachments(params);
    // Long enough idle to be asked before reuse.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    {
        Connection connection(name);
        Query q(&connection);
        EXPECT_NO_THROW(q.Open("select count(*) from DOC_ASSUNTO"));
    }
    auto stats = manager.Statistics(name);
    EXPECT_EQ(stats.lostAttachments, 1u);
    EXPECT_EQ(stats.closed, 2u) << "the dead idle attachments are closed";
    EXPECT_EQ(stats.opened, 3u);
    EXPECT_EQ(stats.idle, 1u);
    EXPECT_EQ(stats.database, DatabaseState::Reachable);
    manager.SetAutoReconnect(true);
}

void ArrayDmlIsOneAllOrNothingBatch(const std::vector<std::string>& params) {
    Connection connection;
    connection.SetParams(params);
    connection.ExecSQL("insert into DOC_PESSOA (ID_PES, NOME_PES) values (1, 'Maria')");
    connection.ExecSQL("insert into AUT_USUARIO (ID_USR, ID_PES_USR, TIPO_USR) values (1, 1, 1)");
    Query insert(&connection);
    insert.SQL().SetText(
        "insert into aut_notificacoes (id_usr_ntu, descricao_ntu, statusprocessamento_ntu, statusnotificacao_ntu, tipo_ntu) "
        "values (:id_usr_ntu, :descricao_ntu, 0, 0, 0)");
    const std::size_t rows = 10000;
    insert.SetArraySize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        insert.ParamByName("id_usr_ntu").SetValue(i, Value{std::int32_t{1}});
        insert.ParamByName("descricao_ntu").SetValue(i, Value{"<b>Aviso</b> número " + std::to_string(i)});
    }
    EXPECT_EQ(insert.Execute(rows), 10000);
    EXPECT_EQ(CountRows(connection, "AUT_NOTIFICACOES"), 10000);

    // A bad row in the middle: nothing of the batch stays.
    insert.ParamByName("descricao_ntu").SetValue(5000, Value{});
    EXPECT_THROW(insert.Execute(rows), EDatabaseError);
    EXPECT_EQ(CountRows(connection, "AUT_NOTIFICACOES"), 10000);
    EXPECT_THROW(insert.Execute(2, rows - 1), EDataSetError);   // outside the array
}

TEST(Pool, ReusesConnectionsEmbedded) { PoolReusesConnections(dbtest::FixtureParams()); }

TEST(Pool, LostAttachmentIsReplacedEmbedded) { LostAttachmentIsReplaced(dbtest::FixtureParams()); }

TEST(Pool, IdleAttachmentsAreCheckedBeforeReuseEmbedded) { IdleAttachmentsAreCheckedBeforeReuse(dbtest::FixtureParams()); }

TEST(Pool, AFailedAttachIsTheDatabaseUnreachableUntilOneOpens) {
    ConnectionManager& manager = ConnectionManager::Instance();
    std::vector<std::string> params = dbtest::FixtureParams();
    for (std::string& line : params)
        if (line.rfind("Database=", 0) == 0) line = "Database=" + (dbtest::TempFolder() / "appears-later.fdb").string();
    std::string name = dbtest::RegisterPooled(params, "UNREACHABLE");
    EXPECT_EQ(manager.Statistics(name).database, DatabaseState::Unknown);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Connection connection(name);
        EXPECT_THROW(connection.Open(), EDatabaseError);
    }
    auto stats = manager.Statistics(name);
    EXPECT_EQ(stats.database, DatabaseState::Unreachable);
    EXPECT_EQ(stats.failedAttaches, 2u);
    EXPECT_EQ(stats.inUse, 0u);

    // The database appears: the next request opens it, nothing restarted.
    demo::CreateSchema(params);
    Connection connection(name);
    EXPECT_EQ(CountRows(connection, "RDB$DATABASE"), 1);
    EXPECT_EQ(manager.Statistics(name).database, DatabaseState::Reachable);
}

TEST(Pool, LimitIsEnforced) {
    std::string name = dbtest::RegisterPooled(dbtest::FixtureParams(), "LIMIT", 2);
    Connection a(name), b(name), c(name);
    a.Open();
    b.Open();
    EXPECT_THROW(c.Open(), EConnectionError);
    a.Close();
    EXPECT_NO_THROW(c.Open());
}

TEST(Pool, IdleConnectionsExpire) {
    std::string name = dbtest::RegisterPooled(dbtest::FixtureParams(), "EXPIRE", 10, 100, 50);
    {
        Connection connection(name);
        connection.Open();
    }
    EXPECT_EQ(ConnectionManager::Instance().Statistics(name).idle, 1u);
    for (int i = 0; i < 100 && ConnectionManager::Instance().Statistics(name).idle > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ConnectionManager::Instance().Statistics(name).idle, 0u);
}

TEST(ArrayDml, OneAllOrNothingBatchEmbedded) { ArrayDmlIsOneAllOrNothingBatch(dbtest::NewScratchDatabase("batch")); }

// The same against a Firebird server process over TCP/IP.
class ServerDatabase : public ::testing::Test {
protected:
    static std::vector<std::string> NewServerFixture(const std::string& name) {
        auto params = dbtest::ServerParams((dbtest::TempFolder() / (name + ".fdb")).string());
        demo::CreateFixtureDatabase(params);
        return params;
    }
};

TEST_F(ServerDatabase, PoolReusesConnections) {
    SKIP_WITHOUT_SERVER();
    PoolReusesConnections(NewServerFixture("server-reuse"));
}

TEST_F(ServerDatabase, LostAttachmentIsReplaced) {
    SKIP_WITHOUT_SERVER();
    LostAttachmentIsReplaced(NewServerFixture("server-reconnect"));
}

TEST_F(ServerDatabase, IdleAttachmentsAreCheckedBeforeReuse) {
    SKIP_WITHOUT_SERVER();
    IdleAttachmentsAreCheckedBeforeReuse(NewServerFixture("server-checked"));
}

TEST_F(ServerDatabase, ArrayDml) {
    SKIP_WITHOUT_SERVER();
    auto params = dbtest::ServerParams((dbtest::TempFolder() / "server-batch.fdb").string());
    demo::CreateSchema(params);
    ArrayDmlIsOneAllOrNothingBatch(params);
}

// A real server restart (needs the server's folder to restart it with
// scripts/firebird-server): while the server is down a request fails and the
// pool says the database is unreachable; once it is back the next request is
// answered on a fresh attachment, without restarting anything here.
TEST_F(ServerDatabase, ServerRestartIsSurvived) {
    SKIP_WITHOUT_SERVER();
    const char* folder = std::getenv("CORVEXA_FB_SERVER_DIR");
    if (!folder || !*folder) GTEST_SKIP() << "CORVEXA_FB_SERVER_DIR is not set";
    auto params = NewServerFixture("server-restart");
    ConnectionManager& manager = ConnectionManager::Instance();
    manager.SetAutoReconnect(true);
    std::string name = dbtest::RegisterPooled(params, "RESTART");
    auto countDocuments = [&] {
        Connection connection(name);
        Query q(&connection);
        q.Open("select count(*) from DOC_CORVEXA");
        return q.Fields(0).AsLargeInt();
    };
    EXPECT_EQ(countDocuments(), 8);
    std::string script = std::string(CORVEXA_SOURCE_DIR) + "/scripts/firebird-server";
    std::string port = std::getenv("CORVEXA_FB_SERVER_PORT");
    ASSERT_EQ(std::system((script + " stop '" + folder + "' > /dev/null").c_str()), 0);
    try {
        countDocuments();
        ADD_FAILURE() << "a stopped server answered";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.IsConnectionLost()) << e.what();
    }
    EXPECT_EQ(manager.Statistics(name).database, DatabaseState::Unreachable);
    EXPECT_EQ(manager.Statistics(name).idle, 0u) << "no attachment of the stopped server is kept";
    ASSERT_EQ(std::system((script + " start " + port + " '" + folder + "' > /dev/null").c_str()), 0);
    EXPECT_EQ(countDocuments(), 8);
    EXPECT_EQ(manager.Statistics(name).database, DatabaseState::Reachable);
}

}  // namespace
