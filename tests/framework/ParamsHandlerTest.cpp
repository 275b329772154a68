// The parameter handler on queries that are built but not run: where the
// conditions go, which parameters are bound with which types, the
// description, ordering, pagination, and the refusal of bad input.
#include <gtest/gtest.h>

#include <map>

#include "framework/Request.Params.SQL.h"
#include "framework/Request.Params.h"
#include "platform/base/MemoryBudget.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"

namespace {

// The product's data dictionary as the tests need it.
class FakeDictionary : public IDataDictionary {
public:
    // A "?" marks where the handler writes the operator and its parameters. Entry 2 has none, so
    // it goes into the statement as it stands and binds nothing. Entry 3 has its "?" inside a
    // sub-select, so the text after it must survive the substitution.
    std::map<std::string, std::string> filters = {
        {"1", "cvx.id_ass_cvx ?"},
        {"2", "cvx.arquivado_cvx = 'S'"},
        {"3", "exists(select 1 from doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and ftr.id_org_ftr ?)"},
    };
    std::map<std::string, std::string> filterCaptions = {{"1", "Assunto"}, {"2", "Arquivados"}, {"3", "Departamento"}};
    // The keys are column names in lower case without the table alias, which is how the handler
    // asks for "Setor" on an entry that names cvx.id_setor.
    std::map<std::string, std::string> attributeCaptions = {{"id_setor", "Setor"}, {"titulo_cvx", "Título"}};
    int lookups = 0;

    std::string GetFilterSQL(const std::string& id) override { return Find(filters, id); }
    std::string GetFilterAttributeName(const std::string& id) override { return id == "1" ? "ID_ASS_CVX" : ""; }
    std::string GetFilterCaption(const std::string& id) override { return Find(filterCaptions, id); }
    // A column without a caption answers with its own name, so the description still reads as a
    // phrase: data_cvx appears as "data_cvx" in the month test.
    std::string GetAttributeCaption(const std::string& name) override {
        const auto caption = Find(attributeCaptions, name);
        return caption.empty() ? name : caption;
    }

private:
    // An unknown key gives an empty string and no exception. For a filter id this is how the
    // handler learns there is no such filter: entry 99 in DictionaryFilters adds no condition.
    std::string Find(const std::map<std::string, std::string>& map, const std::string& key) {
        ++lookups;
        const auto found = map.find(key);
        return found == map.end() ? "" : found->second;
    }
};

// The handler writes into the query's macros and parameters, and the tests read them back through
// the helpers below. None of the queries is opened, so the SQL needs to be plausible but no table
// has to exist.
class ParamsHandlerTest : public ::testing::Test {
protected:
    // The two "!" lines become the macros "filters" and "sort". Each stands on its own line, so a
    // macro that stays empty leaves an empty line and does not disturb the select.
    void SetUp() override {
        query.SetName("qryPrincipal");
        query.SQL().Add("select cvx.id_cvx, cvx.id_setor from doc_corvexa cvx");
        query.SQL().Add("!filters");
        query.SQL().Add("!sort");
    }

    // The handler gets a factory instead of a dictionary and calls it when it first needs one, so
    // `dictionary` stays null in a test that needs no captions or catalogued filters. The lambda
    // captures the fixture, which has to outlive the handler. The raw pointer is a view for the
    // test; ownership moves out with the unique_ptr, so it must not be deleted here.
    TParamsHandler MakeHandler() {
        return TParamsHandler([this] {
            auto fake = std::make_unique<FakeDictionary>();
            dictionary = fake.get();
            return std::unique_ptr<IDataDictionary>(std::move(fake));
        });
    }

    std::string Filters() { return query.MacroByName("filters").GetValue(); }
    std::string Sort() { return query.MacroByName("sort").GetValue(); }
    // The name is given without the colon it carries in the SQL text.
    db::Value Bound(const std::string& name) { return query.ParamByName(name).GetValue(); }

