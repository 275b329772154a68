#include "framework/Request.Params.SQL.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "framework/DataSet.Factory.h"
#include "framework/Request.Params.Operators.h"
#include "framework/Utils.DataSetUtils.h"
#include "platform/base/Regional.h"
#include "platform/base/Text.h"
#include "platform/base/WholeNumber.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "settings/Connection.Factory.h"
#include "settings/Utils.IOUtils.h"

using namespace RequestParams;

namespace {

const char* const kQuotedPercent = "'%'";
// The database's code of a statement it cannot compile (isc_dsql_error).
constexpr long kDsqlErrorCode = 335544569;

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    if (what.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
    return text;
}

std::string RemoveFirst(std::string text, const std::string& what) {
    const auto at = text.find(what);
    if (at != std::string::npos) text.erase(at, what.size());
    return text;
}

bool IsList(TCondicaoFiltro condition) { return CondicaoRow(condition).list; }
bool IsRange(TCondicaoFiltro condition) { return !IsList(condition) && CondicaoRow(condition).valuesTaken == 2; }
bool IsDatePart(TCondicaoFiltro condition) { return CondicaoRow(condition).datePart != nullptr; }
std::size_t ValuesTaken(TCondicaoFiltro condition) { return CondicaoRow(condition).valuesTaken; }
bool IsMonth(const TCondicaoRow& row) { return row.datePart && std::string_view(row.datePart) == "month"; }

// A text of the operator table with its "{name}" places filled in, in one
// pass: what a value brings in is never read as a place.
std::string Expand(std::string_view pattern, std::initializer_list<std::pair<std::string_view, std::string_view>> places) {
    std::string out;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) break;
        out.append(pattern, at, open - at);
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        bool known = false;
        for (const auto& [place, value] : places)
            if (place == name) {
                out.append(value);
                known = true;
                break;
            }
        if (!known) out.append(pattern, open, close - open + 1);
        at = close + 1;
    }
    out.append(pattern.substr(std::min(at, pattern.size())));
    return out;
}

// A dictionary fragment without "?" is a fixed condition: nothing compares,
// nothing is bound. Month and year equality always compare.
bool ComparesValue(const TFilter& filter) {
    return !filter.IsDictionaryFilter() || IsDatePart(filter.Condition) ||
           filter.FieldName.find('?') != std::string::npos;
}


template <typename Number>
bool ParseWhole(const std::string& text, Number& value) {
    const std::optional<Number> read = corvexa::ReadWholeNumber<Number>(text, {.plus = true});
    if (read) value = *read;
    return read.has_value();
}

// The number a run of `minimum` to `maximum` digits (no sign, no blank) writes.
std::optional<int> Digits(const std::string& text, std::size_t minimum, std::size_t maximum) {
    if (text.size() < minimum || text.size() > maximum) return std::nullopt;
    return corvexa::ReadWholeNumber<int>(text, {.minus = false});
}

// The date part in the shape the value shows: "dd.mm.yyyy", "yyyy-mm-dd" or
// "dd/mm/yyyy" (day and month with one or two digits).
std::optional<db::Date> ParseDate(const std::string& text) {
    char separator = '/';
    bool yearFirst = false;
    if (text.find('.') == 2) {
        separator = '.';
    } else if (text.find('-') == 4) {
        separator = '-';
        yearFirst = true;
    }
    const auto parts = Split(text, separator);
    if (parts.size() != 3) return std::nullopt;
    const std::string& dayText = yearFirst ? parts[2] : parts[0];
    const std::string& monthText = parts[1];
    const std::string& yearText = yearFirst ? parts[0] : parts[2];
    const auto day = Digits(dayText, 1, 2), month = Digits(monthText, 1, 2), year = Digits(yearText, 4, 4);
    if (!day || !month || !year) return std::nullopt;
    db::Date date;
    date.day = *day;
    date.month = *month;
    date.year = *year;
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
    if (date.day > corvexa::regional::DaysInMonth(date.year, date.month)) return std::nullopt;
    return date;
}

