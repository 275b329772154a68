// SQL-text helpers and batch execution of the dataset utilities.
#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "framework/Utils.DataSetUtils.h"
#include "platform/db/Connection.h"

namespace {

// The joining word depends on whether the outer statement already has a "where": text inside a
// parenthesised sub-select does not count, whatever the case of the keyword or the blanks and line
// breaks after the bracket.
TEST(DataSetUtils, WhereAndLooksAtTheOuterStatementOnly) {
    struct Case { const char* sql; const char* word; } cases[] = {
        {"select * from t", " where "},
        {"select * from t where a = 1", " and "},
        {"select * from t WHERE a = 1", " and "},
        {"select (select x from u where u.id = t.id) from t", " where "},
        {"select * from t where exists(select 1 from u where u.a = t.a)", " and "},
        {"select * from t join ( select x from u where y = 1) v on 1 = 1", " where "},
        {"select * from t join (\r\nselect x from u where y = 1) v on 1 = 1", " where "},
        {"select nowhere_col from t", " and "},   // a plain substring test
    };
    for (const auto& c : cases) EXPECT_EQ(TDataSetUtils::WhereAnd(c.sql), c.word) << c.sql;
    // The nested "(c)" goes with the select around it, and the blanks on both sides stay, hence
    // two spaces. "(e)" survives because it does not begin with a select.
    EXPECT_EQ(TDataSetUtils::RemoverSubSelect("a (select b from (c)) d (e)"), "a  d (e)");
}

TEST(DataSetUtils, ArrayDmlBatches) {
    db::Connection connection;
    connection.SetParams(dbtest::NewScratchDatabase("utils"));
    connection.ExecSQL("insert into DOC_CARGO values (1, 'Analista')");
    db::Query insert(&connection);
    insert.SQL().SetText("insert into DOC_CARGO (ID_CGO, DESCRICAO_CGO) values (:id, :nome)");
    insert.SetArraySize(0);
    EXPECT_TRUE(TDataSetUtils::ExecutarArrayDML(insert, std::string("nada")));   // no rows: nothing runs
    // IncArraySize returns the index of the first row it adds, so growing from 0 by one yields 0,
    // 1, 2. Values are then bound at that index, giving the keys 10, 11 and 12, clear of the 1
    // inserted above.
    for (std::size_t expected = 0; expected < 3; ++expected) {
        std::size_t row = TDataSetUtils::IncArraySize(insert, 1);
        EXPECT_EQ(row, expected);
        insert.ParamByName("id").SetValue(row, db::Value{static_cast<std::int32_t>(row + 10)});
        insert.ParamByName("nome").SetValue(row, db::Value{std::string("Cargo")});
    }
    EXPECT_TRUE(TDataSetUtils::ExecutarArrayDML(insert, std::string("Erro ao gravar")));
    // Running the same rows again breaks the key: the help text comes first.
    try {
        // The text overload keeps its rows after a successful run, which is why the same three
        // keys are sent again here.
        TDataSetUtils::ExecutarArrayDML(insert, std::string("Erro ao gravar as notificações"));
        FAIL();
    } catch (const EDataSetUtilsError& e) {
        std::string message = e.what();
        // rfind with position 0 is a starts-with test; the rest of the database's message is left
        // open.
        EXPECT_EQ(message.rfind("Erro ao gravar as notificações\r\nviolation of PRIMARY", 0), 0u) << message;
    }
    // A failed batch keeps its rows too, so the next call fails in the same way.
    EXPECT_EQ(insert.ArraySize(), 3u);
    try {
        TDataSetUtils::ExecutarArrayDML(insert, std::string());
        FAIL();
    } catch (const EDataSetUtilsError& e) {
        // With an empty help text the line break still leads the message.
        EXPECT_EQ(std::string(e.what()).rfind("\r\n", 0), 0u);
    }
    // Flush every N rows: below the threshold nothing runs.
    insert.SetArraySize(1);
    // Key 20 is new to the table. The size_t argument selects the threshold overload: one row
    // against a threshold of 2 returns true and leaves the row waiting.
    insert.ParamByName("id").SetValue(0, db::Value{std::int32_t{20}});
    EXPECT_TRUE(TDataSetUtils::ExecutarArrayDML(insert, std::size_t{2}));
    EXPECT_EQ(insert.ArraySize(), 1u);
    TDataSetUtils::IncArraySize(insert, 1);
    insert.ParamByName("id").SetValue(1, db::Value{std::int32_t{21}});
    EXPECT_TRUE(TDataSetUtils::ExecutarArrayDML(insert, std::size_t{2}));
    // Reaching the threshold runs the batch and empties the array, unlike the text overload.
    EXPECT_EQ(insert.ArraySize(), 0u);
    db::Query count(&connection);
    count.Open("select count(*) from DOC_CARGO");
    // The total also shows that the two failing batches added no rows.
    EXPECT_EQ(count.Fields(0).AsLargeInt(), 6);   // 1 + 3 + 2
}

TEST(DataSetUtils, InMemoryHelpers) {
    db::MemTable t;
    t.AddFieldDef({"ID", db::FieldType::Integer});
    t.AddFieldDef({"ORDEM", db::FieldType::Integer});
    t.AddFieldDef({"NOME", db::FieldType::String, 20});
    t.AddFieldDef({"SEL", db::FieldType::Boolean});
    t.CreateDataSet();
    const char* names[] = {"Ana", "Bruno", "Carla"};
    for (int i = 0; i < 3; ++i) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(i + 1);
        t.FieldByName("ORDEM").SetAsInteger(i + 1);
        t.FieldByName("NOME").SetAsString(names[i]);
        // Ana and Carla are marked, Bruno is not; DeleteSelected below relies on this.
        t.FieldByName("SEL").SetAsBoolean(i != 1);
    }
    // Position follows ORDEM from here on, so changing its values is what moves a record.
    t.SetIndexFieldNames("ORDEM");
    t.Locate("ID", db::Value{std::int32_t{3}});
    // Carla goes up one place, from 3 to 2, and remains the current record.
    TDataSetUtils::MoveRecordTo(t, "ID", "ORDEM", -1);
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(t.RecNo(), 2);
    // The search text is upper-cased to match upper(NOME), so "ar" finds only "Carla".
    TDataSetUtils::FiltrarDataSet("ar", {"NOME"}, t);
    EXPECT_EQ(t.RecordCount(), 1u);
    EXPECT_EQ(t.FilterText(), " (upper(NOME) like '%AR%')");
    // A blank search text lifts the filter, bringing all three records back before the deletion.
    TDataSetUtils::FiltrarDataSet(" ", {"NOME"}, t);
    EXPECT_EQ(t.RecordCount(), 3u);
    TDataSetUtils::DeleteSelected(t.FieldByName("SEL"));
    EXPECT_EQ(t.RecordCount(), 1u);
    EXPECT_EQ(t.FieldByName("NOME").AsString(), "Bruno");

