// A statement that runs past its connection's deadline is cancelled by the
// database: the caller gets EStatementTimeout soon after the deadline, and the
// same pooled attachment then serves the next statement.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DbTestSupport.h"
#include "DemoDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionManager.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"

using namespace db;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The test procedure keeps the engine busy for the given seconds.
constexpr const char* kSlowSql = "select VOLTAS from TST_CONSULTA_LENTA(30)";

std::int64_t CurrentAttachmentId(Connection& connection) {
    Query q(&connection);
    q.Open("select current_connection from rdb$database");
    return q.Fields(0).AsLargeInt();
}

void SlowStatementIsCancelledAndTheAttachmentServesOn(const std::vector<std::string>& params) {
    const std::string name = dbtest::RegisterPooled(params, "LIMIT");
    std::int64_t attachmentId = 0;
    {
        Connection connection(name);
        attachmentId = CurrentAttachmentId(connection);
        const auto start = Clock::now();
        connection.SetStatementDeadline(start + 1500ms, 1500ms);
        Query slow(&connection);
        slow.SQL().SetText(kSlowSql);
        try {
            slow.Open();
            FAIL() << "the slow statement was not cancelled";
        } catch (const EStatementTimeout& e) {
            EXPECT_STREQ(e.ClassName(), "EStatementTimeout");
            EXPECT_NE(std::string(e.what()).find("time limit of 1.5 s"), std::string::npos) << e.what();
        }
        const auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, 1500ms);
        EXPECT_LT(elapsed, 2500ms) << "the cancel came late";
        EXPECT_FALSE(slow.Active());

        // Later statements of the same connection fail at once: the deadline is gone.
        const auto again = Clock::now();
        EXPECT_THROW(CurrentAttachmentId(connection), EStatementTimeout);
        EXPECT_LT(Clock::now() - again, 200ms);
    }
    // The attachment went back to the pool and serves the next user, who has a limit of its own.
    Connection next(name);
    next.SetStatementDeadline(Clock::now() + 10s, 10s);
    EXPECT_EQ(CurrentAttachmentId(next), attachmentId);
    Query q(&next);
    q.Open("select count(*) from DOC_CORVEXA");
    EXPECT_EQ(q.Fields(0).AsLargeInt(), 8);
    EXPECT_EQ(ConnectionManager::Instance().Statistics(name).opened, 1u);
}

}  // namespace

TEST(StatementTimeLimit, SlowStatementIsCancelledAndTheAttachmentServesOn) {
    SlowStatementIsCancelledAndTheAttachmentServesOn(dbtest::FixtureParams());
}

TEST(StatementTimeLimit, StatementsWithinTheLimitAreLeftAlone) {
    const std::string name = dbtest::RegisterPooled(dbtest::FixtureParams(), "WITHIN");
    std::int64_t attachmentId = 0;
    {
        Connection connection(name);
        connection.SetStatementDeadline(Clock::now() + 400ms, 400ms);
        attachmentId = CurrentAttachmentId(connection);
        Query q(&connection);
        q.SQL().SetText("select VOLTAS from TST_CONSULTA_LENTA(0)");
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1u);
    }
    // The deadline passes while the attachment waits in the pool: nothing is
    // cancelled there, and a connection without a limit runs any statement.
    std::this_thread::sleep_for(600ms);
    Connection next(name);
    EXPECT_EQ(CurrentAttachmentId(next), attachmentId);
    Query q(&next);
    q.SQL().SetText("select VOLTAS from TST_CONSULTA_LENTA(1)");
    q.Open();
    EXPECT_GT(q.Fields(0).AsLargeInt(), 0);
}

TEST(StatementTimeLimit, ExecuteIsCancelledToo) {
    Connection connection(dbtest::RegisterPooled(dbtest::FixtureParams(), "EXEC"));
    const auto start = Clock::now();
    connection.SetStatementDeadline(start + 1s, 1s);
    EXPECT_THROW(connection.ExecSQL("execute block as declare n bigint; begin "
                                    "select VOLTAS from TST_CONSULTA_LENTA(30) into :n; end"),
                 EStatementTimeout);
    EXPECT_LT(Clock::now() - start, 2s);
    connection.ClearStatementDeadline();
    EXPECT_GT(CurrentAttachmentId(connection), 0);
}

TEST(ServerStatementTimeLimit, SlowStatementIsCancelledAndTheAttachmentServesOn) {
    SKIP_WITHOUT_SERVER();
    auto params = dbtest::ServerParams((dbtest::TempFolder() / "server-limit.fdb").string());
    demo::CreateFixtureDatabase(params);
    SlowStatementIsCancelledAndTheAttachmentServesOn(params);
}