// "hh:mm" or "hh:mm:ss".
std::optional<db::Time> ParseTime(const std::string& text) {
    const auto parts = Split(text, ':');
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    int numbers[3] = {0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<int> number = Digits(parts[i], 1, 2);
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    db::Time time;
    time.hour = numbers[0];
    time.minute = numbers[1];
    time.second = numbers[2];
    if (time.hour > 23 || time.minute > 59 || time.second > 59) return std::nullopt;
    return time;
}

// A date, optionally followed by a blank and a time; or a time alone (on the
// zero date, as the date-time reading of a bare time gives).
std::optional<db::DateTime> ParseDateTime(const std::string& text) {
    const auto blank = text.find(' ');
    db::DateTime value;
    if (blank == std::string::npos) {
        if (auto date = ParseDate(text)) {
            value.date = *date;
            return value;
        }
        if (auto time = ParseTime(text)) {
            value.time = *time;
            return value;
        }
        return std::nullopt;
    }
    auto date = ParseDate(text.substr(0, blank));
    auto time = ParseTime(text.substr(blank + 1));
    if (!date || !time) return std::nullopt;
    value.date = *date;
    value.time = *time;
    return value;
}

[[noreturn]] void ConversionFailed(const std::string& value, const char* what) {
    throw EConvertError("[RequestParams] '" + value + "' is not a valid " + what);
}

const char* const kFirebirdCatalogue =
    "select distinct "
    "case "
    "when RF.RDB$FIELD_SOURCE = 'INTER' then 'ftInteger' "
    "when RF.RDB$FIELD_SOURCE = 'NRO' then 'ftCurrency' "
    "when substring(RF.RDB$FIELD_SOURCE from 1 for 2) in ('VC', 'CH') then 'ftString' "
    "when substring(RF.RDB$FIELD_SOURCE from 1 for 4) in ('MEMO') then 'ftWideMemo' "
    "when RF.RDB$FIELD_SOURCE = 'SINT' then 'ftSmallInt' "
    "when RF.RDB$FIELD_SOURCE = 'BINT' then 'ftLargeInt' "
    "when (RF.RDB$FIELD_SOURCE = 'DATAHORA') or (RF.RDB$FIELD_SOURCE = 'DATAHORAINCLUSAO') or "
    "(RF.RDB$FIELD_SOURCE = 'DTA_INC') then 'ftDateTime' "
    "when RF.RDB$FIELD_SOURCE = 'DATA' then 'ftDate' "
    "when RF.RDB$FIELD_SOURCE = 'HORA' then 'ftTime' "
    "else case F.RDB$FIELD_TYPE "
    "when 7 then case F.RDB$FIELD_SUB_TYPE "
    "when 0 then 'ftSmallInt' "
    "when 1 then 'ftCurrency' "
    "when 2 then 'ftCurrency' "
    "end "
    "when 8 then case F.RDB$FIELD_SUB_TYPE "
    "when 0 then 'ftInteger' "
    "when 1 then 'ftCurrency' "
    "when 2 then 'ftCurrency' "
    "end "
    "when 9 then 'ftString' "
    "when 10 then 'ftCurrency' "
    "when 12 then 'ftDate' "
    "when 13 then 'ftTime' "
    "when 14 then 'ftString' "
    "when 16 then case F.RDB$FIELD_SUB_TYPE "
    "when 0 then 'ftLargeInt' "
    "when 1 then 'ftCurrency' "
    "when 2 then 'ftCurrency' "
    "end "
    "when 27 then 'ftCurrency' "
    "when 35 then 'ftDateTime' "
    "when 37 then 'ftString' "
    "when 40 then 'ftString' "
    "when 45 then 'ftString' "
    "when 261 then 'ftString' "
    "else 'ftString' "
    "end "
    "end as DATA_TYPE from RDB$RELATION_FIELDS RF inner join RDB$FIELDS F on (F.RDB$FIELD_NAME = "
    "RF.RDB$FIELD_SOURCE) where upper(RF.RDB$FIELD_NAME) = :nome_coluna and RDB$VIEW_CONTEXT is null "
    "order by RDB$FIELD_POSITION";

const char* const kPostgresCatalogue =
    "select case     when data_type = 'bigint' then 'ftLargeInt'     when data_type = 'smallint' then "
    "'ftSmallInt'     when data_type = 'integer' then 'ftInteger'     when data_type = 'date' then 'ftDate'  "
    "   when data_type = 'numeric' then 'ftFloat'     when data_type = 'time without time zone' then "
    "'ftTime'     when data_type = 'timestamp without time zone' then 'ftDateTime'     else 'ftString' "
    "end data_type   from information_schema.columns  where column_name = :nome_coluna";

// Names that hold dates in the product's naming: their type is looked up
// even with the catalogue switch off, so that a date is never bound as text.
const char* const kDateLikeNames[] = {"data",          "dt",           "dta",            "venci_lan",
                                      "vigenciai_atd", "vigenciaf_atd", "referencia_lan", "timestamp"};

}  // namespace

// ---------------------------------------------------------------------------
// Data dictionary

TDataDictionaryImpl::TDataDictionaryImpl()
    : TDataDictionaryImpl(TConnectionFactory::Corvexa()->NewConnection()) {}

TDataDictionaryImpl::TDataDictionaryImpl(std::unique_ptr<db::Connection> AConnection)
    : FConnection(std::move(AConnection)) {
    if (!FConnection) throw ERequestParams("[RequestParams] The data dictionary needs a connection");
}

