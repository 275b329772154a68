#pragma once
// The filter builder: turns filter and sort entries into SQL written into a
// query (its "!filters" and "!sort" macros, or new lines of its text), binds
// the values with the right types, and builds the Portuguese description of
// the filters applied. Values never enter the SQL text; column references
// reach it only after validation (Request.Params.Types).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Request.Params.Types.h"
#include "platform/db/DataSet.h"
#include "platform/db/Types.h"

namespace db {
class Connection;
class Query;
}  // namespace db

// Look-ups in the product's data dictionary (filters and attribute captions).
class IDataDictionary {
public:
    virtual ~IDataDictionary() = default;
    // The filter's condition fragment; "" for a blank or unknown id.
    virtual std::string GetFilterSQL(const std::string& AFilterId) = 0;
    // Name of the attribute the filter compares; "" when none.
    virtual std::string GetFilterAttributeName(const std::string& AFilterId) = 0;
    // The filter's caption, trimmed; "" when none.
    virtual std::string GetFilterCaption(const std::string& AFilterId) = 0;
    // The attribute's caption, or the name itself when it has none.
    virtual std::string GetAttributeCaption(const std::string& AAttributeName) = 0;
};

// The dictionary read from the product database, on a connection of its own.
class TDataDictionaryImpl : public IDataDictionary {
public:
    // A new connection to the product database (connection factory).
    TDataDictionaryImpl();
    // The given connection, owned from now on.
    explicit TDataDictionaryImpl(std::unique_ptr<db::Connection> AConnection);
    ~TDataDictionaryImpl() override;

    std::string GetFilterSQL(const std::string& AFilterId) override;
    std::string GetFilterAttributeName(const std::string& AFilterId) override;
    std::string GetFilterCaption(const std::string& AFilterId) override;
    std::string GetAttributeCaption(const std::string& AAttributeName) override;

private:
    // First column of the first row of the statement with its one parameter
    // bound as text; nullopt when there is no row.
    std::optional<std::string> Lookup(const std::string& ASQL, const std::string& AParam,
                                      const std::string& AValue);
    std::unique_ptr<db::Connection> FConnection;
};

using TDataDictionaryFactory = std::function<std::unique_ptr<IDataDictionary>()>;

class TSQLHandler {
public:
    // How a filter value is bound.
    enum class TValueKind { Text, Integer, LargeInt, Float, Date, Time, DateTime };

    // Protected columns from the setup key "colunasProtegidas" (read at the
    // first filter that needs them; the defaults when the key is absent).
    explicit TSQLHandler(db::Query* AQuery = nullptr);
    // Dictionary look-ups through dictionaries made by the factory; the
    // default protected columns unless SetProtectedColumns says otherwise.
    TSQLHandler(db::Query* AQuery, TDataDictionaryFactory ADataDictionaryFactory);
    ~TSQLHandler();

    TSQLHandler& SetQuery(db::Query* AValue);
    TSQLHandler& SetGenerateFilterDescription(bool AValue);
    TSQLHandler& SetFindDataType(bool AValue);
    // Columns whose values a filter may only compare whole, with "eq": any
    // other operator on them is refused like a column the database does not
    // have. Names compare without regard to case or alias; "*" in a name
    // stands for any run of characters ("*SENHA*"). The defaults: the access
    // codes and every column of personal data (README, "colunasProtegidas").
    TSQLHandler& SetProtectedColumns(std::vector<std::string> AColumns);
    static std::vector<std::string> DefaultProtectedColumns();
    static bool IsProtectedColumn(const std::vector<std::string>& AColumns, const std::string& AColumnReference);
    bool GenerateFilterDescription() const { return FGenerateFilterDescription; }
    bool FindDataType() const { return FFindDataType; }

    // Parameter base name: the text (or, with ".", the part between the first
    // and the second ".") followed by "_" and the counter, which then advances.
    std::string GetMacroName(const std::string& AValue);
    // The dictionary's condition fragment for the filter id.
    std::string GetSQLCommand(const std::string& AFieldId);

