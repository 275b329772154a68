// The filter builder against the fixture database: every operator in both
// forms runs on Firebird and selects the same processes as a hand-written
// condition with literal values; values are bound with the column's type;
// the data dictionary and the type catalogue are read from the database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "DemoDatabase.h"
#include "framework/Request.Params.SQL.h"
#include "framework/Request.Params.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

class FilterDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        file_ = (std::filesystem::temp_directory_path() /
                 ("corvexa-params-" + std::to_string(::getpid()) + ".fdb"))
                    .string();
        std::filesystem::remove(file_);
        demo::CreateFixtureDatabase(demo::EmbeddedParams(file_));
    }
    static void TearDownTestSuite() { std::filesystem::remove(file_); }

    static std::unique_ptr<db::Connection> NewConnection() {
        auto connection = std::make_unique<db::Connection>();
        connection->SetParams(demo::EmbeddedParams(file_));
        return connection;
    }

    TParamsHandler MakeHandler() {
        return TParamsHandler(
            [] { return std::unique_ptr<IDataDictionary>(std::make_unique<TDataDictionaryImpl>(NewConnection())); });
    }

    void SetUp() override { connection = NewConnection(); }

    // The processes a statement selects, by id.
    std::set<std::int64_t> Ids(db::Query& query) {
        std::set<std::int64_t> ids;
        for (query.Open(); !query.Eof(); query.Next()) ids.insert(query.Fields(0).AsLargeInt());
        query.Close();
        return ids;
    }

    std::set<std::int64_t> Reference(const std::string& where) {
        db::Query reference(connection.get());
        reference.SQL().Add("select cvx.id_cvx from doc_corvexa cvx where " + where);
        return Ids(reference);
    }

    std::unique_ptr<db::Query> MainQuery() {
        auto query = std::make_unique<db::Query>(connection.get(), "qryPrincipal");
        query->SQL().Add("select cvx.id_cvx from doc_corvexa cvx");
        query->SQL().Add("!filters");
        query->SQL().Add("!sort");
        return query;
    }

    static inline std::string file_;
    std::unique_ptr<db::Connection> connection;
};

enum class Bound { Text, Int32, Int64, Date, DateTime, Nothing };

Bound KindOf(const db::Value& value) {
    if (std::holds_alternative<std::string>(value)) return Bound::Text;
    if (std::holds_alternative<std::int32_t>(value)) return Bound::Int32;
    if (std::holds_alternative<std::int64_t>(value)) return Bound::Int64;
    if (std::holds_alternative<db::Date>(value)) return Bound::Date;
    if (std::holds_alternative<db::DateTime>(value)) return Bound::DateTime;
    return Bound::Nothing;
}

struct OperatorCase {
    const char* key;        // "fields" or "commands"
    const char* value;
    const char* reference;  // the same condition written by hand
    const char* parameter;  // a parameter the entry binds ("" when none)
    Bound kind;             // its type when the catalogue is asked
};