TDataDictionaryImpl::~TDataDictionaryImpl() = default;

std::optional<std::string> TDataDictionaryImpl::Lookup(const std::string& ASQL, const std::string& AParam,
                                                       const std::string& AValue) {
    auto factory = TDataSetFactory::GetInstance(FConnection.get());
    auto query = factory->NewQuery();
    query->SQL().SetText(ASQL);
    query->ParamByName(AParam).SetAsString(AValue);
    query->Open();
    if (query->IsEmpty()) return std::nullopt;
    return query->Fields(0).AsString();
}

std::string TDataDictionaryImpl::GetFilterSQL(const std::string& AFilterId) {
    if (Trim(AFilterId).empty()) return {};
    return Lookup("select fat.sql_fat from doc_filtro_atributo fat where id_fat = :id_fat", "id_fat", AFilterId)
        .value_or("");
}

std::string TDataDictionaryImpl::GetFilterAttributeName(const std::string& AFilterId) {
    return Lookup("select ATR.NOME_ATR\n"
                  "from DOC_FILTRO_ATRIBUTO FAT\n"
                  "inner join DOC_DICIONARIO_ATRIBUTO ATR on FAT.ID_ATR_FAT = ATR.ID_ATR\n"
                  "where FAT.ID_FAT = :ID_FAT",
                  "ID_FAT", AFilterId)
        .value_or("");
}

std::string TDataDictionaryImpl::GetFilterCaption(const std::string& AFilterId) {
    return Trim(Lookup("select fat.descricao_fat\n"
                       "  from doc_filtro_atributo fat\n"
                       " where fat.id_fat = :id_fat",
                       "id_fat", AFilterId)
                    .value_or(""));
}

std::string TDataDictionaryImpl::GetAttributeCaption(const std::string& AAttributeName) {
    const auto caption = Lookup("select atr.descricao_atr\n"
                                "  from doc_dicionario_atributo atr\n"
                                " inner join doc_dicionario_tabela tbl on tbl.id_tbl = atr.id_tbl_atr\n"
                                " where atr.nome_atr = :nome_atr",
                                "nome_atr", AAttributeName);
    return caption && !Trim(*caption).empty() ? *caption : AAttributeName;
}

// ---------------------------------------------------------------------------
// Builder

TSQLHandler::TSQLHandler(db::Query* AQuery)
    : TSQLHandler(AQuery, [] { return std::unique_ptr<IDataDictionary>(std::make_unique<TDataDictionaryImpl>()); }) {
    FProtectedColumnsSource = [] {
        return TIOUtils::ReadSetupTextList("colunasProtegidas").value_or(DefaultProtectedColumns());
    };
}

TSQLHandler::TSQLHandler(db::Query* AQuery, TDataDictionaryFactory ADataDictionaryFactory)
    : FQuery(AQuery),
      FDataDictionaryFactory(std::move(ADataDictionaryFactory)),
      FProtectedColumnsSource(&TSQLHandler::DefaultProtectedColumns) {}

TSQLHandler::~TSQLHandler() = default;

TSQLHandler& TSQLHandler::SetQuery(db::Query* AValue) {
    if (AValue != FQuery) FQueryColumns.reset();
    FQuery = AValue;
    return *this;
}

TSQLHandler& TSQLHandler::SetGenerateFilterDescription(bool AValue) {
    FGenerateFilterDescription = AValue;
    return *this;
}

TSQLHandler& TSQLHandler::SetFindDataType(bool AValue) {
    FFindDataType = AValue;
    return *this;
}

db::Query& TSQLHandler::Query() const {
    if (!FQuery) throw ERequestParams("[RequestParams] The filter builder has no query");
    return *FQuery;
}

IDataDictionary& TSQLHandler::DataDictionary() {
    if (!FDataDictionary) FDataDictionary = FDataDictionaryFactory();
    return *FDataDictionary;
}

std::string TSQLHandler::GetMacroName(const std::string& AValue) {
    std::string name = AValue;
    const auto firstDot = name.find('.');
    if (firstDot != std::string::npos) {
        const auto secondDot = name.find('.', firstDot + 1);
        name = name.substr(firstDot + 1, secondDot == std::string::npos ? std::string::npos : secondDot - firstDot - 1);
    }
    return name + "_" + std::to_string(FMacroCount++);
}

std::string TSQLHandler::GetSQLCommand(const std::string& AFieldId) {
    if (Trim(AFieldId).empty()) return {};
    return DataDictionary().GetFilterSQL(AFieldId);
}

