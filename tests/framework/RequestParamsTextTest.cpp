// The texts of the filter builder, without a database: operators, splitting,
// validation of identifiers, condition texts, phrases and value conversion.
#include <gtest/gtest.h>

#include "framework/Request.Params.SQL.h"
#include "framework/Request.Params.h"

namespace {

using Kind = TSQLHandler::TValueKind;
using RequestParams::Split;

TFilter Column(const std::string& field, TCondicaoFiltro condition, std::vector<std::string> values = {},
               const std::string& macro = "P_0") {
    TFilter filter;
    filter.FieldName = field;
    filter.MacroField = macro;
    filter.Condition = condition;
    filter.Filters = std::move(values);
    return filter;
}

TFilter Dictionary(const std::string& fragment, TCondicaoFiltro condition, std::vector<std::string> values = {},
                   const std::string& macro = "COMMAND_1") {
    TFilter filter = Column(fragment, condition, std::move(values), macro);
    filter.FieldId = "7";
    return filter;
}

TEST(RequestParamsText, OperatorShortNamesRoundTripAndUnknownIsYear) {
    const char* names[] = {"eq",  "gt",   "ge",  "lt",    "le",     "ne", "gap",  "begin", "c",   "eeq",
                           "nnull", "null", "seq", "ngap", "nbegin", "nc", "neeq", "nseq",  "meq", "yeq"};
    for (int i = 0; i < 20; ++i) {
        const auto condition = CondicaoFromShortName(names[i]);
        EXPECT_EQ(static_cast<int>(condition), i) << names[i];
        EXPECT_STREQ(CondicaoToShortName(condition), names[i]);
    }
    for (const char* other : {"EQ", " eq", "eq ", "", "between", "Gt"})
        EXPECT_EQ(CondicaoFromShortName(other), TCondicaoFiltro::ANO_IGUAL) << '"' << other << '"';
    int negated = 0;
    for (int i = 0; i < 20; ++i) negated += CondicaoIsNegated(static_cast<TCondicaoFiltro>(i));
    EXPECT_EQ(negated, 6);
    EXPECT_TRUE(CondicaoIsNegated(TCondicaoFiltro::NAO_NULO));
    EXPECT_FALSE(CondicaoIsNegated(TCondicaoFiltro::NULO));
}

TEST(RequestParamsText, SplitKeepsEmptyPiecesAndBlanks) {
    EXPECT_EQ(Split("a;b;", ';'), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(Split("", ';'), (std::vector<std::string>{""}));
    EXPECT_EQ(Split("x, eq,,5", ','), (std::vector<std::string>{"x", " eq", "", "5"}));
}

TEST(RequestParamsText, RangeMerge) {
    struct Case {
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        // Same value on both bounds: one equality at the end of the list.
        {{"cvx.data,ge,01/02/2024", "cvx.id,eq,3", "cvx.data,le,01/02/2024"},
         {"cvx.id,eq,3", "cvx.data,eq,01/02/2024"}},
        {{"a,lt,5", "a,gt,5"}, {"a,eq,5"}},
        // Different values, or ge with ge: two conditions stay.
        {{"a,ge,1", "a,le,2"}, {"a,ge,1", "a,le,2"}},
        {{"a,ge,1", "a,ge,1"}, {"a,ge,1", "a,ge,1"}},
        // The match is exact: case and field count.
        {{"a,ge,1", "A,le,1"}, {"a,ge,1", "A,le,1"}},
        // A bound merged once is not merged again.
        {{"a,ge,5", "a,le,5", "a,ge,5"}, {"a,ge,5", "a,eq,5"}},
        {{"a,ge", "a,le"}, {"a,ge", "a,le"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RequestParams::MergeRanges(c.in), c.out);
}

TEST(RequestParamsText, ColumnReferenceValidation) {
    for (const char* good : {"cvx.id_setor", "id_setor", "CVX.ID$X", "_a._b", "$x", "a1.b2"})
        EXPECT_TRUE(RequestParams::IsColumnReference(good)) << good;
    for (const char* bad : {"", " cvx.id", "cvx.id ", "1a", "a.1b", "a.b.c", "a.", ".a", "a-b", "a'b", "a;b",
                            "a--", "a/*x*/", "a)", "(a", "a b", "id_setor or 1=1", "a.b||c", "ação", "a\tb",
                            "a,b"})
        EXPECT_FALSE(RequestParams::IsColumnReference(bad)) << bad;
    // Keywords pass as identifiers: they are harmless as a column and the
    // database refuses them there.
    EXPECT_TRUE(RequestParams::IsColumnReference("select"));
}

TEST(RequestParamsText, OrderExpressionValidation) {
    for (const char* good : {"cvx.data", "a desc", "a DESC, b asc", " a , b ", "a,b,c", "a  Asc", "x.y desc ,z"})
        EXPECT_TRUE(RequestParams::IsOrderExpression(good)) << good;
    for (const char* bad : {"", " ", "a,", ",a", "a desc desc", "a descx", "a nulls", "a desc b", "1", "a;b",
                            "a) union select 1 from rdb$database--", "(select 1)", "a'", "a -- x", "a/**/",
                            "a, b desc, ", "count(*)", "a||b", "a collate pt_br"})
        EXPECT_FALSE(RequestParams::IsOrderExpression(bad)) << bad;
    EXPECT_TRUE(RequestParams::OrderExpressionHasDirection("a, b desc"));
    EXPECT_FALSE(RequestParams::OrderExpressionHasDirection("a, desc_col"));
}

TEST(RequestParamsText, PlainConditions) {
    using C = TCondicaoFiltro;
    const std::pair<C, const char*> cases[] = {
        {C::IGUAL, " and cvx.f = :P_0"},
        {C::MAIOR, " and cvx.f > :P_0"},
        {C::MAIOR_IGUAL, " and cvx.f >= :P_0"},
        {C::MENOR, " and cvx.f < :P_0"},
        {C::MENOR_IGUAL, " and cvx.f <= :P_0"},
        {C::DIFERENTE, " and cvx.f <> :P_0"},
        {C::INTERVALO, " and cvx.f  between :FIRST_VALUE_P_0 and :SECOND_VALUE_P_0"},
        {C::COMECE, " and cvx.f  like :P_0 || '%'"},
        {C::CONTENHA, " and cvx.f  like '%' || :P_0 || '%'"},
        {C::TERMINE, " and cvx.f  like '%' || :P_0"},
        {C::NAO_NULO, " and cvx.f is not null "},
        {C::NULO, " and cvx.f is null "},
        {C::SEQUENCIA, " and cvx.f  in ( "},
        {C::INTERVALO_NAO, " and cvx.f  not  between :FIRST_VALUE_P_0 and :SECOND_VALUE_P_0"},
        {C::COMECE_NAO, " and cvx.f  not  like :P_0 || '%'"},
        {C::CONTENHA_NAO, " and cvx.f  not  like '%' || :P_0 || '%'"},
        {C::TERMINE_NAO, " and cvx.f  not  like '%' || :P_0"},
        {C::SEQUENCIA_NAO, " and cvx.f  not  in ( "},
        {C::MES_IGUAL, " and extract(month from cvx.f) = :P_0"},
        {C::ANO_IGUAL, " and extract(year from cvx.f) = :P_0"},
    };
    for (const auto& [condition, text] : cases)
        EXPECT_EQ(TSQLHandler::ConditionText(Column("cvx.f", condition)), text) << CondicaoToShortName(condition);
}

TEST(RequestParamsText, DictionaryConditions) {
    using C = TCondicaoFiltro;
    const std::string fragment = "cvx.id_ass_cvx ?";
    const std::pair<C, const char*> cases[] = {
        {C::IGUAL, " and cvx.id_ass_cvx  = :COMMAND_1"},
        {C::MAIOR, " and cvx.id_ass_cvx  > :COMMAND_1"},
        {C::DIFERENTE, " and cvx.id_ass_cvx  <> :COMMAND_1"},
        {C::COMECE, " and cvx.id_ass_cvx   like :COMMAND_1 || '%'"},
        {C::CONTENHA_NAO, " and cvx.id_ass_cvx   not  like '%' || :COMMAND_1 || '%'"},
        {C::TERMINE, " and cvx.id_ass_cvx   like '%' || :COMMAND_1"},
        {C::NAO_NULO, " and cvx.id_ass_cvx  is not null"},
        {C::NULO, " and cvx.id_ass_cvx  is null"},
        {C::INTERVALO_NAO, " and cvx.id_ass_cvx   not  between :FIRST_VALUE_COMMAND_1 and :SECOND_VALUE_COMMAND_1"},
        // Month and year equality wrap the whole fragment, as in the plain form.
        {C::ANO_IGUAL, " and extract(year from cvx.id_ass_cvx ?) = :COMMAND_1"},
    };
    for (const auto& [condition, text] : cases)
        EXPECT_EQ(TSQLHandler::ConditionText(Dictionary(fragment, condition)), text) << CondicaoToShortName(condition);
    // Every "?" gets the comparison; a fragment without one stays as it is.
    EXPECT_EQ(TSQLHandler::ConditionText(Dictionary("(a ? or b ?)", C::IGUAL)),
              " and (a  = :COMMAND_1 or b  = :COMMAND_1)");
    EXPECT_EQ(TSQLHandler::ConditionText(Dictionary("cvx.arquivado_cvx = 'S'", C::IGUAL)),
              " and cvx.arquivado_cvx = 'S'");
}

TEST(RequestParamsText, ListTexts) {
    using C = TCondicaoFiltro;
    EXPECT_EQ(TSQLHandler::ListTexts(Column("cvx.f", C::SEQUENCIA)), std::make_pair(std::string(" and cvx.f  in ( "), std::string(")")));
    EXPECT_EQ(TSQLHandler::ListTexts(Dictionary("cvx.id_ass_cvx ?", C::SEQUENCIA_NAO)),
              std::make_pair(std::string(" and cvx.id_ass_cvx   not  in ("), std::string(")")));
    // A fragment ending inside a sub-select closes it after the list.
    EXPECT_EQ(TSQLHandler::ListTexts(Dictionary("exists(select 1 from t where t.x ?)", C::SEQUENCIA)),
              std::make_pair(std::string(" and exists(select 1 from t where t.x   in ("), std::string("))")));
}

TEST(RequestParamsText, Phrases) {
    using C = TCondicaoFiltro;
    struct Case {
        C condition;
        std::vector<std::string> values;
        const char* phrase;
    };
    const Case cases[] = {
        {C::IGUAL, {"5"}, "Setor igual a 5"},
        {C::MAIOR, {"5"}, "Setor seja maior que 5"},
        {C::MAIOR_IGUAL, {"5"}, "Setor maior ou igual a 5"},
        {C::MENOR, {"5"}, "Setor menor que 5"},
        {C::MENOR_IGUAL, {"5"}, "Setor menor ou igual a 5"},
        {C::DIFERENTE, {"5"}, "Setor diferente de 5"},
        {C::COMECE, {"ob"}, "Setor que  comece com ob"},
        {C::COMECE_NAO, {"ob"}, "Setor que não  comece com ob"},
        {C::CONTENHA, {"obra"}, "Setor que  contenha obra"},
        {C::CONTENHA_NAO, {"obra"}, "Setor que não  contenha obra"},
        {C::TERMINE, {"ra"}, "Setor que termine com ra"},
        {C::TERMINE_NAO, {"ra"}, "Setor que não termine com ra"},
        {C::NULO, {}, "Setor nulo"},
        {C::NAO_NULO, {}, "Setor não nulo"},
        {C::SEQUENCIA, {"1", "2", "3"}, "Setor seja (1, 2, 3)"},
        {C::SEQUENCIA_NAO, {"1"}, "Setor não seja (1)"},
        {C::INTERVALO, {"1", "9"}, "Setor entre 1 e 9"},
        {C::INTERVALO_NAO, {"1", "9"}, "Setor não entre 1 e 9"},
        {C::MES_IGUAL, {"3"}, "Mês da data de Setor igual a mar"},
        {C::MES_IGUAL, {"12"}, "Mês da data de Setor igual a dez"},
        {C::ANO_IGUAL, {"2024"}, "Ano da data de Setor igual a 2024"},
        // Values are written as they are, never read as places of the phrase.
        {C::INTERVALO, {"{2}", "{label}"}, "Setor entre {2} e {label}"},
        {C::SEQUENCIA, {"{not}", "{1"}, "Setor seja ({not}, {1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSQLHandler::Phrase(Column("cvx.f", c.condition, c.values), "Setor"), c.phrase)
            << CondicaoToShortName(c.condition);
    // A fixed dictionary condition is described by its caption alone.
    EXPECT_EQ(TSQLHandler::Phrase(Dictionary("cvx.arquivado_cvx = 'S'", C::IGUAL), "Arquivados"), "Arquivados");
}

TEST(RequestParamsText, EntriesWithTooFewValuesOrABadMonthAreRefused) {
    using C = TCondicaoFiltro;
    struct Case {
        TFilter filter;
        bool description;
        bool refused;
    };
    const Case cases[] = {
        {Column("a", C::IGUAL), false, false},  // leaves its parameter unset
        {Column("a", C::IGUAL), true, true},    // the phrase needs the value
        {Column("a", C::MAIOR), false, true},
        {Column("a", C::INTERVALO, {"1"}), false, true},
        {Column("a", C::INTERVALO_NAO, {"1", "2"}), true, false},
        {Column("a", C::SEQUENCIA), false, true},
        {Column("a", C::SEQUENCIA, {""}), false, false},
        {Column("a", C::NULO), true, false},
        {Column("a", C::MES_IGUAL, {"13"}), false, true},
        {Column("a", C::MES_IGUAL, {"0"}), true, true},
        {Column("a", C::MES_IGUAL, {"12"}), true, false},
        {Column("a", C::ANO_IGUAL), false, true},
        {Dictionary("x = 1", C::IGUAL), true, false},
        {Dictionary("x ?", C::IGUAL), true, true},
        {Dictionary("x = 1", C::MAIOR), false, false},
        {Dictionary("x = 1", C::MAIOR), true, true},
    };
    for (const auto& c : cases) {
        const auto reason = TSQLHandler::CheckFilter(c.filter, c.description);
        EXPECT_EQ(reason.has_value(), c.refused)
            << CondicaoToShortName(c.filter.Condition) << " " << c.filter.FieldName << " " << reason.value_or("");
    }
    EXPECT_EQ(*TSQLHandler::CheckFilter(Column("a", C::INTERVALO, {"1"}), false), "the operator gap takes 2 values");
    EXPECT_THROW(TSQLHandler::MonthAbbreviation(13), ERequestParams);
}

TEST(RequestParamsText, ValueConversion) {
    using db::Date;
    using db::DateTime;
    using db::Time;
    struct Good {
        Kind kind;
        const char* text;
        db::Value value;
    };
    const Good good[] = {
        {Kind::Text, " 5 ", db::Value{std::string(" 5 ")}},
        {Kind::Integer, "42", db::Value{std::int32_t{42}}},
        {Kind::Integer, "-7", db::Value{std::int32_t{-7}}},
        {Kind::LargeInt, "9000000000", db::Value{std::int64_t{9000000000}}},
        {Kind::Float, "12.5", db::Value{12.5}},
        {Kind::Float, "12,5", db::Value{12.5}},
        {Kind::Float, "-3", db::Value{-3.0}},
        {Kind::Date, "31/01/2024", db::Value{Date{2024, 1, 31}}},
        {Kind::Date, "1/2/2024", db::Value{Date{2024, 2, 1}}},
        {Kind::Date, "31.01.2024", db::Value{Date{2024, 1, 31}}},
        {Kind::Date, "2024-01-31", db::Value{Date{2024, 1, 31}}},
        {Kind::Date, "29/02/2024", db::Value{Date{2024, 2, 29}}},
        {Kind::DateTime, "31/01/2024 13:45:10", db::Value{DateTime{{2024, 1, 31}, {13, 45, 10, 0}}}},
        {Kind::DateTime, "2024-01-31 08:05", db::Value{DateTime{{2024, 1, 31}, {8, 5, 0, 0}}}},
        {Kind::DateTime, "31/01/2024", db::Value{DateTime{{2024, 1, 31}, {}}}},
        {Kind::Time, "08:30", db::Value{Time{8, 30, 0, 0}}},
    };
    for (const auto& g : good) EXPECT_EQ(TSQLHandler::ConvertValue(g.kind, g.text), g.value) << g.text;

    struct Bad {
        Kind kind;
        const char* text;
    };
    const Bad bad[] = {
        {Kind::Integer, "abc"},        {Kind::Integer, ""},           {Kind::Integer, "5 "},
        {Kind::Integer, "1.5"},        {Kind::Integer, "3000000000"}, {Kind::Integer, "1 or 1=1"},
        {Kind::LargeInt, "0x10"},      {Kind::Float, "1.000,5"},      {Kind::Float, "abc"},
        {Kind::Float, ""},             {Kind::Float, "inf"},          {Kind::Date, "31/02/2024"},
        {Kind::Date, "2024/01/31"},    {Kind::Date, "01-31-2024"},    {Kind::Date, "31/01/24"},
        {Kind::Date, "31/01/2024 10:00"}, {Kind::Date, "hoje"},       {Kind::DateTime, "31/01/2024 25:00"},
        {Kind::DateTime, "31/01/2024T10:00"}, {Kind::Time, "8h30"},   {Kind::Date, "29/02/2023"},
    };
    for (const auto& b : bad) {
        try {
            TSQLHandler::ConvertValue(b.kind, b.text);
            ADD_FAILURE() << "accepted " << b.text;
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("'") + b.text + "'"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("[RequestParams]", 0), 0u);
        }
    }
}

TEST(RequestParamsText, TypeNames) {
    EXPECT_EQ(TSQLHandler::KindFromCatalogueName("ftInteger"), Kind::Integer);
    EXPECT_EQ(TSQLHandler::KindFromCatalogueName("FTSMALLINT"), Kind::Integer);
    EXPECT_EQ(TSQLHandler::KindFromCatalogueName("ftLargeInt"), Kind::LargeInt);
    EXPECT_EQ(TSQLHandler::KindFromCatalogueName("ftFloat"), Kind::Float);
    EXPECT_EQ(TSQLHandler::KindFromCatalogueName("ftDate"), Kind::Date);
    EXPECT_EQ(TSQLHandler::KindFromCatalogueName("ftTime"), Kind::Time);
    EXPECT_EQ(TSQLHandler::KindFromCatalogueName("ftDateTime"), Kind::DateTime);
    EXPECT_EQ(TSQLHandler::KindFromCatalogueName("ftCurrency"), Kind::Text);
    EXPECT_EQ(TSQLHandler::KindFromCatalogueName("ftWideMemo"), Kind::Text);
    EXPECT_EQ(TSQLHandler::KindFromFieldType(db::FieldType::Decimal), Kind::Text);
    EXPECT_EQ(TSQLHandler::KindFromFieldType(db::FieldType::DateTime), Kind::DateTime);
    EXPECT_NE(TSQLHandler::CatalogueStatement("FB").find("RDB$RELATION_FIELDS"), std::string::npos);
    EXPECT_NE(TSQLHandler::CatalogueStatement("PG").find("information_schema.columns"), std::string::npos);
    EXPECT_EQ(TSQLHandler::CatalogueStatement("MSSQL"), "");
}

TEST(RequestParamsText, MacroNamesTakeTheSecondPartAndCount) {
    TSQLHandler handler(nullptr, [] { return std::unique_ptr<IDataDictionary>(); });
    EXPECT_EQ(handler.GetMacroName("cvx.id_setor"), "id_setor_0");
    EXPECT_EQ(handler.GetMacroName("COMMAND"), "COMMAND_1");
    EXPECT_EQ(handler.GetMacroName("a.b.c"), "b_2");
    EXPECT_EQ(handler.GetMacroName("cvx.id_setor"), "id_setor_3");
}

}  // namespace
