// Queries against the fixture database through the embedded engine: typed
// fields, macros and parameters, row windows, calculated fields,
// master-detail, defined fields, in-memory tables and JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "DbTestSupport.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionManager.h"
#include "platform/db/Json.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"

using namespace db;

namespace {

// Gives each test its own Connection to one pool shared by the whole suite. GoogleTest calls
// SetUpTestSuite before it builds the first fixture object, so definition_ already holds the
// pool's name when connection_ is initialised from it. A test that leaves attachments in use would
// therefore show up in the pool's counts for the tests after it.
class FixtureQuery : public ::testing::Test {
protected:
    static void SetUpTestSuite() { definition_ = dbtest::RegisterPooled(dbtest::FixtureParams(), "FIXTURE"); }
    Connection connection_{definition_};
    static inline std::string definition_;
};

// Reads back the names that the scan of the statement text finds, without a connection. A name
// used twice gives one parameter, in the place of its first use and in the letter case of the
// text: ":a ... :B ... :a" gives a and B. In the fourth case "!=" is an operator and starts no
// macro, and "$", "_" and digits belong to a name. In the fifth the doubled quote keeps the
// literal open, so ":not" is still text.
TEST(QueryText, MacrosAndParametersOutsideLiteralsAndComments) {
    struct Case {
        const char* sql;
        std::vector<std::string> macros;
        std::vector<std::string> params;
    } cases[] = {
        {"select * from t !filters !SORT", {"filters", "SORT"}, {}},
        {"select ':no', '!no' from t where a = :a and b = :B and c = :a", {}, {"a", "B"}},
        {"select 1 from t -- :comment !macro\nwhere x = :x /* :also !not */", {}, {"x"}},
        {"select \"col:x\" from t where a != 1 and b = :id$x_0", {}, {"id$x_0"}},
        {"select 'it''s :not' from t where y = :y", {}, {"y"}},
    };
    for (const Case& c : cases) {
        Query q;
        q.SQL().SetText(c.sql);
        std::vector<std::string> macros, params;
        // Both lists are copied out in index order, so the comparison checks the order of the
        // names as well as the names.
        for (std::size_t i = 0; i < q.MacroCount(); ++i) macros.push_back(q.Macros(i).Name());
        for (std::size_t i = 0; i < q.ParamCount(); ++i) params.push_back(q.Params(i).Name());
        EXPECT_EQ(macros, c.macros) << c.sql;
        EXPECT_EQ(params, c.params) << c.sql;
    }
}

// Parameters can come from a macro's value as well as from the text, so each change of a macro
// rebuilds the parameter list. A parameter that is still there by name must keep its value, or
// setting a filter after a parameter would silently lose it.
TEST(QueryText, MacroValuesBringParametersAndKeepValues) {
    Query q;
    q.SQL().Add("select * from DOC_CORVEXA cvx");
    q.SQL().Add("!filters");
    // A macro without a value brings no parameters, so the list is empty until the filter text is
    // set.
    EXPECT_EQ(q.ParamCount(), 0u);
    q.MacroByName("FILTERS").SetValue("where cvx.ID_ASS_CVX = :ass");
    q.ParamByName("ASS").SetAsInteger(2);
    q.MacroByName("filters").SetValue("where cvx.ID_ASS_CVX = :ass and cvx.ID_CVX > :low");
    EXPECT_EQ(std::get<std::int32_t>(q.ParamByName("ass").GetValue()), 2);   // kept across the change
    // A parameter that the new text brings in starts as null.
    EXPECT_TRUE(q.ParamByName("low").IsNull());
    // The lines are joined by a line feed, and the parameters keep their ":name" form, since only
    // macros are replaced here.
    EXPECT_EQ(q.ExpandedSQL(), "select * from DOC_CORVEXA cvx\nwhere cvx.ID_ASS_CVX = :ass and cvx.ID_CVX > :low");
    EXPECT_THROW(q.MacroByName("sort"), EDataSetError);
    EXPECT_THROW(q.ParamByName("nope"), EDataSetError);
}

// Thousands of parameters: found by name in any case, in the order of the
// text, keeping their values when the text around them changes.
TEST(QueryText, ManyParametersKeepTheirValuesAndOrder) {
    Query q;
    q.SQL().Add("select * from DOC_ASSUNTO ass where ass.ID_ASS in (");
    std::vector<std::string> pieces;
    for (int i = 0; i < 3000; ++i) pieces.push_back((i ? ", :p" : ":p") + std::to_string(i));
    pieces.push_back(")");
    q.SQL().Add(pieces);
    // One line for the select, 3000 for the parameters and one for the closing bracket.
    ASSERT_EQ(q.SQL().Count(), 3002u);
    ASSERT_EQ(q.ParamCount(), 3000u);
    for (int i = 0; i < 3000; ++i) q.ParamByName("P" + std::to_string(i)).SetAsInteger(i);
    // The new first line puts one parameter before all the others. Each index moves up by one, so
    // index 2999 now holds p2998, while the values must stay with their names and not with their
    // indexes.
    q.SQL().SetLine(0, "select * from DOC_ASSUNTO ass where :first = 1 and ass.ID_ASS in (");
    ASSERT_EQ(q.ParamCount(), 3001u);
    EXPECT_EQ(q.Params(0).Name(), "first");
    EXPECT_EQ(q.Params(2999).Name(), "p2998");
    EXPECT_EQ(std::get<std::int32_t>(q.ParamByName("p2999").GetValue()), 2999);
    EXPECT_TRUE(q.ParamByName("FIRST").IsNull());
    // FindParam answers an unknown name with a null pointer, where ParamByName throws.
    EXPECT_EQ(q.FindParam("p3000"), nullptr);
}

// Checks for one joined row what each column type of the engine becomes as a field: its type, size
// and required flag first, then the values through the typed getters.
TEST_F(FixtureQuery, TypedFieldsWithMetadata) {
    Query q(&connection_);
    q.Open("select cvx.ID_CVX, cvx.NUMERO_CVX, cvx.SIGILOSO_CVX, cvx.TITULO_CVX, cvx.DTA_INC_CVX, cvx.DATA_CVX, "
           "cvx.AVALIACAO_CVX, cast(12.5 as numeric(18,2)) as VALOR, ftr.TEXTO_FTR, cvx.ID_MOT_CVX, "
           "cast('10:20:30.4560' as time) as HORA, 1.5e0 as REAL_VALUE "
           "from DOC_CORVEXA cvx join DOC_CORVEXA_TRAMITE ftr on ftr.ID_CVX_FTR = cvx.ID_CVX where ftr.ID_FTR = 33");
    ASSERT_EQ(q.RecordCount(), 1u);
    // Size is above zero only for the two String columns, and the memo reports 0. The three
    // computed columns are required because they are made from literals that cannot be null.
    struct Expect { const char* name; FieldType type; int size; bool required; } expected[] = {
        {"ID_CVX", FieldType::LargeInt, 0, true},     {"NUMERO_CVX", FieldType::Integer, 0, false},
        {"SIGILOSO_CVX", FieldType::String, 1, true}, {"TITULO_CVX", FieldType::String, 512, false},
        {"DTA_INC_CVX", FieldType::DateTime, 0, false}, {"DATA_CVX", FieldType::Date, 0, false},
        {"AVALIACAO_CVX", FieldType::SmallInt, 0, false}, {"VALOR", FieldType::Decimal, 0, true},
        {"TEXTO_FTR", FieldType::Memo, 0, false},      {"ID_MOT_CVX", FieldType::Integer, 0, false},
        {"HORA", FieldType::Time, 0, true},            {"REAL_VALUE", FieldType::Float, 0, true},
    };
    // The loop below looks fields up by name and would not notice an extra one, so the count is
    // compared first.
    ASSERT_EQ(q.FieldCount(), std::size(expected));
    for (const auto& e : expected) {
        Field& f = q.FieldByName(e.name);
        EXPECT_EQ(f.DataType(), e.type) << e.name;
        EXPECT_EQ(f.Size(), e.size) << e.name;
        EXPECT_EQ(f.Required(), e.required) << e.name;
    }
    // Names are found in any letter case, and Origin gives table and column joined by a dot, with
    // the real table name and not the alias cvx.
    EXPECT_EQ(q.FieldByName("id_cvx").Origin(), "DOC_CORVEXA.ID_CVX");
    EXPECT_EQ(q.FieldByName("ID_CVX").AsLargeInt(), 3);
    EXPECT_EQ(q.FieldByName("SIGILOSO_CVX").AsString(), "S");
    EXPECT_EQ(q.FieldByName("TITULO_CVX").AsString(), "Poste apagado na praça");
    EXPECT_EQ(q.FieldByName("DTA_INC_CVX").AsDateTime(), (DateTime{{2024, 2, 20}, {14, 45, 0, 0}}));
    EXPECT_EQ(q.FieldByName("DATA_CVX").AsDate(), (Date{2024, 2, 20}));
    // A Decimal is a whole number and a count of decimal places: 12.5 cast to two places arrives
    // as 1250 with scale 2, which is 12.50.
    EXPECT_EQ(q.FieldByName("VALOR").AsDecimal(), (Decimal{1250, 2}));
    EXPECT_EQ(q.FieldByName("VALOR").AsString(), "12.50");
    EXPECT_EQ(q.FieldByName("TEXTO_FTR").AsString(), "Assinar o contrato de manutenção");
    EXPECT_TRUE(q.FieldByName("ID_MOT_CVX").IsNull());
    // A null reads as 0 through AsInteger, so only IsNull tells it from a stored zero.
    EXPECT_EQ(q.FieldByName("ID_MOT_CVX").AsInteger(), 0);
    // The last part of a Time counts ten-thousandths of a second, so ".4560" is 4560.
    EXPECT_EQ(q.FieldByName("HORA").AsTime(), (Time{10, 20, 30, 4560}));
    EXPECT_DOUBLE_EQ(q.FieldByName("REAL_VALUE").AsFloat(), 1.5);
    EXPECT_EQ(q.FieldByName("VALOR").GetAlignment(), Alignment::Right);
    EXPECT_EQ(q.FieldByName("TITULO_CVX").GetAlignment(), Alignment::Left);
    EXPECT_THROW(q.FieldByName("NOPE"), EDataSetError);
    EXPECT_THROW(q.FieldByName("TITULO_CVX").AsInteger(), EConversionError);
}

// Sends each value to the engine as a parameter and reads it back through a cast, so both
// directions of the conversion are covered for each type. The blob is built with an explicit
// length because its first byte is zero, where a plain C string would end. Decimal{-1999, 2}
// stands for -19.99, and the last case sends a null.
TEST_F(FixtureQuery, TypedParametersRoundTrip) {
    struct Case { const char* cast; Value value; } cases[] = {
        {"integer", Value{std::int32_t{-7}}},
        {"bigint", Value{std::int64_t{9000000000LL}}},
        {"numeric(18,2)", Value{Decimal{-1999, 2}}},
        {"double precision", Value{0.25}},
        {"date", Value{Date{2024, 2, 29}}},
        {"time", Value{Time{23, 59, 58, 1230}}},
        {"timestamp", Value{DateTime{{1999, 12, 31}, {8, 0, 1, 0}}}},
        {"varchar(20)", Value{std::string("ação ünïcode")}},
        {"blob sub_type binary", Value{Blob{std::string("\0\x01\xff", 3)}}},
        {"blob sub_type text", Value{std::string("texto longo")}},
        {"integer", Value{}},
    };
    for (const Case& c : cases) {
        Query q(&connection_);
        q.SQL().SetText(std::string("select cast(:p as ") + c.cast + ") as V from RDB$DATABASE");
        q.ParamByName("p").SetValue(c.value);
        q.Open();
        Value got = q.FieldByName("V").GetValue();
        // The field's type and scale are those the engine reports for the cast, which may differ
        // from the type that was sent. The sent value is therefore converted to them before the
        // two are compared.
        EXPECT_EQ(got, ConvertToType(c.value, q.FieldByName("V").DataType(), q.FieldByName("V").Scale())) << c.cast;
    }
}

// Runs a series of failing statements on one connection, then a good one, to show that an error
// neither spoils the attachment nor keeps it from going back to the pool.
TEST_F(FixtureQuery, BadInputGivesClearErrorsAndLeavesThePoolWhole) {
    Query q(&connection_);
    q.SQL().SetText("select ID_CVX from DOC_CORVEXA where ID_CVX = :id");
    // Setting the text is accepted; the failure comes only at Open, as a database error and not as
    // EConversionError.
    q.ParamByName("id").SetAsString("abc");
    try {
        q.Open();
        FAIL() << "a text that is no number was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("conversion error"), std::string::npos) << e.what();
    }
    try {
        // The engine takes "fromm" as an alias of the column, so the token it complains about is
        // the table name after it.
        q.Open("select ID_CVX fromm DOC_CORVEXA");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Token unknown"), std::string::npos) << e.what();
    }
    EXPECT_THROW(q.Open("select NOPE from DOC_CORVEXA"), EDatabaseError);
    // A failed Open leaves the query closed, with no rows of an earlier statement to be read by
    // mistake.
    EXPECT_FALSE(q.Active());
    // The same connection goes on working.
    q.Open("select count(*) as N from DOC_CORVEXA");
    EXPECT_EQ(q.FieldByName("N").AsLargeInt(), 8);

    // This connection takes its parameters directly and not from the pool, so its failed attach
    // does not touch the pool's counts. The message must name the file, which is what an
    // administrator needs to find the cause.
    Connection missing;
    missing.SetParams({"Database=" + (dbtest::TempFolder() / "no-such.fdb").string(), "User_Name=SYSDBA"});
    Query none(&missing);
    try {
        none.Open("select 1 from RDB$DATABASE");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such.fdb"), std::string::npos) << e.what();
    }
    // Closing hands the attachment back. A count above zero after this would mean that one of the
    // failures had kept an attachment.
    connection_.Close();
    EXPECT_EQ(ConnectionManager::Instance().Statistics(definition_).inUse, 0u);
}

// Checks the row window and the order kept on the client against the fixture's eight documents,
// numbered 1 to 8. The statement ends in a semicolon, which must not disturb the window.
TEST_F(FixtureQuery, RowWindowAndClientSideOrder) {
    Query q(&connection_);
    q.SQL().SetText("select ID_CVX from DOC_CORVEXA order by ID_CVX;");
    q.SetMaxRows(3);
    q.SetSkipRows(2);
    q.Open();
    std::vector<std::int64_t> ids;
    for (q.First(); !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsLargeInt());
    // Skipping two rows and keeping three leaves 3, 4 and 5.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 4, 5}));
    // A statement with its own FIRST keeps it, and the window applies to its rows.
    Query top(&connection_);
    // The statement itself yields 1 to 5. Skipping three of these leaves 4 and 5, so the window
    // never reaches the rows beyond the statement's own limit.
    top.SQL().SetText("select first 5 ID_CVX from DOC_CORVEXA order by ID_CVX");
    top.SetMaxRows(2);
    top.SetSkipRows(3);
    top.Open();
    ASSERT_EQ(top.RecordCount(), 2u);
    EXPECT_EQ(top.Fields(0).AsLargeInt(), 4);
    q.SetSkipRows(7);
    // Zero means no limit: with seven of the eight rows skipped, one is left. The new window takes
    // effect at the next Open.
    q.SetMaxRows(0);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1u);
    q.SetSkipRows(0);
    q.Open();
    q.SetIndexFieldNames("ID_CVX");
    q.Last();
    EXPECT_EQ(q.Fields(0).AsLargeInt(), 8);
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsLargeInt(), 8);   // Eof stays on the last row
}