// One entry per operator and form. The fixture has eight processes.
const OperatorCase kOperatorCases[] = {
    {"fields", "cvx.id_setor,eq,1", "cvx.id_setor = 1", "id_setor_0", Bound::Int32},
    {"fields", "cvx.id_setor,gt,1", "cvx.id_setor > 1", "id_setor_0", Bound::Int32},
    {"fields", "cvx.numero_cvx,ge,6", "cvx.numero_cvx >= 6", "numero_cvx_0", Bound::Int32},
    {"fields", "cvx.numero_cvx,lt,3", "cvx.numero_cvx < 3", "numero_cvx_0", Bound::Int32},
    {"fields", "cvx.numero_cvx,le,3", "cvx.numero_cvx <= 3", "numero_cvx_0", Bound::Int32},
    {"fields", "cvx.id_setor,ne,1", "cvx.id_setor <> 1", "id_setor_0", Bound::Int32},
    {"fields", "cvx.numero_cvx,gap,2,5", "cvx.numero_cvx between 2 and 5", "FIRST_VALUE_numero_cvx_0", Bound::Int32},
    {"fields", "cvx.numero_cvx,ngap,2,5", "cvx.numero_cvx not between 2 and 5", "SECOND_VALUE_numero_cvx_0",
     Bound::Int32},
    {"fields", "cvx.titulo_cvx,begin,Buraco", "cvx.titulo_cvx starting with 'Buraco'", "titulo_cvx_0", Bound::Text},
    {"fields", "cvx.titulo_cvx,nbegin,Buraco", "not cvx.titulo_cvx starting with 'Buraco'", "titulo_cvx_0",
     Bound::Text},
    {"fields", "cvx.titulo_cvx,c,na", "cvx.titulo_cvx containing 'na'", "titulo_cvx_0", Bound::Text},
    {"fields", "cvx.titulo_cvx,nc,na", "not cvx.titulo_cvx containing 'na'", "titulo_cvx_0", Bound::Text},
    {"fields", "cvx.titulo_cvx,eeq,consulta", "cvx.titulo_cvx like '%consulta'", "titulo_cvx_0", Bound::Text},
    {"fields", "cvx.titulo_cvx,neeq,consulta", "cvx.titulo_cvx not like '%consulta'", "titulo_cvx_0", Bound::Text},
    {"fields", "cvx.id_arq_cvx,nnull", "cvx.id_arq_cvx is not null", "", Bound::Nothing},
    {"fields", "cvx.id_arq_cvx,null", "cvx.id_arq_cvx is null", "", Bound::Nothing},
    {"fields", "cvx.numero_cvx,seq,1,3,8", "cvx.numero_cvx in (1, 3, 8)", "numero_cvx_0_2", Bound::Int32},
    {"fields", "cvx.numero_cvx,nseq,1,3,8", "cvx.numero_cvx not in (1, 3, 8)", "numero_cvx_0_0", Bound::Int32},
    {"fields", "cvx.data_cvx,meq,3", "extract(month from cvx.data_cvx) = 3", "data_cvx_0", Bound::Int32},
    {"fields", "cvx.data_cvx,yeq,2024;cvx.id_setor,eq,2", "extract(year from cvx.data_cvx) = 2024 and cvx.id_setor = 2",
     "data_cvx_0", Bound::Int32},
    // Dates in the three shapes; date-like names ask the catalogue even
    // with the switch off.
    {"fields", "cvx.data_cvx,ge,05/03/2024", "cvx.data_cvx >= '2024-03-05'", "data_cvx_0", Bound::Date},
    {"fields", "cvx.data_cvx,le,2024-03-10", "cvx.data_cvx <= '2024-03-10'", "data_cvx_0", Bound::Date},
    {"fields", "cvx.dta_inc_cvx,lt,10.03.2024 16:20:00", "cvx.dta_inc_cvx < '2024-03-10 16:20:00'", "dta_inc_cvx_0",
     Bound::DateTime},
    {"fields", "cvx.dta_inc_cvx,gap,01/03/2024,02/04/2024 11:30",
     "cvx.dta_inc_cvx between '2024-03-01' and '2024-04-02 11:30'", "FIRST_VALUE_dta_inc_cvx_0", Bound::DateTime},
    {"fields", "cvx.id_arq_cvx,eq,300", "cvx.id_arq_cvx = 300", "id_arq_cvx_0", Bound::Int64},
    // A lower and an upper bound on the same day: one equality.
    {"fields", "cvx.data_cvx,ge,05/03/2024;cvx.data_cvx,le,05/03/2024", "cvx.data_cvx = '2024-03-05'",
     "data_cvx_0", Bound::Date},
    // Dictionary filters: 1 "cvx.id_ass_cvx ?", 2 a fixed condition, 3 a sub-select.
    {"commands", "1,eq,2", "cvx.id_ass_cvx = 2", "COMMAND_0", Bound::Int32},
    {"commands", "1,gt,2", "cvx.id_ass_cvx > 2", "COMMAND_0", Bound::Int32},
    {"commands", "1,ne,2", "cvx.id_ass_cvx <> 2", "COMMAND_0", Bound::Int32},
    {"commands", "1,gap,3,5", "cvx.id_ass_cvx between 3 and 5", "SECOND_VALUE_COMMAND_0", Bound::Int32},
    {"commands", "1,ngap,3,5", "cvx.id_ass_cvx not between 3 and 5", "FIRST_VALUE_COMMAND_0", Bound::Int32},
    {"commands", "1,seq,2,3", "cvx.id_ass_cvx in (2, 3)", "COMMAND_0_1", Bound::Int32},
    {"commands", "1,nseq,2", "cvx.id_ass_cvx not in (2)", "COMMAND_0_0", Bound::Int32},
    {"commands", "1,begin,3", "cast(cvx.id_ass_cvx as varchar(12)) starting with '3'", "COMMAND_0", Bound::Int32},
    {"commands", "2", "cvx.arquivado_cvx = 'S'", "", Bound::Nothing},
    {"commands", "2,seq,1,2", "cvx.arquivado_cvx = 'S'", "", Bound::Nothing},
    {"commands", "3,eq,1",
     "exists(select 1 from doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and ftr.id_org_ftr = 1)",
     "COMMAND_0", Bound::Int32},
    {"commands", "3,seq,2,9",
     "exists(select 1 from doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and ftr.id_org_ftr in (2, 9))",
     "COMMAND_0_1", Bound::Int32},
    {"commands", "3,nseq,1",
     "exists(select 1 from doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and ftr.id_org_ftr not in (1))",
     "COMMAND_0_0", Bound::Int32},
};