    // Builds, inserts and binds one condition and describes it. The entry's
    // values are checked and converted before anything is written.
    void AddFilter(const TFilter& AFilter);
    void AddOrdenation(const TOrdenation& AOrdenation);
    std::string GetFilterDescription() const { return FFilterDescription; }

    IDataDictionary& DataDictionary();

    // --- the texts, without a query (shared with the tests) ---

    // Why the entry cannot be applied (too few values, month out of range),
    // or nullopt when it can.
    static std::optional<std::string> CheckFilter(const TFilter& AFilter, bool AGenerateFilterDescription);
    // The condition, beginning with " and " (lists: the opening text).
    static std::string ConditionText(const TFilter& AFilter);
    // The opening and closing texts of a value list.
    static std::pair<std::string, std::string> ListTexts(const TFilter& AFilter);
    // The phrase of the description for the entry with its label.
    static std::string Phrase(const TFilter& AFilter, const std::string& ALabel);
    // Abbreviated month names of the Brazilian settings ("jan" .. "dez").
    static std::string MonthAbbreviation(int AMonth);
    // The kind for a catalogue type name ("ftInteger", "ftDate" ...).
    static TValueKind KindFromCatalogueName(const std::string& ATypeName);
    static TValueKind KindFromFieldType(db::FieldType AType);
    // The value converted for binding; EConvertError naming the value.
    static db::Value ConvertValue(TValueKind AKind, const std::string& AValue);
    // A date written day/month/year with "/" (day and month with one or two
    // digits), read by the same parser as the filter values; EConvertError
    // naming the value for any other shape or a day the month does not have.
    static db::Date ParseDayMonthYear(const std::string& AValue);
    // The type look-up statement for a driver id ("FB", "PG"); "" for others.
    static std::string CatalogueStatement(const std::string& ADriverId);

private:
    db::Query& Query() const;
    // Adds a condition: into the macro (or the SQL text) with "where" when
    // the statement has none yet.
    void InsertCondition(const TFilter& AFilter, const std::string& ACondition);
    // Inserts a value list: its opening like a condition, then its pieces
    // appended to the macro (or as new last lines), all in one change.
    void InsertList(const TFilter& AFilter, const std::string& AOpening, const std::vector<std::string>& APieces);
    // Whether the statement (its text outside sub-selects, in lower case) is
    // a union, which the database orders only by column positions.
    static bool IsUnion(const std::string& AOuterText);
    // The order expression with each column of the statement's select list
    // written as its position ("TOTAL desc" -> "1 desc").
    std::string OrderByPositions(const std::string& AExpression);
    TValueKind FindKind(const TFilter& AFilter);
    // The type of the query's own field of that name (case-insensitive): a
    // field it defines, or else a column its statement returns; nullopt
    // when it has none.
    std::optional<db::FieldType> QueryFieldType(const std::string& AName);
    // The statement's columns, asked of the database once per query, before
    // the first condition is written into its text.
    void DescribeQueryColumns();
    // The name whose type types the entry's values (the part after the
    // first ".", in lower case).
    std::string TypeSourceName(const TFilter& AFilter);
    // Whether typing the name goes to the database catalogue.
    bool AsksCatalogue(const std::string& AName) const;
    const std::vector<std::string>& ProtectedColumns();
    bool ProbesProtectedColumn(const TFilter& AFilter);
    [[noreturn]] void RefuseAsUnknownColumn(const TFilter& AFilter);
    TValueKind CatalogueKind(const std::string& AName);
    void AddDescription(const TFilter& AFilter);

    db::Query* FQuery = nullptr;
    // The columns of FQuery's statement; empty when it needs none (its
    // fields are defined or it is open) or the database could not prepare it.
    std::optional<std::vector<db::FieldDef>> FQueryColumns;
    TDataDictionaryFactory FDataDictionaryFactory;
    std::unique_ptr<IDataDictionary> FDataDictionary;
    int FMacroCount = 0;
    std::string FFilterDescription;
    bool FGenerateFilterDescription = false;
    bool FFindDataType = false;
    std::function<std::vector<std::string>()> FProtectedColumnsSource;
    std::optional<std::vector<std::string>> FProtectedColumns;
};