// Opens the same query twice to show that the calculated field, its settings and its handler
// outlive Close, and that the handler runs once for each row read.
TEST_F(FixtureQuery, CalculatedFieldsAreFilledPerRowAndKeepTheirSettings) {
    Query q(&connection_);
    q.SQL().SetText("select ID_ASS_CVX, count(*) as TOTAL from DOC_CORVEXA group by 1 order by 1");
    // The field is defined while the query is closed, and the last number is its scale. The values
    // set as floating point are stored with four decimals: 3 of 8 documents give 37.5000 and 2 of
    // 8 give 25.0000.
    Field& share = q.AddCalculatedField({"percentual", FieldType::Decimal, 0, 4});
    share.SetDisplayFormat("#,##0.00");
    share.SetDisplayLabel("%");
    int calls = 0;
    // During the call the data set stands on the row being filled, so reading TOTAL and writing
    // percentual concern the same row.
    q.SetOnCalcFields([&](DataSet& ds) {
        ++calls;
        ds.FieldByName("percentual").SetAsFloat(ds.FieldByName("TOTAL").AsLargeInt() * 100.0 / 8);
    });
    for (int round = 0; round < 2; ++round) {
        q.Close();
        q.Open();
        ASSERT_EQ(q.FieldCount(), 3u);
        EXPECT_EQ(q.Fields(2).FieldName(), "percentual");
        EXPECT_EQ(q.FieldByName("percentual").DisplayFormat(), "#,##0.00");
        EXPECT_EQ(q.FieldByName("percentual").DisplayLabel(), "%");
    }
    EXPECT_EQ(calls, 6);   // three rows, twice
    std::vector<std::string> shares;
    for (q.First(); !q.Eof(); q.Next()) shares.push_back(q.FieldByName("percentual").AsString());
    EXPECT_EQ(shares, (std::vector<std::string>{"37.5000", "25.0000", "37.5000"}));
    EXPECT_THROW(q.FieldByName("TOTAL").SetAsInteger(1), EDataSetError);   // data fields stay read-only
}