TEST_F(FilterDatabaseTest, EveryOperatorRunsAndSelectsWhatItSays) {
    const auto all = Reference("1 = 1");
    ASSERT_EQ(all.size(), 8u);
    for (bool catalogue : {false, true}) {
        for (const auto& c : kOperatorCases) {
            SCOPED_TRACE(std::string(c.key) + "=" + c.value + (catalogue ? " (catalogue)" : ""));
            const auto expected = Reference(c.reference);
            EXPECT_FALSE(expected.empty());  // a case that selects something ...
            EXPECT_LT(expected.size(), all.size());  // ... and not everything

            auto query = MainQuery();
            TQueryParams params = {{c.key, c.value}};
            if (catalogue) params["x-find-data-type"] = "";
            auto handler = MakeHandler();
            handler.Query(*query).QueryParams(params).HandlerParams();
            EXPECT_EQ(Ids(*query), expected) << query->ExpandedSQL();
            if (*c.parameter) {
                const Bound kind = KindOf(query->ParamByName(c.parameter).GetValue());
                // Without the switch only date-like names are looked up.
                const bool looked = catalogue || c.kind == Bound::Date || c.kind == Bound::DateTime ||
                                    std::string(c.value).find("meq") != std::string::npos ||
                                    std::string(c.value).find("yeq") != std::string::npos;
                EXPECT_EQ(kind, looked ? c.kind : Bound::Text);
            }
        }
    }
}

TEST_F(FilterDatabaseTest, WorkedExampleWithTheProductDictionary) {
    // The dictionary holds attribute names in capitals; the look-up compares
    // them as the database's collation does.
    auto query = MainQuery();
    TQueryParams params = {{"fields", "CVX.ID_SETOR,eq,1;CVX.TITULO_CVX,c,Rua"},
                           {"commands", "3,eq,1;2"},
                           {"x-generate-filter-description", ""},
                           {"sort", "cvx.numero_cvx,desc"}};
    auto handler = MakeHandler();
    handler.Query(*query).QueryParams(params).HandlerParams();
    EXPECT_EQ(query->MacroByName("filters").GetValue(),
              "where  CVX.ID_SETOR = :ID_SETOR_0 and CVX.TITULO_CVX  like '%' || :TITULO_CVX_1 || '%'"
              " and exists(select 1 from doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and "
              "ftr.id_org_ftr  = :COMMAND_2) and cvx.arquivado_cvx = 'S'");
    EXPECT_EQ(handler.GetFilterDescription(),
              "Setor igual a 1, Título que  contenha Rua, Passou pelo departamento igual a 1, Somente arquivados");
    const auto expected = Reference(
        "cvx.id_setor = 1 and cvx.titulo_cvx containing 'Rua' and cvx.arquivado_cvx = 'S' and exists(select 1 from "
        "doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and ftr.id_org_ftr = 1)");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Ids(*query), expected);

    // A column without a caption is described by its own name; the
    // description runs on across the queries of one handler.
    auto other = MainQuery();
    params = {{"fields", "cvx.numero_cvx,gt,3"}, {"x-generate-filter-description", ""}};
    handler.Query(*other).QueryParams(params).HandlerParams();
    EXPECT_EQ(handler.GetFilterDescription(),
              "Setor igual a 1, Título que  contenha Rua, Passou pelo departamento igual a 1, Somente arquivados, "
              "numero_cvx seja maior que 3");
    EXPECT_EQ(other->MacroByName("filters").GetValue(), "where  cvx.numero_cvx > :numero_cvx_5");  // the sort entry took 4
}