std::optional<std::string> TSQLHandler::CheckFilter(const TFilter& AFilter, bool AGenerateFilterDescription) {
    const TCondicaoRow& row = CondicaoRow(AFilter.Condition);
    std::size_t needed = row.valuesTaken;
    if (row.valueOptional) {
        // Without a value the parameter stays unset; only the description
        // needs the value, and a fixed dictionary condition has none.
        const bool fixed = AFilter.IsDictionaryFilter() && !ComparesValue(AFilter);
        needed = AGenerateFilterDescription && !fixed ? 1 : 0;
    } else if (!ComparesValue(AFilter) && !AGenerateFilterDescription) {
        needed = 0;
    }
    if (AFilter.Filters.size() < needed) {
        return std::string("the operator ") + row.shortName + " takes " + (row.list ? "at least " : "") +
               std::to_string(needed) + (needed == 1 ? " value" : " values");
    }
    if (IsMonth(row) && !AFilter.Filters.empty()) {
        int month = 0;
        if (ParseWhole(AFilter.Filters[0], month) && (month < 1 || month > 12))
            return "the month must be a number from 1 to 12, not " + AFilter.Filters[0];
    }
    return std::nullopt;
}

std::string TSQLHandler::ConditionText(const TFilter& AFilter) {
    const TCondicaoRow& row = CondicaoRow(AFilter.Condition);
    // A fixed dictionary condition is applied as it is, whatever the operator
    // (a list would otherwise dangle after it); month and year wrap it.
    if (!ComparesValue(AFilter)) return " and " + AFilter.FieldName;
    if (row.list) return ListTexts(AFilter).first;
    const std::string& field = AFilter.FieldName;
    // The comparison that follows the column (plain form) or replaces every
    // "?" of the dictionary fragment.
    const std::string tail =
        Expand(row.sqlTail, {{"p", AFilter.MacroField}, {"not", row.negated ? " not " : ""}, {"%", kQuotedPercent}});
    if (row.datePart) return std::string(" and extract(") + row.datePart + " from " + field + ")" + tail;
    if (AFilter.IsDictionaryFilter()) return " and " + ReplaceAll(field, "?", tail);
    return " and " + field + tail + (row.valuesTaken == 0 ? " " : "");
}

std::pair<std::string, std::string> TSQLHandler::ListTexts(const TFilter& AFilter) {
    const TCondicaoRow& row = CondicaoRow(AFilter.Condition);
    const std::string opening = Expand(row.sqlTail, {{"not", row.negated ? " not " : ""}});
    if (!AFilter.IsDictionaryFilter()) return {" and " + AFilter.FieldName + opening + " ", ")"};
    std::string dictionaryOpening =
        corvexa::TrimRight(" and " + ReplaceAll(AFilter.FieldName, "?", opening) + " ", corvexa::Blanks::Controls);
    // A fragment that ends inside parentheses (a sub-select) closes them after the list.
    if (!dictionaryOpening.empty() && dictionaryOpening.back() == ')') {
        dictionaryOpening.pop_back();
        return {dictionaryOpening, "))"};
    }
    return {dictionaryOpening, ")"};
}

std::string TSQLHandler::MonthAbbreviation(int AMonth) {
    if (AMonth < 1 || AMonth > 12)
        throw ERequestParams("[RequestParams] The month must be a number from 1 to 12, not " + std::to_string(AMonth));
    return std::string(corvexa::regional::ShortMonthName(AMonth));
}

std::string TSQLHandler::Phrase(const TFilter& AFilter, const std::string& ALabel) {
    const TCondicaoRow& row = CondicaoRow(AFilter.Condition);
    if (row.valueOptional && !ComparesValue(AFilter)) return ALabel;
    const auto& values = AFilter.Filters;
    const std::string first = values.size() > 0 ? values[0] : std::string();
    const std::string second = values.size() > 1 ? values[1] : std::string();
    std::string list;
    for (const auto& value : values) list += (list.empty() ? "" : ", ") + value;
    std::string month;
    if (IsMonth(row)) {
        int number = 1;
        if (!ParseWhole(first, number)) number = 1;
        month = MonthAbbreviation(number);
    }
    return Expand(row.phrase, {{"label", ALabel},
                               {"not", row.negated ? "não " : ""},
                               {"1", first},
                               {"2", second},
                               {"list", list},
                               {"month", month}});
}

TSQLHandler::TValueKind TSQLHandler::KindFromCatalogueName(const std::string& ATypeName) {
    const std::string name = Lower(Trim(ATypeName));
    if (name == "ftsmallint" || name == "ftinteger") return TValueKind::Integer;
    if (name == "ftlargeint") return TValueKind::LargeInt;
    if (name == "ftfloat") return TValueKind::Float;
    if (name == "ftdate") return TValueKind::Date;
    if (name == "fttime") return TValueKind::Time;
    if (name == "ftdatetime") return TValueKind::DateTime;
    return TValueKind::Text;  // ftString, ftCurrency, ftWideMemo and the rest
}