// Once fields are defined, they decide the list, its order and the types, and the statement only
// supplies values. NUMERO_CVX is selected but not defined, so it does not appear.
TEST_F(FixtureQuery, DefinedFieldsFixTheListAndConvert) {
    Query q(&connection_);
    q.AddField({"TITULO_CVX", FieldType::String, 512});
    // The column is a 64-bit integer in the database; defined as Float here, its value 2 must
    // arrive as 2.0.
    q.AddField({"ID_CVX", FieldType::Float});
    q.AddCalculatedField({"situacao", FieldType::String, 10});
    q.FieldByName("ID_CVX").SetDisplayLabel("Id");
    ASSERT_NE(q.FindField("id_cvx"), nullptr);   // known while closed
    q.SetOnCalcFields([](DataSet& ds) { ds.FieldByName("situacao").SetAsString("ok"); });
    q.Open("select ID_CVX, NUMERO_CVX, TITULO_CVX from DOC_CORVEXA where ID_CVX = 2");
    EXPECT_EQ(q.FieldNames(), (std::vector<std::string>{"TITULO_CVX", "ID_CVX", "situacao"}));
    EXPECT_EQ(q.FieldByName("ID_CVX").GetValue(), Value{2.0});
    EXPECT_EQ(q.FieldByName("ID_CVX").DisplayLabel(), "Id");
    EXPECT_EQ(q.FieldByName("situacao").AsString(), "ok");
    try {
        // A defined data field that the statement does not return is an error that names the
        // field. The calculated field situacao needs no column.
        q.Open("select ID_CVX from DOC_CORVEXA");
        FAIL();
    } catch (const EDataSetError& e) {
        EXPECT_NE(std::string(e.what()).find("TITULO_CVX"), std::string::npos);
    }
}