TEST_F(FilterDatabaseTest, SortAndRowWindowRunInTheDatabase) {
    auto query = MainQuery();
    TQueryParams params = {{"sort", "cvx.numero_cvx,desc"}, {"limit", "3"}, {"offset", "2"}};
    auto handler = MakeHandler();
    handler.Query(*query).QueryParams(params).SetPagination().HandlerParams();
    std::vector<std::int64_t> ids;
    for (query->Open(); !query->Eof(); query->Next()) ids.push_back(query->Fields(0).AsLargeInt());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{6, 5, 4}));
}

// Sorting a grouped statement, or one whose sub-select picks its row with
// "order by", or one already ordered: the statement runs, ordered as asked.
TEST_F(FilterDatabaseTest, SortOnGroupedAndOrderedStatements) {
    const std::string grouped =
        "select count(cvx.id_cvx) as TOTAL, cvx.id_ass_cvx from doc_corvexa cvx\n"
        "where cvx.id_cvx = (select first 1 a.id_cvx from doc_corvexa a where a.id_cvx = cvx.id_cvx\n"
        "                    order by a.id_cvx desc)\n"
        "!filters\n";
    struct Case {
        std::string sql;
        std::string sort;
    };
    const Case cases[] = {
        {grouped + "group by 2", "TOTAL,desc;id_ass_cvx"},
        {grouped + "group by 2\n!sort", "TOTAL,desc;id_ass_cvx"},
        {grouped + "group by 2\norder by 1 desc", "id_ass_cvx"},
        {grouped + "group by 2\norder by 1 desc\n!sort", "id_ass_cvx"},
    };
    for (const auto& c : cases) {
        db::Query query(connection.get(), "qryPrincipal");
        query.SQL().SetText(c.sql);
        TQueryParams params = {{"sort", c.sort}, {"fields", "cvx.numero_cvx,gt,0"}};
        auto handler = MakeHandler();
        handler.Query(query).QueryParams(params).HandlerParams();
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
        for (query.Open(); !query.Eof(); query.Next())
            rows.emplace_back(query.Fields(0).AsLargeInt(), query.Fields(1).AsLargeInt());
        // The fixture's processes by subject: 3 of subject 2, 3 of 5, 2 of 3.
        EXPECT_EQ(rows, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 2}, {3, 5}, {2, 3}}))
            << query.ExpandedSQL();
    }
}

TEST_F(FilterDatabaseTest, CatalogueLookups) {
    auto query = MainQuery();
    TQueryParams params = {{"fields", "cvx.nao_existe,eq,1"}, {"x-find-data-type", ""}};
    auto handler = MakeHandler();
    try {
        handler.Query(*query).QueryParams(params).HandlerParamsFields();
        FAIL();
    } catch (const ERequestParams& e) {
        EXPECT_STREQ(e.what(), "[RequestParams] No field was find in database with the name nao_existe");
    }
    // A name of two columns with different types (ID_LOG is integer in one
    // table, bigint in another) is bound as text.
    params = {{"fields", "log.id_log,eq,5"}, {"x-find-data-type", ""}};
    handler.HandlerParamsFields();
    EXPECT_EQ(query->ParamByName("id_log_1").GetValue(), db::Value{std::string("5")});
    query = MainQuery();
    handler.Query(*query);
    // A date value that does not convert is refused before the query changes.
    params = {{"fields", "cvx.data_cvx,eq,31/02/2024"}};
    EXPECT_THROW(handler.HandlerParamsFields(), EConvertError);
    EXPECT_EQ(query->MacroByName("filters").GetValue(), "");
}