TSQLHandler::TValueKind TSQLHandler::KindFromFieldType(db::FieldType AType) {
    switch (AType) {
        case db::FieldType::SmallInt:
        case db::FieldType::Integer: return TValueKind::Integer;
        case db::FieldType::LargeInt: return TValueKind::LargeInt;
        case db::FieldType::Float: return TValueKind::Float;
        case db::FieldType::Date: return TValueKind::Date;
        case db::FieldType::Time: return TValueKind::Time;
        case db::FieldType::DateTime: return TValueKind::DateTime;
        default: return TValueKind::Text;
    }
}

db::Value TSQLHandler::ConvertValue(TValueKind AKind, const std::string& AValue) {
    switch (AKind) {
        case TValueKind::Text: return db::Value{AValue};
        case TValueKind::Integer: {
            std::int32_t value = 0;
            if (!ParseWhole(AValue, value)) ConversionFailed(AValue, "integer value");
            return db::Value{value};
        }
        case TValueKind::LargeInt: {
            std::int64_t value = 0;
            if (!ParseWhole(AValue, value)) ConversionFailed(AValue, "integer value");
            return db::Value{value};
        }
        case TValueKind::Float: {
            // "." and "," both mark the decimals; no thousands separator.
            std::string text = ReplaceAll(AValue, ".", ",");
            const auto comma = text.find(',');
            if (comma != std::string::npos) text[comma] = '.';
            double value = 0;
            const char* begin = text.data();
            const char* end = begin + text.size();
            if (begin != end && *begin == '+') ++begin;
            const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
            if (begin == end || error != std::errc() || stop != end || !std::isfinite(value))
                ConversionFailed(AValue, "floating point value");
            return db::Value{value};
        }
        case TValueKind::Date: {
            auto date = ParseDate(AValue);
            if (!date) ConversionFailed(AValue, "date");
            return db::Value{*date};
        }
        case TValueKind::Time: {
            if (auto time = ParseTime(AValue)) return db::Value{*time};
            auto value = ParseDateTime(AValue);
            if (!value) ConversionFailed(AValue, "time");
            return db::Value{*value};
        }
        case TValueKind::DateTime: {
            auto value = ParseDateTime(AValue);
            if (!value) ConversionFailed(AValue, "date and time");
            return db::Value{*value};
        }
    }
    return db::Value{AValue};
}

db::Date TSQLHandler::ParseDayMonthYear(const std::string& AValue) {
    // The other two shapes the filter values may take are not this one.
    const bool slashShape = AValue.find('.') != 2 && AValue.find('-') != 4;
    auto date = slashShape ? ParseDate(AValue) : std::nullopt;
    if (!date) ConversionFailed(AValue, "date");
    return *date;
}

std::string TSQLHandler::CatalogueStatement(const std::string& ADriverId) {
    const std::string driver = Upper(Trim(ADriverId));
    if (driver == "FB") return kFirebirdCatalogue;
    if (driver == "PG") return kPostgresCatalogue;
    return {};
}

TSQLHandler::TValueKind TSQLHandler::CatalogueKind(const std::string& AName) {
    db::Connection* connection = Query().GetConnection();
    auto factory = TDataSetFactory::GetInstance(connection);  // "Connection is not defined" without one
    const std::string driver = connection->DriverName();
    const std::string statement = CatalogueStatement(driver);
    if (statement.empty())
        throw ERequestParams("[RequestParams] No implementation to get field type for " + driver);
    auto lookup = factory->NewQuery();
    lookup->SQL().SetText(statement);
    lookup->ParamByName("nome_coluna").SetAsString(Upper(AName));
    lookup->Open();
    if (lookup->IsEmpty())
        throw ERequestParams("[RequestParams] No field was find in database with the name " + AName);
    if (lookup->RecordCount() > 1) return TValueKind::Text;
    return KindFromCatalogueName(lookup->FieldByName("DATA_TYPE").AsString());
}

std::string TSQLHandler::TypeSourceName(const TFilter& AFilter) {
    std::string name =
        AFilter.IsDictionaryFilter() ? DataDictionary().GetFilterAttributeName(AFilter.FieldId) : AFilter.FieldName;
    const auto dot = name.find('.');
    if (dot != std::string::npos) name = Lower(name.substr(dot + 1));
    return name;
}

bool TSQLHandler::AsksCatalogue(const std::string& AName) const {
    const std::string lower = Lower(AName);
    for (const char* part : kDateLikeNames)
        if (lower.find(part) != std::string::npos) return true;
    return FFindDataType && Query().GetConnection();
}