// Compares the two ways a detail can follow its master. Both must give the same counts for each
// master row, without the test reopening anything. The master is declared first, so it is
// destroyed after the details that refer to it.
TEST_F(FixtureQuery, DetailFollowsMaster) {
    Query master(&connection_, "qryAssuntos");
    master.Open("select ID_ASS from DOC_ASSUNTO where GRUPO_ASS = 'N' order by ID_ASS");
    // By parameter: re-read for each master row.
    Query byParam(&connection_, "qryDetalhe");
    // The parameter has the name of the linked master field, and that is how its value is
    // supplied.
    byParam.SQL().SetText("select count(*) as TOTAL from DOC_CORVEXA where ID_ASS_CVX = :ID_ASS");
    byParam.SetMasterSource(&master, "ID_ASS");
    byParam.Open();
    // Without a parameter: the rows narrowed to the master's value.
    Query byField(&connection_, "qryProcessos");
    // The alias gives the detail column the master field's name, so that one name can link the
    // two.
    byField.SQL().SetText("select ID_CVX, ID_ASS_CVX as ID_ASS from DOC_CORVEXA order by ID_CVX");
    byField.SetMasterSource(&master, "ID_ASS");
    byField.Open();
    std::vector<std::int64_t> totals;
    std::vector<std::size_t> narrowed;
    for (master.First(); !master.Eof(); master.Next()) {
        totals.push_back(byParam.FieldByName("TOTAL").AsLargeInt());
        narrowed.push_back(byField.RecordCount());
    }
    EXPECT_EQ(totals, (std::vector<std::int64_t>{3, 2, 3}));   // subjects 2, 3, 5
    EXPECT_EQ(narrowed, (std::vector<std::size_t>{3, 2, 3}));
    // Record numbers start at 1, so this is the second master row, subject 3, whose documents are
    // 3 and 4.
    master.SetRecNo(2);
    std::vector<std::int64_t> ids;
    for (byField.First(); !byField.Eof(); byField.Next()) ids.push_back(byField.FieldByName("ID_CVX").AsLargeInt());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 4}));
}