    db::Query query;
    // The handler works on this object itself and not on a copy, so a test may change it after
    // QueryParams() and call the handler again.
    TQueryParams params;
    // Null until the factory in MakeHandler has run.
    FakeDictionary* dictionary = nullptr;
};

TEST_F(ParamsHandlerTest, WorkedExample) {
    // The presence of "x-generate-filter-description" switches the description on, whatever its
    // value: it is empty here and "N" in DictionaryFilters, and both produce a text.
    params = {{"fields", "cvx.id_setor,eq,5;cvx.titulo_cvx,c,obra"}, {"x-generate-filter-description", ""}};
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParams();

    // The number at the end of a parameter name is the entry's position, which keeps two
    // conditions on one column apart. For the operator c the wildcards are joined in the SQL, so
    // the bound value below is plain "obra" without percent signs.
    EXPECT_EQ(Filters(), "where  cvx.id_setor = :id_setor_0 and cvx.titulo_cvx  like '%' || :titulo_cvx_1 || '%'");
    // No field of that name and the catalogue switch off: both as text.
    EXPECT_EQ(Bound("id_setor_0"), db::Value{std::string("5")});
    EXPECT_EQ(Bound("titulo_cvx_1"), db::Value{std::string("obra")});
    EXPECT_EQ(handler.GetFilterDescription(), "Setor igual a 5, Título que  contenha obra");
    // Without a "sort" parameter the macro is left empty, so no stray "order by" reaches the
    // statement.
    EXPECT_EQ(Sort(), "");
}

TEST_F(ParamsHandlerTest, ValuesTakeTheTypeOfTheQueryField) {
    // The fields carry no table alias and are in capitals, while the entries say cvx.id_setor. The
    // values below convert only if the handler drops the alias and ignores case when it looks for
    // the field.
    query.AddField({"ID_SETOR", db::FieldType::Integer});
    query.AddField({"NUMERO_CVX", db::FieldType::LargeInt});
    query.AddField({"VALOR", db::FieldType::Float});
    query.AddField({"PREVISAO", db::FieldType::Date});
    query.AddField({"ENVIO", db::FieldType::DateTime});
    query.AddField({"TOTAL", db::FieldType::Decimal, 0, 2});
    // One entry per field type, with operators of different shapes: seq takes a list, gap two
    // bounds, yeq a year. The two date entries are written differently, year first with hyphens
    // and day first with dots, and both have to be understood. The entry "envio" has no alias and
    // must get none in the condition.
    params = {{"fields",
               "cvx.id_setor,seq,1,2,3;cvx.numero_cvx,gap,10,20;cvx.valor,ge,1.5;cvx.previsao,eq,2024-03-01;"
               "envio,lt,01.03.2024 10:30;cvx.total,eq,12.50;cvx.envio,yeq,2024"}};
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParamsFields();

    // A list needs two numbers in its names, the entry and the place within the list, both from 0:
    // the value 3 of the first entry becomes id_setor_0_2. The two bounds of gap share the entry
    // number and differ by their prefix.
    EXPECT_EQ(Filters(),
              "where  cvx.id_setor  in ( :id_setor_0_0, :id_setor_0_1, :id_setor_0_2)"
              " and cvx.numero_cvx  between :FIRST_VALUE_numero_cvx_1 and :SECOND_VALUE_numero_cvx_1"
              " and cvx.valor >= :valor_2 and cvx.previsao = :previsao_3 and envio < :envio_4"
              " and cvx.total = :total_5 and extract(year from cvx.envio) = :envio_6");
    EXPECT_EQ(Bound("id_setor_0_0"), db::Value{std::int32_t{1}});
    EXPECT_EQ(Bound("id_setor_0_2"), db::Value{std::int32_t{3}});
    EXPECT_EQ(Bound("FIRST_VALUE_numero_cvx_1"), db::Value{std::int64_t{10}});
    EXPECT_EQ(Bound("SECOND_VALUE_numero_cvx_1"), db::Value{std::int64_t{20}});
    EXPECT_EQ(Bound("valor_2"), db::Value{1.5});
    EXPECT_EQ(Bound("previsao_3"), (db::Value{db::Date{2024, 3, 1}}));
    // The text gives hours and minutes only; seconds and fractions are filled with zero.
    EXPECT_EQ(Bound("envio_4"), (db::Value{db::DateTime{{2024, 3, 1}, {10, 30, 0, 0}}}));
    EXPECT_EQ(Bound("total_5"), db::Value{std::string("12.50")});  // money goes as text
    // ENVIO is a DateTime field, yet yeq compares the extracted year, so the operator decides the
    // type here and the value is bound as an integer.
    EXPECT_EQ(Bound("envio_6"), db::Value{std::int32_t{2024}});
    EXPECT_EQ(dictionary, nullptr);  // no description, no dictionary connection
}

TEST_F(ParamsHandlerTest, WhereTheConditionGoes) {
    struct Case {
        std::vector<std::string> sql;
        // Compared when the statement has the "filters" macro.
        std::string macroValue;
        std::vector<std::string> lines;  // the text after the handler
    };
    // The same two conditions are placed in four statements. What changes is the opening word:
    // "where" if the outer statement has none yet, otherwise " and". The search for it must ignore
    // case and skip what stands in parentheses, or the statement would end up with two wheres or
    // with none.
    const Case cases[] = {
        // No macro, no where: a "where" line, then " and" lines.
        {{"select * from doc_corvexa cvx"}, "",
         {"select * from doc_corvexa cvx", "where  cvx.a = :a_0", " and cvx.b > :b_1"}},
        // An outer where in any case: only " and" lines.
        {{"select * from doc_corvexa cvx WHERE cvx.x = 1"}, "",
         {"select * from doc_corvexa cvx WHERE cvx.x = 1", " and cvx.a = :a_0", " and cvx.b > :b_1"}},
        // A where inside a sub-select does not count.
        {{"select (select 1 from t where t.x = 1) from doc_corvexa cvx"}, "",
         {"select (select 1 from t where t.x = 1) from doc_corvexa cvx", "where  cvx.a = :a_0", " and cvx.b > :b_1"}},
        // An outer where and the macro: the macro gets " and" conditions.
        {{"select * from doc_corvexa cvx where cvx.x = 1", "!filters"}, " and cvx.a = :a_0 and cvx.b > :b_1", {}},
    };
    for (const auto& c : cases) {
        db::Query q;
        for (const auto& line : c.sql) q.SQL().Add(line);
        TQueryParams p = {{"fields", "cvx.a,eq,1;cvx.b,gt,2"}};
        auto handler = MakeHandler();
        handler.Query(q).QueryParams(p).HandlerParamsFields();
        // With the macro the conditions form one text in its value; without it each becomes a line
        // of its own at the end of the statement.
        if (q.FindMacro("filters")) {
            EXPECT_EQ(q.MacroByName("filters").GetValue(), c.macroValue);
        } else {
            EXPECT_EQ(q.SQL().Lines(), c.lines);
        }
        // Wherever the condition went, the second entry's value is bound under the same name, as
        // text because the query declares no field "b".
        EXPECT_EQ(q.ParamByName("b_1").GetValue(), db::Value{std::string("2")});
    }
}

TEST_F(ParamsHandlerTest, EntriesThatAddNothingOrBindNothing) {
    // Five entries, counting the empty one that the closing semicolon makes. They use the numbers
    // 0 to 4, hence "x_5" for the next name at the end of this test.
    params = {{"fields", "cvx.a,eq;;cvx.b,nnull;cvx.b,null;"}};
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParamsFields();
    // Empty entries consume a counter number and add nothing.
    EXPECT_EQ(Filters(), "where  cvx.a = :a_0 and cvx.b is not null  and cvx.b is null ");
    // An eq entry without a value is accepted and leaves its parameter null, unlike gt or seq,
    // which are refused when the value is missing.
    EXPECT_TRUE(query.ParamByName("a_0").IsNull());
    // The parameter is a_0; the two null tests compare with nothing and so bind nothing.
    EXPECT_EQ(query.ParamCount(), 1u);
    EXPECT_EQ(handler.SQLHandler().GetMacroName("x"), "x_5");
}

TEST_F(ParamsHandlerTest, RangeBoundsWithTheSameValueBecomeOneEquality) {
    // The two bounds on data_cvx are not neighbours and still have to be found as a pair. The
    // merged condition takes the place of the second bound, and numbering follows the merge: three
    // entries become id_setor_0 and data_cvx_1, with no gap for the bound that went away.
    params = {{"fields", "cvx.data_cvx,ge,01/02/2024;cvx.id_setor,eq,4;cvx.data_cvx,le,01/02/2024"}};
    query.AddField({"DATA_CVX", db::FieldType::Date});
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParamsFields();
    EXPECT_EQ(Filters(), "where  cvx.id_setor = :id_setor_0 and cvx.data_cvx = :data_cvx_1");
    // The day comes first in dates with slashes: 01/02/2024 is the first of February.
    EXPECT_EQ(Bound("data_cvx_1"), (db::Value{db::Date{2024, 2, 1}}));
}

TEST_F(ParamsHandlerTest, DictionaryFilters) {
    // Each kind of entry once: a list, a fixed condition, a single value, an id the dictionary
    // lacks, an entry with no id and a fixed condition given a list. The unknown and the blank id
    // are passed over without an error, and neither shows up in the SQL or in the description.
    params = {{"commands", "1,seq,4,5,6;2;3,gt,7;99,eq,1;,eq,3;2,nseq,8;"}, {"x-generate-filter-description", "N"}};
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParamsCommands();
    // Parameters here are named after COMMAND and the entry number, since a catalogued filter may
    // have no single column to name them by. The fixed condition still uses up number 1, so the
    // third entry binds COMMAND_2.
    EXPECT_EQ(Filters(),
              "where  cvx.id_ass_cvx   in (:COMMAND_0_0, :COMMAND_0_1, :COMMAND_0_2)"
              " and cvx.arquivado_cvx = 'S'"
              " and exists(select 1 from doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and "
              "ftr.id_org_ftr  > :COMMAND_2)"
              " and cvx.arquivado_cvx = 'S'");  // a fixed condition takes no list either
    EXPECT_EQ(Bound("COMMAND_0_1"), db::Value{std::string("5")});
    EXPECT_EQ(Bound("COMMAND_2"), db::Value{std::string("7")});
    // Three for the list of the first entry and one for the third.
    EXPECT_EQ(query.ParamCount(), 4u);  // the fixed condition binds nothing
    // The description joins caption, operator phrase and values. A fixed condition without an
    // operator is described by its caption alone.
    EXPECT_EQ(handler.GetFilterDescription(), "Assunto seja (4, 5, 6), Arquivados, Departamento seja maior que 7, Arquivados não seja (8)");
}

TEST_F(ParamsHandlerTest, DictionaryListInsideASubSelectIsClosedTwice) {
    params = {{"commands", "3,nseq,1,2"}};
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParamsCommands();
    // The first closing parenthesis ends the list and the second is the one the filter's own text
    // has after its "?". Losing either one would leave the sub-select unbalanced.
    EXPECT_EQ(Filters(),
              "where  exists(select 1 from doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and "
              "ftr.id_org_ftr   not  in (:COMMAND_0_0, :COMMAND_0_1))");
}

TEST_F(ParamsHandlerTest, OneHandlerForSeveralQueries) {
    // This statement brings its own where, so the same entry has to open with "where" in one query
    // and with " and" in the other.
    db::Query count;
    count.SQL().Add("select count(*) from doc_corvexa cvx where cvx.ativo = 'S'");
    count.SQL().Add("!filters");
    params = {{"fields", "cvx.id_setor,eq,5"}, {"x-generate-filter-description", ""}};
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParams();
    // Query() moves the handler to another statement but does not start it afresh: the counter and
    // the description carry on from the first query.
    handler.Query(count).QueryParams(params).HandlerParamsFields().HandlerParamsCommands();
    EXPECT_EQ(Filters(), "where  cvx.id_setor = :id_setor_0");
    // The number is 1 because the first query already used 0.
    EXPECT_EQ(count.MacroByName("filters").GetValue(), " and cvx.id_setor = :id_setor_1");
    // The phrase appears twice because both passes add to one text. A caller that wants it once
    // has to describe the filters in one pass.
    EXPECT_EQ(handler.GetFilterDescription(), "Setor igual a 5, Setor igual a 5");
}

TEST_F(ParamsHandlerTest, MonthPhraseAndMonthRange) {
    params = {{"fields", "cvx.data_cvx,meq,3"}, {"x-generate-filter-description", ""}};
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParamsFields();
    // meq compares the extracted month, so its value is bound as an integer although the query
    // declares no field for the column.
    EXPECT_EQ(Filters(), "where  extract(month from cvx.data_cvx) = :data_cvx_0");
    EXPECT_EQ(Bound("data_cvx_0"), db::Value{std::int32_t{3}});
    // data_cvx has no caption in the dictionary and appears under its own name; month 3 is written
    // as "mar".
    EXPECT_EQ(handler.GetFilterDescription(), "Mês da data de data_cvx igual a mar");
    // An operator in capitals is year equality.
    params["fields"] = "cvx.data_cvx,EQ,2024";
    // The handler sees the changed entry without another QueryParams() call, because it refers to
    // the fixture's dictionary of parameters. The new condition is added after the first and takes
    // number 1.
    handler.HandlerParamsFields();
    // Operators are matched with their case: "EQ" is not "eq", and 2024 is bound as a year instead
    // of as text.
    EXPECT_EQ(Bound("data_cvx_1"), db::Value{std::int32_t{2024}});
    EXPECT_NE(Filters().find(" and extract(year from cvx.data_cvx) = :data_cvx_1"), std::string::npos);
}

TEST_F(ParamsHandlerTest, Sorting) {
    struct Case {
        bool macro;
        std::string sort;
        // Added lines are joined with "|", so the expectation also shows where one line ends and
        // the next begins.
        std::string expected;  // the macro value, or the lines added
    };
    // A direction may follow a comma or a space, and one entry may hold several columns when they
    // use the space form, as in "cvx.a desc, b". Entries that are all blank must not leave a bare
    // "order by". In the last case column, direction and next column each land on a separate line.
    const Case cases[] = {
        {true, "cvx.data_cvx,desc;cvx.id_cvx", "order by cvx.data_cvx desc, cvx.id_cvx"},
        {true, "cvx.a desc, b;", "order by cvx.a desc, b"},
        {true, ";;", ""},
        {false, "cvx.data_cvx,asc;cvx.id_cvx", "order by cvx.data_cvx| asc|, cvx.id_cvx"},
    };
    for (const auto& c : cases) {
        db::Query q;
        q.SQL().Add("select * from doc_corvexa cvx");
        if (c.macro) q.SQL().Add("!sort");
        TQueryParams p = {{"sort", c.sort}};
        auto handler = MakeHandler();
        handler.Query(q).QueryParams(p).HandlerParamsSort();
        if (c.macro) {
            EXPECT_EQ(q.MacroByName("sort").GetValue(), c.expected) << c.sort;
        } else {
            std::string added;
            for (std::size_t i = 1; i < q.SQL().Count(); ++i) added += (i > 1 ? "|" : "") + q.SQL()[i];
            EXPECT_EQ(added, c.expected) << c.sort;
        }
        EXPECT_EQ(p.at("sort"), c.sort);  // without a query name the dictionary stays
    }
}

TEST_F(ParamsHandlerTest, SortByQueryNameLeavesTheOtherEntries) {
    // The name before the first dot selects the entry. It is compared without regard to case, so
    // QRYPRINCIPAL counts, and as a whole, so qryPrincipalTotal does not match although it begins
    // the same way. The prefix is cut off before the column is written.
    params = {{"sort", "qryPrincipal.cvx.data_cvx,desc;qryCount.cvx.x;QRYPRINCIPAL.cvx.id_cvx;qryPrincipalTotal.y"}};
    // Set beforehand so that its clearing can be seen: once the statement is ordered by the
    // request, the index order of the query is dropped.
    query.SetIndexFieldNames("ID_CVX");
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParamsSortByQueryName();
    EXPECT_EQ(Sort(), "order by cvx.data_cvx desc, cvx.id_cvx");
    // Entries that were used are taken out of the caller's dictionary, and the others stay in
    // their order for the queries they name.
    EXPECT_EQ(params.at("sort"), "qryCount.cvx.x;qryPrincipalTotal.y");
    EXPECT_EQ(query.IndexFieldNames(), "");
}

TEST_F(ParamsHandlerTest, TheCallbackRunsBetweenFiltersAndSort) {
    params = {{"fields", "cvx.a,eq,1"}, {"sort", "cvx.a"}};
    // Copied inside the callback and checked after the run. If the callback were never called,
    // seenFilters would stay empty and its check would fail.
    std::string seenFilters, seenSort;
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParams([&](TQueryParams& p, db::Query& q) {
        // Compares addresses: the callback must receive the caller's own dictionary, so that what
        // it writes there is not lost in a copy.
        EXPECT_EQ(&p, &params);
        seenFilters = q.MacroByName("filters").GetValue();
        seenSort = q.MacroByName("sort").GetValue();
    });
    EXPECT_EQ(seenFilters, "where  cvx.a = :a_0");
    // The sort macro is still empty at this moment, although the request has a "sort" entry that
    // fills it afterwards.
    EXPECT_EQ(seenSort, "");
    EXPECT_EQ(Sort(), "order by cvx.a");
}

TEST_F(ParamsHandlerTest, Pagination) {
    struct Case {
        TQueryParams params;
        std::int64_t maxRows, skipRows;
        int rowsetSize;
    };
    // The default is 50 rows from row 0, and the rowset size follows the limit. A limit or offset
    // that is blank, not a number, negative or too large falls back to its default and raises
    // nothing. Pagination is skipped for exactly "S"; the lower-case letter and the one with a
    // trailing space do not count.
    const Case cases[] = {
        {{}, 50, 0, 50},
        {{{"ignore-pagination", "S"}}, 7, 3, 9},  // untouched
        {{{"ignore-pagination", "s"}}, 50, 0, 50},
        {{{"ignore-pagination", "S "}}, 50, 0, 50},
        {{{"limit", "10"}, {"offset", "20"}}, 10, 20, 10},
        {{{"limit", "abc"}, {"offset", "x"}}, 50, 0, 50},
        {{{"limit", " "}, {"offset", ""}}, 50, 0, 50},
        {{{"limit", "99999999999"}}, 50, 0, 50},
        {{{"offset", "-5"}}, 50, 0, 50},
    };
    for (const auto& c : cases) {
        db::Query q;
        // Three values that differ from the defaults and from each other, so a query left alone
        // cannot be mistaken for one that was reset to 50, 0 and 50.
        q.SetMaxRows(7);
        q.SetSkipRows(3);
        q.SetRowsetSize(9);
        TQueryParams p = c.params;
        auto handler = MakeHandler();
        handler.Query(q).QueryParams(p).SetPagination();
        EXPECT_EQ(q.MaxRows(), c.maxRows);
        EXPECT_EQ(q.SkipRows(), c.skipRows);
        EXPECT_EQ(q.RowsetSize(), c.rowsetSize);
    }
}

// Injection attempts and malformed entries: refused with a message naming
// the parameter and the entry, and nothing of them reaches the query.
TEST_F(ParamsHandlerTest, BadEntriesAreRefusedBeforeReachingTheQuery) {
    struct Case {
        const char* param;
        const char* value;
        const char* expected;  // part of the message
    };
    // The rows fail at different points: the column name, the number of values, the range of a
    // month, the conversion of a value, the sort direction. Where several entries are given, the
    // message must quote the offending one, as with "drop table doc_corvexa" after a valid-looking
    // cvx.id. Operators are not trimmed: " c" with a leading space is unknown and is taken as year
    // equality.
    const Case cases[] = {
        {"fields", "cvx.id') or ('1'='1,eq,5", "\"fields\": \"cvx.id') or ('1'='1,eq,5\""},
        {"fields", "cvx.id--,eq,5", "is not a column name"},
        {"fields", "cvx.id/*,eq,5", "is not a column name"},
        {"fields", "cvx.id;drop table doc_corvexa", "\"drop table doc_corvexa\""},
        {"fields", "1 union select rdb$relation_name from rdb$relations,eq,1", "is not a column name"},
        {"fields", "(select first 1 senha from aut_usuario),eq,x", "is not a column name"},
        {"fields", "a.b.c,eq,1", "is not a column name"},
        // Values of the session, not columns: a prefix walk would read them.
        {"fields", "CURRENT_USER,begin,S", "\"CURRENT_USER\" is not a column name"},
        {"fields", "current_role,c,A", "is not a column name"},
        {"fields", "cvx.id,eq,1;Current_Connection,gt,5", "is not a column name"},
        {"fields", "USER,eeq,A", "is not a column name"},
        {"sort", "current_transaction", "is not a list of column names"},
        {"fields", " cvx.id,eq,1", "is not a column name"},
        {"fields", "cvx.id,gap,1", "the operator gap takes 2 values"},
        {"fields", "cvx.id,seq", "the operator seq takes at least 1 value"},
        {"fields", "cvx.id,gt", "the operator gt takes 1 value"},
        {"fields", "cvx.data,meq,13", "the month must be a number from 1 to 12"},
        {"commands", "1,gap,5", "\"commands\": \"1,gap,5\""},
        // An unknown operator is year equality: a text value does not convert.
        {"fields", "cvx.titulo_cvx,like,obra", "'obra' is not a valid integer value"},
        {"fields", "cvx.titulo_cvx,eq,x;cvx.titulo_cvx, c,obra", "'obra' is not a valid integer value"},
        {"sort", "cvx.id;select 1", "\"select 1\" is not a list of column names"},
        {"sort", "cvx.id) union select 1 --", "is not a list of column names"},
        {"sort", "cvx.id,asc'", "\"sort\": \"cvx.id,asc'\""},
        {"sort", "cvx.id,descending", "the direction must be asc or desc"},
        {"sort", "cvx.id desc,desc", "the direction is given twice"},
        {"sort", "cvx.a,cvx.b,desc", "a direction after a comma takes one column"},
        {"sort", "(select 1)", "is not a list of column names"},
        {"sort", "cvx.id; delete from x", "is not a list of column names"},
        {"sort", "1", "is not a list of column names"},
    };
    for (const auto& c : cases) {
        db::Query q;
        q.SQL().Add("select * from doc_corvexa cvx");
        q.SQL().Add("!filters");
        q.SQL().Add("!sort");
        TQueryParams p = {{c.param, c.value}};
        auto handler = MakeHandler();
        try {
            handler.Query(q).QueryParams(p).HandlerParams();
            // Records a failure and goes on, so one accepted entry does not hide the remaining
            // rows.
            ADD_FAILURE() << "accepted " << c.param << "=" << c.value;
        } catch (const ERequestParams& e) {
            const std::string message = e.what();
            // rfind with position 0 tests whether the message begins with the prefix, without
            // searching further.
            EXPECT_EQ(message.rfind("[RequestParams] ", 0), 0u) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        }
        // The statement itself has none of these characters, and neither do the plain eq
        // conditions that a row may get accepted before its bad entry. Finding one would mean that
        // refused text was written into the SQL.
        EXPECT_EQ(q.ExpandedSQL().find_first_of("'();-/"), std::string::npos) << q.ExpandedSQL();
    }
}

// A list at the cap is written whole (in the macro, or one line per piece
// without it) and every value bound; one value more, or too many entries in
// the request, is refused before anything reaches the query.
TEST_F(ParamsHandlerTest, LongListsAreWrittenWholeAndTheRequestIsCapped) {
    const std::size_t cap = RequestParams::kMaxValuesPerEntry;
    // Builds "ASS.ID_ASS,seq,1,2,...", so the value i ends up in the parameter with suffix i - 1.
    // Passed as "commands" below, its id is not in the dictionary, but the count is refused before
    // that matters.
    auto list = [](std::size_t count) {
        std::string entry = "ASS.ID_ASS,seq";
        for (std::size_t i = 1; i <= count; ++i) entry += "," + std::to_string(i);
        return entry;
    };
    for (const bool withMacro : {true, false}) {
        db::Query q;
        q.SQL().Add("select * from doc_assunto ass");
        if (withMacro) q.SQL().Add("!filters");
        TQueryParams p = {{"fields", list(cap)}};
        auto handler = MakeHandler();
        handler.Query(q).QueryParams(p).HandlerParamsFields();
        // Places count from 0, so with a cap of 1000 the last name is :ID_ASS_0_999 and its value
        // is 1000.
        const std::string last = ":ID_ASS_0_" + std::to_string(cap - 1);
        if (withMacro) {
            const std::string value = q.MacroByName("filters").GetValue();
            EXPECT_EQ(value.rfind("where  ASS.ID_ASS  in ( :ID_ASS_0_0, :ID_ASS_0_1, ", 0), 0u) << value.substr(0, 80);
            // The 3 covers the comma and space before the last name and the parenthesis after it.
            EXPECT_EQ(value.substr(value.size() - last.size() - 3), ", " + last + ")");
        } else {
            // The select, the line that opens the list, one line per value and the closing
            // parenthesis: 1 + 1 + 1000 + 1 = 1003 lines. This is an ASSERT because the lines are
            // indexed next.
            ASSERT_EQ(q.SQL().Count(), cap + 3);
            EXPECT_EQ(q.SQL()[1], "where  ASS.ID_ASS  in ( ");
            EXPECT_EQ(q.SQL()[2], ":ID_ASS_0_0");
            // The value at place k stands on line k + 2, so the last one, k = cap - 1, is on line
            // cap + 1.
            EXPECT_EQ(q.SQL()[cap + 1], ", " + last);
            EXPECT_EQ(q.SQL()[cap + 2], ")");
        }
        ASSERT_EQ(q.ParamCount(), cap);
        // substr(1) drops the colon, which belongs to the SQL text and not to the name.
        EXPECT_EQ(q.ParamByName(last.substr(1)).GetValue(), db::Value{std::to_string(cap)});
    }

    std::string manyEntries;
    for (std::size_t i = 0; i < RequestParams::kMaxEntriesPerRequest; ++i) manyEntries += "cvx.a,eq,1;";
    struct Case {
        TQueryParams params;
        const char* expected;
    };
    // There are three limits: 1000 values in an entry, 100 entries and 2000 values in the request.
    // The third row reaches 101 with 100 filters and one sort column. The last two reach 2001 as
    // 1000 + 1000 + 1, and in the final row the thousand commas after "1,seq" make a thousand
    // empty values, which count like the others.
    const Case cases[] = {
        {{{"fields", list(cap + 1)}},
         "[RequestParams] Too many values in the entry 1 of the parameter \"fields\": 1001 (at most 1000)"},
        {{{"fields", "cvx.a,eq,1"}, {"commands", "1,eq,2;" + list(5000)}},
         "[RequestParams] Too many values in the entry 2 of the parameter \"commands\": 5000 (at most 1000)"},
        // Counted over the three parameters together; blank entries do not count.
        {{{"fields", manyEntries + ";;"}, {"sort", "cvx.a"}},
         "[RequestParams] Too many entries in the request: 101 in \"fields\", \"commands\" and \"sort\" together "
         "(at most 100)"},
        // Each entry within its cap, the request past its own.
        {{{"fields", list(cap) + ";" + list(cap) + ";cvx.a,eq,1"}},
         "[RequestParams] Too many values in the request: 2001 in the entries of \"fields\" and \"commands\" "
         "together (at most 2000, setup key valoresMaximosFiltros)"},
        {{{"fields", list(cap)}, {"commands", "1,seq" + std::string(cap, ',') + ";2,eq,5"}},
         "[RequestParams] Too many values in the request: 2001 in the entries of \"fields\" and \"commands\" "
         "together (at most 2000, setup key valoresMaximosFiltros)"},
    };
    for (const auto& c : cases) {
        db::Query q;
        q.SQL().Add("select * from doc_corvexa cvx");
        q.SQL().Add("!filters");
        q.SQL().Add("!sort");
        TQueryParams p = c.params;
        auto handler = MakeHandler();
        try {
            handler.Query(q).QueryParams(p).HandlerParams();
            ADD_FAILURE() << "accepted " << c.expected;
        } catch (const ERequestParams& e) {
            EXPECT_STREQ(e.what(), c.expected);
        }
        // Both macros expand to nothing, leaving their two empty lines. Even the entries that were
        // within the limits have written nothing, so the counting comes before the first
        // condition.
        EXPECT_EQ(q.ExpandedSQL(), "select * from doc_corvexa cvx\n\n");
    }
    // At the entry cap exactly, the request goes through.
    db::Query q;
    q.SQL().Add("select * from doc_corvexa cvx");
    TQueryParams p = {{"fields", manyEntries}};
    auto handler = MakeHandler();
    EXPECT_NO_THROW(handler.Query(q).QueryParams(p).HandlerParams());
    // The entries are identical, but they are not folded into one: the entry number gives each its
    // own parameter, a_0 to a_99.
    EXPECT_EQ(q.ParamCount(), RequestParams::kMaxEntriesPerRequest);

    // At the request's value cap exactly, too; a site may set a lower one.
    db::Query atValueCap;
    atValueCap.SQL().Add("select * from doc_assunto ass");
    TQueryParams twoLists = {{"fields", list(cap) + ";" + list(cap)}};
    EXPECT_NO_THROW(MakeHandler().Query(atValueCap).QueryParams(twoLists).HandlerParams());
    EXPECT_EQ(atValueCap.ParamCount(), 2 * cap);
    db::Query lowered;
    lowered.SQL().Add("select * from doc_assunto ass");
    // Two values in the first entry and one in the second, three in all against the limit of 2 set
    // below. The first entry alone would fit.
    TQueryParams three = {{"fields", "ass.id_ass,seq,1,2;ass.id_ass,ne,3"}};
    auto site = MakeHandler();
    site.SetMaxValuesPerRequest(2);
    EXPECT_THROW(site.Query(lowered).QueryParams(three).HandlerParams(), ERequestParams);
    // The first entry was not bound either: the total is checked before the conditions are
    // written.
    EXPECT_EQ(lowered.ParamCount(), 0u);
}

// What the filters write into a query is reported to the request's memory
// account after each step, which refuses a request past its limit.
TEST_F(ParamsHandlerTest, WhatTheFiltersHoldCountsAgainstTheRequestMemory) {
    // The account is read in the return expression, while the query and the handler still exist,
    // so it shows what they hold and not what is left after they are destroyed.
    auto run = [this](corvexa::MemoryAccount& account, std::size_t values) {
        db::Query q;
        q.SQL().Add("select * from doc_assunto ass");
        q.SQL().Add("!filters");
        std::string entry = "ASS.DESCRICAO_ASS,seq";
        // Each value is 40 characters long, which gives the size checks below a known amount of
        // text per value.
        for (std::size_t i = 0; i < values; ++i) entry += "," + std::string(40, 'a' + static_cast<char>(i % 26));
        TQueryParams p = {{"fields", entry}};
        auto handler = MakeHandler();
        // The handler reports a holder and the bytes it has, and the account may throw from inside
        // this call. That is how the limit stops the filters part of the way.
        handler.SetMemoryCharge([&account](const void* holder, std::uint64_t bytes) { account.Set(holder, bytes); });
        handler.Query(q).QueryParams(p).HandlerParams();
        return account.Used();
    };
    corvexa::MemoryPool pool(1 << 30);
    corvexa::MemoryAccount roomy(1 << 30, "memoriaMaximaRelatorioMB", pool);
    const std::uint64_t few = run(roomy, 10);
    // A second account, so that the first run's bytes do not mix into the second figure.
    corvexa::MemoryAccount roomy2(1 << 30, "memoriaMaximaRelatorioMB", pool);
    const std::uint64_t many = run(roomy2, 1000);
    // Each value: its parameter, its text and its place in the statement.
    EXPECT_GT(many - few, 990u * (40 + sizeof(db::Param)));
    // 64 KB is 65,536 bytes. The text of a thousand values is 40,000 and would fit, so the refusal
    // below depends on the parameters and the statement being counted as well.
    corvexa::MemoryAccount small(64 * 1024, "memoriaMaximaRelatorioMB", pool);
    EXPECT_NO_THROW(run(small, 10));
    try {
        run(small, 1000);
        ADD_FAILURE() << "a thousand long values held within 64 KB";
    } catch (const corvexa::MemoryLimitExceeded& e) {
        // The message has to name the setting given to the account, so that the reader knows which
        // limit was reached.
        EXPECT_NE(std::string(e.what()).find("memoriaMaximaRelatorioMB"), std::string::npos) << e.what();
    }
}

// The refusal names the place the condition would take, as the database
// does, and leaves the query as it was; a list of other columns replaces the
// default one.
TEST_F(ParamsHandlerTest, ProtectedColumnsAreRefusedLikeUnknownOnes) {
    struct Case {
        std::vector<std::string> protectedColumns;  // empty: the defaults
        const char* fields;
        const char* error;  // "" when accepted
    };
    // A protected column still accepts eq with a whole value; begin, c, ge, seq, yeq and nnull are
    // refused. The position is that of the column in the filter line: "where  " has 7 characters,
    // so the column starts at 8, and "extract(year from " adds 18, which gives 26. A parameter
    // counts as the one character "?": after "where  cvx.id_cvx = ? and " the next column starts
    // at 27. The alias plays no part in the match, and "*" stands for any beginning of the name.
    const Case cases[] = {
        {{}, "cvx.codigo_acesso_cvx,eq,606", ""},
        {{}, "cvx.codigo_acesso_cvx,begin,606",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-CVX.CODIGO_ACESSO_CVX\n-At line 2, column 8"},
        {{}, "cvx.id_cvx,eq,1;Codigo_Acesso_Curto_Cvx,seq,1,2",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-CODIGO_ACESSO_CURTO_CVX\n-At line 2, column "
         "27"},
        // Personal data: documents, contacts, and by their names birth dates,
        // passwords and keys of tables the statements join.
        {{}, "pes.documento_pes,eq,987.654.321-00", ""},
        {{}, "pes.documento_pes,begin,987",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-PES.DOCUMENTO_PES\n-At line 2, column 8"},
        {{}, "pco.contato_pco,c,@",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-PCO.CONTATO_PCO\n-At line 2, column 8"},
        {{}, "pes.data_nascimento_pes,yeq,1990",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-PES.DATA_NASCIMENTO_PES\n-At line 2, column "
         "26"},
        {{}, "usr.senha_usr,ge,a",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-USR.SENHA_USR\n-At line 2, column 8"},
        {{}, "emp.EMAIL,nnull",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-EMP.EMAIL\n-At line 2, column 8"},
        {{}, "pes.nome_pes,begin,Jo", ""},  // a name is printed by the reports anyway
        {{"pes.cpf_pes"}, "cvx.codigo_acesso_cvx,begin,606", ""},
        {{"pes.cpf_pes"}, "p.CPF_PES,c,123",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-P.CPF_PES\n-At line 2, column 8"},
        {{"*_PES"}, "pes.nome_pes,begin,Jo",
         "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-PES.NOME_PES\n-At line 2, column 8"},
        {{"*_PES"}, "cvx.codigo_acesso_cvx,c,1", ""},  // the site's list replaces the defaults
    };
    for (const auto& c : cases) {
        db::Query q;
        q.SQL().Add("select cvx.id_cvx from doc_corvexa cvx");
        q.SQL().Add("!filters");
        TQueryParams p = {{"fields", c.fields}};
        auto handler = MakeHandler();
        // An empty list in the row means the setter is not called, because calling it would
        // replace the defaults.
        if (!c.protectedColumns.empty()) handler.SQLHandler().SetProtectedColumns(c.protectedColumns);
        handler.Query(q).QueryParams(p);
        if (std::string(c.error).empty()) {
            EXPECT_NO_THROW(handler.HandlerParamsFields()) << c.fields;
            continue;
        }
        try {
            handler.HandlerParamsFields();
            ADD_FAILURE() << "accepted " << c.fields;
        } catch (const db::EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // Only the conditions before the refused one remain.
        EXPECT_EQ(q.ExpandedSQL().find("CODIGO"), std::string::npos) << q.ExpandedSQL();
        EXPECT_EQ(q.ExpandedSQL().find('\x01'), std::string::npos);
    }
}

TEST_F(ParamsHandlerTest, ValuesThatDoNotConvertLeaveTheQueryAsItWas) {
    // Declaring the field is what makes the value below an integer; as text "5 or 1=1" would
    // simply be bound.
    query.AddField({"ID_SETOR", db::FieldType::Integer});
    params = {{"fields", "cvx.id_setor,eq,5 or 1=1"}};
    auto handler = MakeHandler();
    try {
        handler.Query(query).QueryParams(params).HandlerParamsFields();
        FAIL();
    } catch (const EConvertError& e) {
        // The whole text has to be a number. The leading 5 is not taken by itself.
        EXPECT_STREQ(e.what(), "[RequestParams] '5 or 1=1' is not a valid integer value");
    }
    // The value is converted before the condition is written, so the failure leaves no condition
    // without its parameter.
    EXPECT_EQ(Filters(), "");
    // A date-like name needs the catalogue, hence a connection.
    params = {{"fields", "cvx.dta_inc_cvx,eq,01/01/2024"}};
    // The query has no connection to ask for the type, and the handler raises the error instead of
    // quietly binding the value as text.
    EXPECT_THROW(handler.HandlerParamsFields(), corvexa::Exception);
    EXPECT_EQ(Filters(), "");
}

TEST_F(ParamsHandlerTest, TheCatalogueKnowsFirebirdAndPostgreSQLOnly) {
    db::Connection other;
    other.SetParams({"DriverID=MSSQL", "Database=x"});
    query.SetConnection(&other);
    // "x-find-data-type" makes the handler look up types in the database catalogue. Without it the
    // same entry in WorkedExample is bound as text and needs no connection.
    params = {{"fields", "cvx.id_setor,eq,5"}, {"x-find-data-type", ""}};
    auto handler = MakeHandler();
    try {
        handler.Query(query).QueryParams(params).HandlerParamsFields();
        FAIL();
    } catch (const ERequestParams& e) {
        // The lookup depends on the driver, and the refusal names the one found in the
        // connection's parameters.
        EXPECT_STREQ(e.what(), "[RequestParams] No implementation to get field type for MSSQL");
    }
    EXPECT_EQ(Filters(), "");
}

}  // namespace