TSQLHandler::TValueKind TSQLHandler::FindKind(const TFilter& AFilter) {
    if (IsDatePart(AFilter.Condition)) return TValueKind::Integer;
    const std::string name = TypeSourceName(AFilter);
    // A dictionary filter without an attribute has nothing to look up.
    if (Trim(name).empty()) return TValueKind::Text;

    if (auto type = QueryFieldType(name)) return KindFromFieldType(*type);
    if (AsksCatalogue(name)) return CatalogueKind(name);
    return TValueKind::Text;
}

void TSQLHandler::DescribeQueryColumns() {
    if (FQueryColumns) return;
    auto& query = Query();
    FQueryColumns.emplace();
    // Fields defined beforehand, or those of an open query, are all it has.
    if (query.HasDefinedDataFields() || query.Active() || !query.GetConnection()) return;
    try {
        FQueryColumns = query.DescribeColumns();
    } catch (const db::EDatabaseError& e) {
        // A statement the database refuses to prepare as it stands (one that a
        // macro set later completes) defines no fields here; its own open
        // reports what is wrong. A lost connection or the time limit is no
        // answer about the statement.
        if (e.IsConnectionLost() || dynamic_cast<const db::EStatementTimeout*>(&e)) throw;
    }
}

std::optional<db::FieldType> TSQLHandler::QueryFieldType(const std::string& AName) {
    auto& query = Query();
    if (db::Field* field = query.FindField(AName)) return field->DataType();
    DescribeQueryColumns();
    for (const auto& column : *FQueryColumns)
        if (corvexa::EqualsIgnoringCase(column.name, AName)) return column.type;
    return std::nullopt;
}

std::vector<std::string> TSQLHandler::DefaultProtectedColumns() {
    return {
        // A process's access codes: whoever holds one reads the process.
        "CODIGO_ACESSO_CVX", "CODIGO_ACESSO_CURTO_CVX",
        // A person's CPF or CNPJ.
        "DOCUMENTO_PES",
        // A person's telephones and e-mail addresses.
        "CONTATO_PCO",
        // The same as the entity's statement names them (TELEFONE, EMAIL), and
        // the columns of the product's tables that the statements do not read
        // but a filter could name through their aliases: documents, contacts,
        // birth dates, passwords and keys, by the words their names carry.
        "*CPF*", "*CNPJ*", "*EMAIL*", "*TELEFONE*", "*CELULAR*", "*NASCIMENTO*", "*SENHA*", "*PASSWORD*",
        "*CHAVE*", "*TOKEN*"};
}

namespace {

// "*" stands for any run of characters; letters compare without regard to case.
bool MatchesNamePattern(std::string_view pattern, std::string_view name) {
    const auto star = pattern.find('*');
    if (star == std::string_view::npos) return corvexa::EqualsIgnoringCase(pattern, name);
    const std::string_view head = pattern.substr(0, star);
    if (name.size() < head.size() || !corvexa::EqualsIgnoringCase(name.substr(0, head.size()), head)) return false;
    const std::string_view rest = pattern.substr(star + 1);
    for (std::size_t from = head.size(); from <= name.size(); ++from)
        if (MatchesNamePattern(rest, name.substr(from))) return true;
    return false;
}

}  // namespace

bool TSQLHandler::IsProtectedColumn(const std::vector<std::string>& AColumns, const std::string& AColumnReference) {
    auto bareName = [](const std::string& reference) {
        const auto dot = reference.find('.');
        return Trim(dot == std::string::npos ? reference : reference.substr(dot + 1));
    };
    const std::string name = bareName(AColumnReference);
    for (const auto& column : AColumns)
        if (MatchesNamePattern(bareName(column), name)) return true;
    return false;
}

TSQLHandler& TSQLHandler::SetProtectedColumns(std::vector<std::string> AColumns) {
    FProtectedColumns = std::move(AColumns);
    return *this;
}

const std::vector<std::string>& TSQLHandler::ProtectedColumns() {
    if (!FProtectedColumns) FProtectedColumns = FProtectedColumnsSource();
    return *FProtectedColumns;
}

bool TSQLHandler::ProbesProtectedColumn(const TFilter& AFilter) {
    // Equality with the whole value is what a citizen's look-up by code needs;
    // every other operator (prefixes, parts, ranges, lists, month and year)
    // would let a count or a row tell the value piece by piece.
    if (AFilter.IsDictionaryFilter() || AFilter.Condition == TCondicaoFiltro::IGUAL) return false;
    return IsProtectedColumn(ProtectedColumns(), AFilter.FieldName);
}