// The rows-stored handler sees the memory the rows take while they arrive:
// an exception from it ends the open before every row is read, and the query
// opens again afterwards.
TEST_F(FixtureQuery, RowsStoredHandlerCanStopALargeRead) {
    // Each row carries 200 characters of filler, so the memory taken grows predictably: 20000 rows
    // hold at least 4,000,000 bytes.
    const std::string sql =
        "select first 20000 a.RDB$TYPE, cast(lpad('', 200, 'x') as varchar(200)) as FILLER "
        "from RDB$TYPES a cross join RDB$TYPES b";
    Query q(&connection_);
    std::vector<std::uint64_t> seen;
    // The handler runs after every 1000 rows. Each call adds at least 200,000 bytes, so the limit
    // of 1,048,576 is passed by the sixth call, well before the twenty calls a full read would
    // need.
    q.SetOnRowsStored(
        [&](DataSet& d) {
            seen.push_back(d.StoredBytes());
            if (d.StoredBytes() > (1u << 20)) throw std::runtime_error("past 1 MB");
        },
        1000);
    // The handler's own exception type must come out of Open, not one wrapped as a database error.
    EXPECT_THROW(q.Open(sql), std::runtime_error);
    EXPECT_FALSE(q.Active());
    ASSERT_GE(seen.size(), 2u);
    EXPECT_LT(seen.size(), 20u) << "stopped only after every row";
    EXPECT_GT(seen.back(), 1u << 20);

    seen.clear();
    // The new handler replaces the throwing one, so the same statement can now be read to its end.
    q.SetOnRowsStored([&](DataSet& d) { seen.push_back(d.StoredBytes()); }, 5000);
    q.Open(sql);
    EXPECT_EQ(q.RecordCount(), 20000u);
    ASSERT_EQ(seen.size(), 5u);  // every 5000 rows, then once at the end
    EXPECT_GE(seen.back(), 20000u * 200);
    EXPECT_LE(seen[0], seen[1]);
}

// Rows 1..1000 in order, more than a forward-only query holds at a time.
const char* const kThousandRows =
    "with recursive r (N) as (select 1 from RDB$DATABASE union all select N + 1 from r where N < 1000) "
    "select N, cast(lpad('', 100, 'x') as varchar(100)) as FILLER from r order by N";

// Walks the whole query and collects its column N, which the statement must therefore have. The
// query is left at its end.
std::vector<std::int64_t> ReadAll(Query& q) {
    std::vector<std::int64_t> values;
    for (q.First(); !q.Eof(); q.Next()) values.push_back(q.FieldByName("N").AsLargeInt());
    return values;
}

// Read forward only, the rows come in the same order as read whole, a few
// hundred at a time; the count is known once the last row was read.
TEST_F(FixtureQuery, ForwardOnlyReadsTheSameRowsAFewAtATime) {
    // The same statement is read whole as the measure for both the order of the rows and the
    // memory they take.
    Query whole(&connection_);
    whole.Open(kThousandRows);
    Query forward(&connection_);
    forward.SetForwardOnly(true);
    forward.Open(kThousandRows);
    EXPECT_TRUE(forward.ReadsForward());
    std::uint64_t mostStored = 0;
    std::vector<std::int64_t> values;
    std::vector<int> recNos;
    for (forward.First(); !forward.Eof(); forward.Next()) {
        values.push_back(forward.FieldByName("N").AsLargeInt());
        recNos.push_back(forward.RecNo());
        // Sampled at each row because the memory rises and falls as rows are fetched and dropped;
        // a reading at the end alone would miss the peak.
        mostStored = std::max(mostStored, forward.StoredBytes());
    }
    EXPECT_EQ(values, ReadAll(whole));
    EXPECT_EQ(recNos.back(), 1000);
    // The list counts from zero, so this entry belongs to row kForwardRows + 1. Record numbers
    // must run on through the result and not restart when the first rows give way to later ones.
    EXPECT_EQ(recNos[Query::kForwardRows], static_cast<int>(Query::kForwardRows) + 1);
    EXPECT_LT(mostStored * 3, whole.StoredBytes()) << "a few hundred rows held at a time";
    // ReadsForward is true only while rows may still come, so it turns false once the last row has
    // been read.
    EXPECT_FALSE(forward.ReadsForward());
    EXPECT_EQ(forward.RecordCount(), 1000u);   // counted as they went by, not read again
    EXPECT_EQ(forward.FieldByName("N").AsLargeInt(), 1000);

    // First after the first rows went by reads them again, still forward only.
    forward.First();
    EXPECT_EQ(forward.FieldByName("N").AsLargeInt(), 1);
    EXPECT_TRUE(forward.ReadsForward());
    // A result that fits the first rows is complete at once.
    forward.Open("select ID_CVX from DOC_CORVEXA order by ID_CVX");
    EXPECT_FALSE(forward.ReadsForward());
    EXPECT_EQ(forward.RecordCount(), 8u);
}

