// Array DML in EXECUTE BLOCK groups: the statement's "?" become block
// parameters (literals and comments left alone), types that a block cannot
// declare fall back to one execute per row, and every row lands once.
#include <gtest/gtest.h>

#include <ibase.h>

#include "DbTestSupport.h"
#include "platform/db/ArrayDml.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

using namespace db;

TEST(ArrayDmlBlocks, StatementParametersBecomeBlockParameters) {
    const BlockParameter integer{SQL_LONG, 0, 0, 0};
    const BlockParameter text{SQL_VARYING, 0, 4, 12};
    auto plan = PlanBlocks("insert into t (a, b, c) values (?, '?''?', ? /* ? */) -- ?\n", {integer, text}, 3);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->rowsPerBlock, 3u);
    EXPECT_EQ(BlockSql(*plan, 2),
              "execute block (p0_0 integer = ?, p0_1 varchar(12) character set UTF8 = ?, "
              "p1_0 integer = ?, p1_1 varchar(12) character set UTF8 = ?)\n"
              "returns (affected_rows bigint)\nas\nbegin\n  affected_rows = 0;\n"
              "  insert into t (a, b, c) values (:p0_0, '?''?', :p0_1  ) \n;\n  affected_rows = affected_rows + row_count;\n"
              "  insert into t (a, b, c) values (:p1_0, '?''?', :p1_1  ) \n;\n  affected_rows = affected_rows + row_count;\n"
              "  suspend;\nend");

    const BlockParameter blob{SQL_BLOB, 0, 0, 0};
    const BlockParameter unknownCharSet{SQL_VARYING, 0, 250, 3};
    struct Case {
        const char* sql;
        std::vector<BlockParameter> parameters;
    } noPlan[] = {
        {"insert into t (b) values (?)", {blob}},                 // blobs: one execute per row
        {"insert into t (b) values (?)", {unknownCharSet}},
        {"insert into t (a, b) values (?, ?)", {integer}},        // the count must match
        {"insert into t (b) values ('unclosed ?)", {text}},
    };
    for (const Case& c : noPlan) EXPECT_FALSE(PlanBlocks(c.sql, c.parameters, 10)) << c.sql;
    EXPECT_EQ(Utf8Length("ação"), 4u);
}

TEST(ArrayDmlBlocks, ManyRowsOfMixedValuesLandOnceEach) {
    Connection connection;
    connection.SetParams(dbtest::NewScratchDatabase("blocks"));
    Query insert(&connection);
    // A long text, nulls, numbers given as texts, and more rows than one group holds.
    insert.SQL().SetText("insert into DOC_ORIGEM_CONTATO (ID_ORC, DESCRICAO_ORC) values (:id, :descricao)");
    const std::size_t rows = 1234;
    insert.SetArraySize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        insert.ParamByName("id").SetValue(i, i % 2 ? Value{static_cast<std::int32_t>(i + 1)} : Value{std::to_string(i + 1)});
        insert.ParamByName("descricao").SetValue(i, i % 7 == 0 ? Value{} : Value{"Origem ção " + std::string(i % 90, 'x')});
    }
    EXPECT_EQ(insert.Execute(rows), static_cast<std::int64_t>(rows));
    Query check(&connection);
    check.Open("select count(*), count(DESCRICAO_ORC), sum(ID_ORC), max(char_length(DESCRICAO_ORC)) from DOC_ORIGEM_CONTATO");
    EXPECT_EQ(check.Fields(0).AsLargeInt(), 1234);
    EXPECT_EQ(check.Fields(1).AsLargeInt(), 1234 - 177);          // every 7th is null
    EXPECT_EQ(check.Fields(2).AsLargeInt(), 1234 * 1235 / 2);
    EXPECT_EQ(check.Fields(3).AsLargeInt(), 11 + 89);
}