void TSQLHandler::RefuseAsUnknownColumn(const TFilter& AFilter) {
    // The same answer as for a column the database does not have: the error
    // the database gives when the query opens, with the place the condition
    // would take in the statement. The condition is written with a mark in
    // place of the column to find that place, and taken out again.
    auto& query = Query();
    const std::vector<std::string> lines = query.SQL().Lines();
    db::Macro* macro = Trim(AFilter.MacroSQL).empty() ? nullptr : &query.MacroByName(AFilter.MacroSQL);
    const std::string macroValue = macro ? macro->GetValue() : std::string();
    TFilter probe = AFilter;
    probe.FieldName = "\x01";
    InsertCondition(probe, IsList(probe.Condition) ? ListTexts(probe).first : ConditionText(probe));
    const std::string statement = query.StatementText();
    if (macro) {
        query.MacroByName(AFilter.MacroSQL).SetValue(macroValue);
    } else {
        query.SQL().Clear();
        query.SQL().Add(lines);
    }
    const std::size_t at = statement.find('\x01');
    const std::size_t lineStart = statement.rfind('\n', at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(statement.begin(), statement.begin() + at, '\n'));
    const std::size_t column = at - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
    throw db::EDatabaseError("Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-" + Upper(AFilter.FieldName) +
                                 "\n-At line " + std::to_string(line) + ", column " + std::to_string(column),
                             kDsqlErrorCode, -206);
}

void TSQLHandler::InsertCondition(const TFilter& AFilter, const std::string& ACondition) {
    auto& query = Query();
    const bool joinWithWhere = Trim(TDataSetUtils::WhereAnd(query.SQL().Text())) == "where";
    if (!Trim(AFilter.MacroSQL).empty()) {
        db::Macro& macro = query.MacroByName(AFilter.MacroSQL);
        if (joinWithWhere && Trim(macro.GetValue()).empty())
            macro.SetValue("where " + RemoveFirst(ACondition, " and"));
        else
            macro.SetValue(macro.GetValue() + ACondition);
        return;
    }
    query.SQL().Add(joinWithWhere ? "where " + RemoveFirst(ACondition, " and") : ACondition);
}

void TSQLHandler::InsertList(const TFilter& AFilter, const std::string& AOpening,
                             const std::vector<std::string>& APieces) {
    if (!Trim(AFilter.MacroSQL).empty()) {
        // In a macro the pieces follow the opening directly.
        std::string condition = AOpening;
        for (const auto& piece : APieces) condition += piece;
        InsertCondition(AFilter, condition);
        return;
    }
    // In the SQL text each piece is a line of its own.
    InsertCondition(AFilter, AOpening);
    Query().SQL().Add(APieces);
}

void TSQLHandler::AddFilter(const TFilter& AFilter) {
    auto& query = Query();
    // Direct callers get the same guard as the request entries: only a plain
    // column reference is ever written into the SQL text.
    if (!AFilter.IsDictionaryFilter() && !IsColumnReference(AFilter.FieldName))
        throw ERequestParams("[RequestParams] \"" + AFilter.FieldName + "\" is not a column name");
    if (auto reason = CheckFilter(AFilter, FGenerateFilterDescription))
        throw ERequestParams("[RequestParams] Invalid filter on \"" + AFilter.FieldName + "\" (" + *reason + ")");

    // The statement's columns type the values; they are read while its text
    // is still the query's own, since a condition written into it may name
    // what the database does not know (an alias of the select list).
    DescribeQueryColumns();
    TFilter filter = AFilter;
    if (Trim(filter.MacroSQL).empty() && query.FindMacro("filters")) filter.MacroSQL = "filters";
    const bool probesProtectedColumn = ProbesProtectedColumn(filter);

    // The values are converted before anything is written, so that a value
    // that does not convert leaves the query as it was.
    std::vector<std::pair<std::string, db::Value>> bindings;
    const auto& values = filter.Filters;
    if (ComparesValue(filter) && ValuesTaken(filter.Condition) > 0 && !values.empty()) {
        // Typing a column the database does not have fails at the catalogue.
        if (probesProtectedColumn && !IsDatePart(filter.Condition) && !QueryFieldType(TypeSourceName(filter)) &&
            AsksCatalogue(TypeSourceName(filter)))
            throw ERequestParams("[RequestParams] No field was find in database with the name " +
                                 TypeSourceName(filter));
        const TValueKind kind = FindKind(filter);
        const std::string& p = filter.MacroField;
        if (IsRange(filter.Condition)) {
            bindings.emplace_back("FIRST_VALUE_" + p, ConvertValue(kind, values[0]));
            bindings.emplace_back("SECOND_VALUE_" + p, ConvertValue(kind, values[1]));
        } else if (IsList(filter.Condition)) {
            for (std::size_t i = 0; i < values.size(); ++i)
                bindings.emplace_back(p + "_" + std::to_string(i), ConvertValue(kind, values[i]));
        } else {
            bindings.emplace_back(p, ConvertValue(kind, values[0]));
        }
    }

    if (probesProtectedColumn) RefuseAsUnknownColumn(filter);

    if (IsList(filter.Condition) && ComparesValue(filter)) {
        // The pieces of the list are written in one go: every change of the
        // text makes the query re-scan it, so piece by piece would cost the
        // square of the list's length.
        const auto [opening, closing] = ListTexts(filter);
        std::vector<std::string> pieces;
        pieces.reserve(values.size() + 1);
        for (std::size_t i = 0; i < values.size(); ++i)
            pieces.push_back((i > 0 ? ", :" : ":") + filter.MacroField + "_" + std::to_string(i));
        pieces.push_back(closing);
        InsertList(filter, opening, pieces);
    } else {
        InsertCondition(filter, ConditionText(filter));
    }
    for (const auto& [name, value] : bindings) query.ParamByName(name).SetValue(value);

    if (FGenerateFilterDescription) AddDescription(filter);
}