// What needs every row reads them all, and the row that was current stays
// current; rows read whole count against the rows-stored handler again.
TEST_F(FixtureQuery, ForwardOnlyReadsEveryRowWhenAMoveNeedsThem) {
    // Each case starts at row 600, where the first rows have already been dropped. The last column
    // is the row that must be current after the move: 100 steps back from 600 end at 500, while
    // RecordCount leaves row 600 current.
    const struct {
        const char* move;
        std::function<void(Query&)> run;
        std::int64_t current;
    } cases[] = {
        {"RecordCount", [](Query& q) { EXPECT_EQ(q.RecordCount(), 1000u); }, 600},
        {"SetRecNo", [](Query& q) { q.SetRecNo(10); }, 10},
        {"Last", [](Query& q) { q.Last(); }, 1000},
        {"Prior", [](Query& q) { for (int i = 0; i < 100; ++i) q.Prior(); }, 500},
        {"Locate", [](Query& q) { EXPECT_TRUE(q.Locate("N", Value{std::int32_t{7}})); }, 7},
        {"sort", [](Query& q) { q.SetIndexFieldNames("N"); }, 1},
        {"First", [](Query& q) { q.First(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        Query q(&connection_);
        q.SetForwardOnly(true);
        std::uint64_t mostStored = 0;
        q.SetOnRowsStored([&](DataSet& d) { mostStored = std::max(mostStored, d.StoredBytes()); }, 100);
        q.Open(kThousandRows);
        // Open stands on row 1, so 599 steps lead to row 600. N equals the record number all
        // through this result, which lets both be checked against one expected value.
        for (int i = 1; i < 600; ++i) q.Next();
        ASSERT_EQ(q.FieldByName("N").AsLargeInt(), 600);
        ASSERT_EQ(q.RecNo(), 600);
        c.run(q);
        EXPECT_EQ(q.FieldByName("N").AsLargeInt(), c.current);
        EXPECT_EQ(q.RecNo(), static_cast<int>(c.current));
        // First starts the forward read again and does not need every row, so nothing is claimed
        // about the memory in that case.
        if (std::string(c.move) != "First") {
            EXPECT_GT(mostStored, 1000u * 100) << "every row was stored, and the handler saw them";
            q.Next();
            // A further step must go on from the restored row, for example from 600 to 601. After
            // Last there is no next row, and the current one stays 1000.
            EXPECT_EQ(q.FieldByName("N").AsLargeInt(), std::min<std::int64_t>(c.current + 1, 1000));
        }
    }

    // At the end, the end: Eof stays after everything is read again.
    Query q(&connection_);
    q.SetForwardOnly(true);
    q.Open(kThousandRows);
    while (!q.Eof()) q.Next();
    q.First();
    for (int i = 0; i < 300; ++i) q.Next();
    // Setting a filter in the middle of a forward read, here at row 301, needs all the rows: the
    // 500 even numbers include those already gone by. The cast only serves to read a field, as the
    // filter is handed a const data set.
    q.SetFilter("even", [](const DataSet& d) { return const_cast<DataSet&>(d).Fields(0).AsLargeInt() % 2 == 0; });
    EXPECT_EQ(q.RecordCount(), 500u);

    // A handler that stops a read too large stops the read of every row too.
    Query limited(&connection_);
    limited.SetForwardOnly(true);
    // The whole result holds more than 100,000 bytes, above the limit of 65,536, while the few
    // rows kept at a time stay below it. Moving forward 700 times therefore passes, and
    // RecordCount, which must store every row, throws.
    limited.SetOnRowsStored([](DataSet& d) { if (d.StoredBytes() > 64u * 1024) throw std::runtime_error("past 64 kB"); }, 100);
    limited.Open(kThousandRows);
    for (int i = 0; i < 700; ++i) limited.Next();
    EXPECT_EQ(limited.FieldByName("N").AsLargeInt(), 701);
    EXPECT_THROW(limited.RecordCount(), std::runtime_error);
}

// Forward only is not taken where every row is needed from the start: a
// sort, a filter or a master.
TEST_F(FixtureQuery, ForwardOnlyGivesWayToSortFilterAndMaster) {
    Query master(&connection_);
    master.Open("select ID_ASS from DOC_ASSUNTO where ID_ASS = 2");
    // The three rounds set a sort, a filter and a master before Open. The filter accepts every
    // row, which shows that having one is enough, whatever it keeps.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        Query q(&connection_);
        q.SetForwardOnly(true);
        q.SQL().SetText(kThousandRows);
        if (which == 0) q.SetIndexFieldNames("N");
        if (which == 1) q.SetFilter("all", [](const DataSet&) { return true; });
        if (which == 2) {
            // The thousand rows have no column to link by, so this round uses the documents;
            // subject 2 has three of them.
            q.SQL().SetText("select ID_CVX, ID_ASS_CVX as ID_ASS from DOC_CORVEXA order by ID_CVX");
            q.SetMasterSource(&master, "ID_ASS");
        }
        q.Open();
        EXPECT_FALSE(q.ReadsForward());
        EXPECT_EQ(q.RecordCount(), which == 2 ? 3u : 1000u);
    }
}

// The time limit counts the database's time, not the time between rows.
TEST_F(FixtureQuery, ForwardOnlyTimeLimitCountsTheDatabasesTime) {
    connection_.Open();
    // The deadline is two seconds away and the pause below lasts two and a half, so it passes
    // while the program, not the database, is busy. The remaining rows must still arrive.
    connection_.SetStatementDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(2), std::chrono::seconds(2));
    Query q(&connection_);
    q.SetForwardOnly(true);
    q.Open(kThousandRows);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::int64_t last = 0;
    while (!q.Eof()) {
        last = q.FieldByName("N").AsLargeInt();
        q.Next();
    }
    EXPECT_EQ(last, 1000);
    connection_.ClearStatementDeadline();
}

// Fixes the exact JSON text: names in lower case, times with milliseconds, decimals as numbers
// with all their places, nulls as null and binary data as Base64, so that "ab" becomes "YWI=".
TEST_F(FixtureQuery, JsonOfRows) {
    Query q(&connection_);
    q.Open("select ID_CVX, DATA_CVX, cast('10:20:30.456' as time) as HORA, DTA_INC_CVX, ID_MOT_CVX, "
           "cast(1.5 as numeric(9,2)) as VALOR, cast('ab' as blob sub_type binary) as BIN, TITULO_CVX "
           "from DOC_CORVEXA where ID_CVX in (1, 2) order by ID_CVX");
    // Moves off the first row, so that the check of the record number after the conversion means
    // something.
    q.Next();
    EXPECT_EQ(DataSetToJson(q),
              "[{\"id_cvx\":1,\"data_cvx\":\"2024-01-15\",\"hora\":\"10:20:30.456\",\"dta_inc_cvx\":\"2024-01-15 08:30:00.000\","
              "\"id_mot_cvx\":1,\"valor\":1.50,\"bin\":\"YWI=\",\"titulo_cvx\":\"Buraco na Rua Brasil\"},"
              "{\"id_cvx\":2,\"data_cvx\":\"2024-01-16\",\"hora\":\"10:20:30.456\",\"dta_inc_cvx\":\"2024-01-16 09:10:00.000\","
              "\"id_mot_cvx\":null,\"valor\":1.50,\"bin\":\"YWI=\",\"titulo_cvx\":\"Cratera na Rua das Flores\"}]");
    EXPECT_EQ(q.RecNo(), 2);   // position restored
}

// A detail narrowed among all its rows shows, for each master row, exactly
// the rows a plain comparison of every row would keep, in their order:
// numbers of different types, texts, nulls (a null master value finds the
// null rows), a link to a detail field of another name, and rows or linked
// values that change while the detail follows its master.
TEST(MemTableTest, NarrowingFindsTheRowsAPlainComparisonKeeps) {
    MemTable master("mtMestre");
    master.AddFieldDef({"ID", FieldType::LargeInt});
    master.AddFieldDef({"NOME", FieldType::String, 20});
    master.CreateDataSet();
    // The rows are chosen for the hard matches: two names that differ only in letter case, a null
    // in either field, and the number 9, which no detail row has. ID is a 64-bit integer here and
    // a 32-bit one in the detail.
    const std::vector<std::pair<Value, Value>> masterRows = {
        {std::int64_t{1}, std::string("Centro")}, {std::int64_t{4}, std::string("Vila")},
        {Value{}, std::string("centro")},         {std::int64_t{0}, Value{}},
        {std::int64_t{9}, std::string("")},       {std::int64_t{2}, std::string("Vila")}};
    for (const auto& [id, name] : masterRows) {
        master.Append();
        master.FieldByName("ID").SetValue(id);
        master.FieldByName("NOME").SetValue(name);
    }
    // The detail, and a twin with the same rows that follows no master.
    auto makeDetail = [](MemTable& t) {
        t.AddFieldDef({"SEQ", FieldType::Integer});
        t.AddFieldDef({"ID_MESTRE", FieldType::Integer});
        t.AddFieldDef({"NOME", FieldType::String, 20});
        t.CreateDataSet();
        const char* names[] = {"Centro", "centro", "Vila", ""};
        // Fields left unset stay null: ID_MESTRE in each seventh row and NOME in each eleventh,
        // both in row 0. The other numbers run from 0 to 4.
        for (int seq = 0; seq < 400; ++seq) {
            t.Append();
            t.FieldByName("SEQ").SetAsInteger(seq);
            if (seq % 7 != 0) t.FieldByName("ID_MESTRE").SetAsInteger(seq % 5);
            if (seq % 11 != 0) t.FieldByName("NOME").SetAsString(names[seq % 4]);
        }
    };
    auto seqs = [](DataSet& d) {
        std::vector<int> out;
        for (d.First(); !d.Eof(); d.Next()) out.push_back(d.FieldByName("SEQ").AsInteger());
        return out;
    };
    // What a scan of every row of the twin keeps: equal values, or both null.
    auto scan = [&](MemTable& twin, const std::vector<std::pair<std::string, std::string>>& links) {
        std::vector<int> out;
        for (twin.First(); !twin.Eof(); twin.Next()) {
            bool keep = true;
            for (const auto& [masterField, detailField] : links) {
                const Field& m = master.FieldByName(masterField);
                const Field& d = twin.FieldByName(detailField);
                // A null matches only another null. With a null on one side alone the row is
                // dropped, and the values are not compared, since a null would read as 0 and match
                // a real zero.
                if (m.IsNull() || d.IsNull()) keep = keep && m.IsNull() && d.IsNull();
                else if (detailField == "ID_MESTRE") keep = keep && m.AsLargeInt() == d.AsLargeInt();
                else keep = keep && m.AsString() == d.AsString();
            }
            if (keep) out.push_back(twin.FieldByName("SEQ").AsInteger());
        }
        return out;
    };
    // Each case names the links twice, as text for SetMasterSource and as pairs for the scan. The
    // second leaves the detail fields empty, which means the same names as in the master.
    struct Case {
        const char* masterFields;
        const char* detailFields;
        std::vector<std::pair<std::string, std::string>> links;
    } cases[] = {
        {"ID", "ID_MESTRE", {{"ID", "ID_MESTRE"}}},
        {"NOME", "", {{"NOME", "NOME"}}},
        {"ID;NOME", "ID_MESTRE;NOME", {{"ID", "ID_MESTRE"}, {"NOME", "NOME"}}},
    };
    for (const Case& c : cases) {
        MemTable detail("mtDetalhe"), twin("mtGemeo");
        makeDetail(detail);
        makeDetail(twin);
        detail.SetMasterSource(&master, c.masterFields, c.detailFields);
        // Each pass compares all master rows, and the first two then change the data. Pass 1 thus
        // checks the moved row and pass 2 the added one.
        for (int pass = 0; pass < 3; ++pass) {
            std::size_t at = 0;
            for (master.First(); !master.Eof(); master.Next(), ++at)
                EXPECT_EQ(seqs(detail), scan(twin, c.links)) << c.masterFields << " master row " << at << " pass " << pass;
            // While it follows the master: the first row shown moves to the
            // second master row's values, and a row comes with the third's.
            master.First();
            detail.First();
            if (pass == 0 && !detail.Eof()) {
                // The number is read before the row changes, because it is the key for finding the
                // same row in the twin.
                const int seq = detail.FieldByName("SEQ").AsInteger();
                ASSERT_TRUE(twin.Locate("SEQ", Value{seq}));
                // In the first case row 1 goes from master 1 to master 4. Both writes must reach
                // the same row, although the first already makes it differ from the current master
                // row; otherwise detail and twin would part here.
                for (MemTable* t : {&detail, &twin}) {
                    t->FieldByName("ID_MESTRE").SetValue(masterRows[1].first);
                    t->FieldByName("NOME").SetValue(masterRows[1].second);
                }
            }
            if (pass == 1) {
                for (MemTable* t : {&detail, &twin}) {
                    t->Append();
                    t->FieldByName("SEQ").SetAsInteger(1000);
                    // The third master row has a null ID, so the added row must turn up among the
                    // null rows, although the detail stands at another master row when it is
                    // added.
                    t->FieldByName("ID_MESTRE").SetValue(masterRows[2].first);
                    t->FieldByName("NOME").SetValue(masterRows[2].second);
                }
            }
        }
    }
    MemTable detail("mtDetalhe");
    makeDetail(detail);
    // Two master fields against one detail field cannot be paired, so the link is refused when it
    // is set.
    EXPECT_THROW(detail.SetMasterSource(&master, "ID;NOME", "ID_MESTRE"), EDataSetError);
}

// Decimal and whole-number links meet by value, as a plain comparison does.
TEST(MemTableTest, NarrowingComparesNumbersOfDifferentTypesByValue) {
    MemTable master("mtMestre");
    master.AddFieldDef({"VALOR", FieldType::Decimal, 0, 2});
    master.CreateDataSet();
    MemTable detail("mtDetalhe");
    detail.AddFieldDef({"VALOR", FieldType::Integer});
    detail.CreateDataSet();
    for (int v : {2, 3, 2, 0}) {
        detail.Append();
        detail.FieldByName("VALOR").SetAsInteger(v);
    }
    // 2.00 finds both rows with 2, and -0 finds the row with 0. 2.5 finds none, which shows that
    // it is neither cut to 2 nor rounded to 3 to suit the integer field.
    for (const char* v : {"2.00", "2.5", "-0"}) {
        master.Append();
        master.FieldByName("VALOR").SetAsString(v);
    }
    detail.SetMasterSource(&master, "VALOR");
    std::vector<std::size_t> counts;
    for (master.First(); !master.Eof(); master.Next()) counts.push_back(detail.RecordCount());
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 0, 1}));
}