    // Null and the empty string read alike. The decimal is an unscaled number with its scale:
    // 123456789 with 2 places is 1234567.89, shown with grouping, while the large integer gets
    // none.
    struct Case { db::FieldType type; db::Value value; const char* text; } cases[] = {
        {db::FieldType::Integer, db::Value{}, "Em branco"},
        {db::FieldType::String, db::Value{std::string()}, "Em branco"},
        {db::FieldType::LargeInt, db::Value{std::int64_t{1234567}}, "1234567"},
        {db::FieldType::Decimal, db::Value{db::Decimal{123456789, 2}}, "1.234.567,89"},
        {db::FieldType::Float, db::Value{-0.5}, "-0,50"},
        {db::FieldType::Boolean, db::Value{true}, "S"},
        {db::FieldType::Date, db::Value{db::Date{2024, 3, 5}}, "05/03/2024"},
        {db::FieldType::DateTime, db::Value{db::DateTime{{2024, 3, 5}, {7, 8, 9, 0}}}, "05/03/2024 07:08:09"},
        {db::FieldType::Time, db::Value{db::Time{7, 8, 9, 0}}, "07:08:09"},
        {db::FieldType::Blob, db::Value{db::Blob{"x"}}, "Binário"},
        {db::FieldType::String, db::Value{std::string("texto")}, "texto"},
    };
    for (const auto& c : cases) EXPECT_EQ(TDataSetUtils::FormatLogValue(c.type, c.value), c.text) << c.text;
}

}  // namespace

TEST(DataSetUtils, KeyFieldsComeFromThePrimaryKey) {
    db::Connection connection;
    connection.SetParams(dbtest::FixtureParams());
    db::Query processes(&connection);
    // The key is deliberately not the first column, so taking the first field would fail.
    processes.SQL().SetText("select CVX.NUMERO_CVX, CVX.ID_CVX, CVX.ANO_CVX from DOC_CORVEXA CVX where CVX.ID_CVX < 3");
    processes.Open();
    EXPECT_EQ(TDataSetUtils::GetKeyField(processes), "ID_CVX");
    // A primary key is never null, so the added condition selects no rows. It starts with "and"
    // because the statement already has a "where", and it names the table, not the alias CVX.
    EXPECT_EQ(TDataSetUtils::GetEmptySQL(processes), " and  DOC_CORVEXA.ID_CVX is null");

    db::Query computed(&connection);
    computed.SQL().SetText("select count(*) as TOTAL from DOC_CORVEXA");
    computed.Open();
    EXPECT_EQ(TDataSetUtils::GetKeyField(computed), "");
    // Without a key column the condition falls back to one that is always false.
    EXPECT_EQ(TDataSetUtils::GetEmptySQL(computed), " where  1 <> 1");

    db::MemTable table;
    table.AddFieldDef({"ID", db::FieldType::Integer});
    table.CreateDataSet();
    // A column called ID is not enough: an in-memory table yields no key.
    EXPECT_EQ(TDataSetUtils::GetKeyField(table), "");
    // Nothing is pending: changes are written as they are made.
    EXPECT_NO_THROW(TDataSetUtils::ProcessException(processes));
    EXPECT_NO_THROW(TDataSetUtils::CommitDetailDataSets(processes));
}