void TSQLHandler::AddDescription(const TFilter& AFilter) {
    std::string label;
    if (AFilter.IsDictionaryFilter()) {
        label = DataDictionary().GetFilterCaption(AFilter.FieldId);
    } else {
        const auto dot = AFilter.FieldName.find('.');
        label = DataDictionary().GetAttributeCaption(dot == std::string::npos ? AFilter.FieldName
                                                                                 : AFilter.FieldName.substr(dot + 1));
    }
    if (!FFilterDescription.empty()) FFilterDescription += ", ";
    FFilterDescription += Phrase(AFilter, label);
}

bool TSQLHandler::IsUnion(const std::string& AOuterText) {
    // "union" as a word of the statement itself, not of a sub-select.
    auto isWordCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    for (std::size_t at = AOuterText.find("union"); at != std::string::npos; at = AOuterText.find("union", at + 1)) {
        const bool startsWord = at == 0 || !isWordCharacter(AOuterText[at - 1]);
        const bool endsWord = at + 5 >= AOuterText.size() || !isWordCharacter(AOuterText[at + 5]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

std::string TSQLHandler::OrderByPositions(const std::string& AExpression) {
    // The database orders a union only by the positions of its columns: each
    // column named in the select list is written as its position there.
    std::vector<db::FieldDef> columns;
    auto& query = Query();
    if (query.GetConnection()) {
        try {
            columns = query.DescribeColumns();
        } catch (const db::EDatabaseError& e) {
            // A statement the database cannot prepare yet keeps the names; its
            // own open reports what is wrong.
            if (e.IsConnectionLost() || dynamic_cast<const db::EStatementTimeout*>(&e)) throw;
        }
    }
    std::string result;
    for (const std::string& piece : Split(AExpression, ',')) {
        const std::string item = Trim(piece);
        const auto blank = item.find(' ');
        const std::string reference = item.substr(0, blank);
        const std::string direction = blank == std::string::npos ? std::string() : item.substr(blank);
        const auto dot = reference.find('.');
        const std::string name = dot == std::string::npos ? reference : reference.substr(dot + 1);
        std::string written = reference;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (corvexa::EqualsIgnoringCase(columns[i].name, name)) {
                written = std::to_string(i + 1);
                break;
            }
        result += (result.empty() ? "" : ", ") + written + direction;
    }
    return result;
}

void TSQLHandler::AddOrdenation(const TOrdenation& AOrdenation) {
    // Direct callers get the same guard as the request entries.
    if (!IsOrderExpression(AOrdenation.FieldName))
        throw ERequestParams("[RequestParams] \"" + AOrdenation.FieldName + "\" is not a list of column names");
    const std::string direction = Trim(AOrdenation.Ordenation);
    if (!direction.empty() && direction != "asc" && direction != "desc")
        throw ERequestParams("[RequestParams] The direction must be asc or desc, not \"" + AOrdenation.Ordenation + "\"");

    auto& query = Query();
    const std::string outerText = Lower(TDataSetUtils::RemoverSubSelect(query.SQL().Text()));
    // Only an ordering of the statement itself counts: one inside a
    // sub-select (a "first 1 ... order by" picking a row) does not, and a
    // statement ending in "group by" gets its own "order by".
    const bool statementIsOrdered = outerText.find("order by") != std::string::npos;
    const std::string expression =
        IsUnion(outerText) ? OrderByPositions(AOrdenation.FieldName) : AOrdenation.FieldName;
    if (db::Macro* macro = query.FindMacro("sort")) {
        std::string value = macro->GetValue();
        // After the statement's own ordering the macro only adds columns.
        if (Lower(value).find("order by") != std::string::npos || statementIsOrdered)
            value += ", " + expression;
        else
            value = "order by " + expression;
        if (!direction.empty()) value += " " + direction;
        macro->SetValue(value);
        return;
    }
    if (statementIsOrdered)
        query.SQL().Add(", " + expression);
    else
        query.SQL().Add("order by " + expression);
    if (!direction.empty()) query.SQL().Add(" " + direction);
}