// Takes an in-memory table through its whole life: rows added and converted, sorted, deleted,
// copied and emptied.
TEST(MemTableTest, EditSortCopyAndJson) {
    MemTable t("mtItens");
    t.AddFieldDef({"ID", FieldType::Integer});
    t.AddFieldDef({"NOME", FieldType::String, 30});
    t.AddFieldDef({"LAYOUT", FieldType::Blob});
    t.CreateDataSet();
    const char* names[] = {"Carla", "Ana", "Bruno"};
    for (int i = 0; i < 3; ++i) {
        t.Append();
        t.FieldByName("ID").SetAsString(std::to_string(i + 1));   // converted to the field's type
        t.FieldByName("NOME").SetAsString(names[i]);
    }
    // The row added last is still current, so the bytes go to Bruno's row.
    t.FieldByName("LAYOUT").SetAsBytes(std::string("<x/>"));
    t.SetIndexFieldNames("NOME");
    t.First();
    EXPECT_EQ(t.FieldByName("NOME").AsString(), "Ana");
    // In name order Ana comes first; deleting her row makes the next one in that order, Bruno,
    // current.
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 2u);
    EXPECT_EQ(t.FieldByName("NOME").AsString(), "Bruno");
    EXPECT_THROW(t.FieldByName("ID").SetAsString("x1"), EConversionError);

    MemTable copy;
    // The copy needs no definitions of its own: it takes the fields and the rows from the source,
    // and the rows come in the sorted order, Bruno before Carla.
    copy.CopyFrom(t);
    EXPECT_EQ(DataSetToJson(copy), "[{\"id\":3,\"nome\":\"Bruno\",\"layout\":\"PHgvPg==\"},{\"id\":1,\"nome\":\"Carla\",\"layout\":null}]");
    t.EmptyRows();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
}