// A column the query's statement returns types the values of an entry that
// names it, before any catalogue look-up: a computed small integer refuses
// a word, a number cast to text is bound as text, and a name the catalogue
// does not know (or would look up for its date-like name) is not asked of it.
TEST_F(FilterDatabaseTest, TheQuerysOwnColumnsTypeTheValues) {
    const std::string statement =
        "select extract(weekday from cvx.dta_inc_cvx) as DIA, cast(cvx.numero_cvx as varchar(10)) as NUMERO_CVX,\n"
        "       cast(cvx.data_cvx as varchar(10)) as DATA_TEXTO, cvx.id_cvx\n"
        "from doc_corvexa cvx\n"
        "!filters";
    struct Case {
        const char* fields;
        bool catalogue;          // x-find-data-type
        const char* parameter;   // the parameter bound ("" when the entry fails)
        db::Value bound;         // its value
        const char* error;       // the conversion error otherwise
    };
    const Case cases[] = {
        {"x.dia,eq,abc", false, "", {}, "[RequestParams] 'abc' is not a valid integer value"},
        {"x.dia,eq,abc", true, "", {}, "[RequestParams] 'abc' is not a valid integer value"},
        {"X.DIA,gap,1,x2", true, "", {}, "[RequestParams] 'x2' is not a valid integer value"},
        {"x.dia,eq,2", true, "dia_0", db::Value{std::int32_t{2}}, ""},
        {"x.dia,seq,1,5", false, "dia_0_1", db::Value{std::int32_t{5}}, ""},
        // The catalogue knows NUMERO_CVX as an integer; the query makes it text.
        {"cvx.numero_cvx,eq,12", true, "numero_cvx_0", db::Value{std::string("12")}, ""},
        {"x.data_texto,eq,abc", false, "data_texto_0", db::Value{std::string("abc")}, ""},
        // The first condition names an alias the database does not know in
        // a "where"; the second entry is typed all the same.
        {"x.dia,eq,1;x.dia,eq,abc", false, "", {}, "[RequestParams] 'abc' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + (c.catalogue ? " with x-find-data-type" : ""));
        db::Query query(connection.get(), "qryPrincipal");
        query.SQL().SetText(statement);
        TQueryParams params = {{"fields", c.fields}};
        if (c.catalogue) params["x-find-data-type"] = "";
        auto handler = MakeHandler();
        if (*c.error) {
            try {
                handler.Query(query).QueryParams(params).HandlerParamsFields();
                ADD_FAILURE() << "accepted: " << query.ExpandedSQL();
            } catch (const EConvertError& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            continue;
        }
        handler.Query(query).QueryParams(params).HandlerParamsFields();
        EXPECT_EQ(query.ParamByName(c.parameter).GetValue(), c.bound);
    }

    // A number typed by the query's column selects the same rows as the
    // literal: the fixture has four processes made on a Tuesday.
    db::Query query(connection.get(), "qryPrincipal");
    query.SQL().SetText("select * from (" + statement.substr(0, statement.find("\n!filters")) + ") x\n!filters");
    TQueryParams params = {{"fields", "x.dia,eq,2"}};
    auto handler = MakeHandler();
    handler.Query(query).QueryParams(params).HandlerParamsFields();
    EXPECT_EQ(query.ParamByName("dia_0").GetValue(), db::Value{std::int32_t{2}});
    std::set<std::int64_t> ids;
    for (query.Open(); !query.Eof(); query.Next()) ids.insert(query.FieldByName("ID_CVX").AsLargeInt());
    EXPECT_EQ(ids, Reference("extract(weekday from cvx.dta_inc_cvx) = 2"));
    EXPECT_EQ(ids.size(), 4u);
}

// The access codes: compared whole with "eq", a citizen's look-up works;
// any other operator is answered exactly as for a column the database does
// not have, so that no count or row can tell a code piece by piece.
TEST_F(FilterDatabaseTest, ProtectedColumnsCompareOnlyWhole) {
    auto run = [&](const std::string& fields, bool findDataType) {
        auto query = MainQuery();
        TQueryParams params = {{"fields", "cvx.id_cvx,eq,1;" + fields}};
        if (findDataType) params["x-find-data-type"] = "";
        auto handler = MakeHandler();
        handler.Query(*query).QueryParams(params).SetPagination().HandlerParams();
        return Ids(*query);
    };
    // The error and its type's name, with the column's name made alike.
    auto refusal = [&](const std::string& fields, bool findDataType) -> std::string {
        try {
            run(fields, findDataType);
        } catch (const corvexa::Exception& e) {
            std::string message = std::string(e.ClassName()) + ": " + e.what();
            for (const char* name : {"NAO_EXISTE", "nao_existe"}) {
                const std::string replacement =
                    name[0] == 'N' ? "CODIGO_ACESSO_CVX" : "codigo_acesso_cvx";
                for (auto at = message.find(name); at != std::string::npos; at = message.find(name))
                    message.replace(at, std::string(name).size(), replacement);
            }
            return message;
        }
        return "accepted";
    };

    EXPECT_EQ(run("cvx.codigo_acesso_cvx,eq,A1B2C3D4", false), (std::set<std::int64_t>{1}));
    EXPECT_EQ(run("CVX.CODIGO_ACESSO_CURTO_CVX,eq,A1B2C3", true), (std::set<std::int64_t>{1}));
    EXPECT_EQ(run("cvx.codigo_acesso_cvx,eq,A1B2C3D5", false), (std::set<std::int64_t>{}));
    // The same bounds merged into one equality are an equality.
    EXPECT_EQ(run("cvx.codigo_acesso_cvx,ge,A1B2C3D4;cvx.codigo_acesso_cvx,le,A1B2C3D4", false),
              (std::set<std::int64_t>{1}));

    const char* const probes[] = {"begin,A1", "c,B2", "gt,A", "gap,A,B", "seq,A1B2C3D4", "nbegin,Z",
                                  "eeq,D4",   "ne,x", "null",  "meq,1",   "yeq,2024",       "EQ,A1B2C3D4"};
    for (const char* probe : probes) {
        for (const bool findDataType : {false, true}) {
            const std::string expected = refusal(std::string("cvx.nao_existe,") + probe, findDataType);
            EXPECT_NE(expected, "accepted") << probe;
            EXPECT_EQ(refusal(std::string("cvx.codigo_acesso_cvx,") + probe, findDataType), expected)
                << probe << (findDataType ? " with x-find-data-type" : "");
        }
    }
    // Alias and case do not matter; the short code is protected too.
    EXPECT_NE(refusal("X.Codigo_Acesso_Curto_Cvx,begin,A", false), "accepted");
    EXPECT_NE(refusal("codigo_acesso_cvx,c,1", false), "accepted");
}

TEST_F(FilterDatabaseTest, DataDictionaryLookups) {
    TDataDictionaryImpl dictionary(NewConnection());
    EXPECT_EQ(dictionary.GetFilterSQL("1"), "cvx.id_ass_cvx ?");
    EXPECT_EQ(dictionary.GetFilterSQL(""), "");
    EXPECT_EQ(dictionary.GetFilterSQL("999"), "");
    EXPECT_EQ(dictionary.GetFilterAttributeName("1"), "ID_ASS_CVX");
    EXPECT_EQ(dictionary.GetFilterAttributeName("999"), "");
    EXPECT_EQ(dictionary.GetFilterCaption("2"), "Somente arquivados");
    EXPECT_EQ(dictionary.GetAttributeCaption("TITULO_CVX"), "Título");
    EXPECT_EQ(dictionary.GetAttributeCaption("SEM_LEGENDA"), "SEM_LEGENDA");
    // An id the dictionary does not hold skips the entry.
    auto query = MainQuery();
    TQueryParams params = {{"commands", "999,eq,1;"}};
    auto handler = MakeHandler();
    handler.Query(*query).QueryParams(params).HandlerParamsCommands();
    EXPECT_EQ(query->MacroByName("filters").GetValue(), "");
}

}  // namespace