TEST(ValueTypes, CalendarAndDecimalTexts) {
    // The days count from Sunday as 1, which makes Thursday 5.
    EXPECT_EQ(Date::FromIsoString("2024-02-29").DayOfWeek(), 5);   // Thursday
    // 60 ten-thousandths of a second are 6 milliseconds, written as ".006".
    EXPECT_EQ((DateTime{{2024, 1, 2}, {3, 4, 5, 60}}).ToIsoString(), "2024-01-02 03:04:05.006");
    EXPECT_EQ(Time::FromIsoString("07:08:09.5"), (Time{7, 8, 9, 5000}));
    // The parser must refuse a day or month that the calendar does not have, a year of two digits,
    // and anything left over after the date.
    for (const char* bad : {"2023-02-29", "2024-13-01", "24-01-01", "2024-01-01x", ""})
        EXPECT_THROW(Date::FromIsoString(bad), EConversionError) << bad;
    // The sign must survive although the whole part is zero, and the missing place is filled with
    // a zero.
    EXPECT_EQ((Decimal{-5, 2}).ToString(), "-0.05");
    EXPECT_EQ(Decimal::FromString(" -12.5 "), (Decimal{-125, 1}));
    // Decimals compare by value: 125 with one place and 1250 with two are both 12.5.
    EXPECT_EQ((Decimal{125, 1}), (Decimal{1250, 2}));
    EXPECT_THROW(Decimal::FromString("1,5"), EConversionError);
}

}  // namespace
