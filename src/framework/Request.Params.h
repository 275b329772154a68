#pragma once
// Request parameters of every report: "fields" (column filters), "commands"
// (filters of the product's data dictionary), "sort", and the row window
// ("limit", "offset", "ignore-pagination"). The handler splits and validates
// them and hands each entry to the SQL builder (Request.Params.SQL), which
// writes the conditions into the query, binds the values and describes the
// filters in Portuguese.
//
// Typical use by a report service: one handler for the service's life, used
// for each of its queries in turn (parameter names and the description run on
// across them):
//
//   FParamsHandler = TParamsHandler::New();
//   FParamsHandler->Query(qryPrincipal)
//       .QueryParams(FQueryParams)          // the service's own copy; not copied
//       .SetPagination()                    // where the report pages its rows
//       .HandlerParams([](TQueryParams& params, db::Query& query) { ... });  // filters, callback, sort
//   FFiltro = FParamsHandler->GetFilterDescription();
//
// The query's SQL normally carries "!filters" (conditions) and "!sort"
// (ordering); without them the pieces are added as new last lines.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"

namespace db {
class Query;
}

class TSQLHandler;
class IDataDictionary;

// A request parameter that cannot be used; the message names the parameter
// and the entry. Messages begin with "[RequestParams]".
CORVEXA_DECLARE_EXCEPTION(ERequestParams, corvexa::Exception);
// A filter value that does not convert to the type of its column.
CORVEXA_DECLARE_EXCEPTION(EConvertError, ERequestParams);

// The query-parameter dictionary: names trimmed and in lower case.
using TQueryParams = std::map<std::string, std::string>;

// Filter operators, with the short names the requests use.
enum class TCondicaoFiltro {
    IGUAL,          // eq
    MAIOR,          // gt
    MAIOR_IGUAL,    // ge
    MENOR,          // lt
    MENOR_IGUAL,    // le
    DIFERENTE,      // ne
    INTERVALO,      // gap
    COMECE,         // begin
    CONTENHA,       // c
    TERMINE,        // eeq
    NAO_NULO,       // nnull
    NULO,           // null
    SEQUENCIA,      // seq
    INTERVALO_NAO,  // ngap
    COMECE_NAO,     // nbegin
    CONTENHA_NAO,   // nc
    TERMINE_NAO,    // neeq
    SEQUENCIA_NAO,  // nseq
    MES_IGUAL,      // meq
    ANO_IGUAL,      // yeq
};

// Exact, case-sensitive; any other text is year equality.
TCondicaoFiltro CondicaoFromShortName(std::string_view AShortName);
const char* CondicaoToShortName(TCondicaoFiltro ACondicao);
// The six operators whose condition carries " not ".
bool CondicaoIsNegated(TCondicaoFiltro ACondicao);

// One filter entry.
struct TFilter {
    // Column filter: the column reference ("cvx.id_setor"). Dictionary
    // filter: the condition fragment, "?" where the comparison goes.
    std::string FieldName;
    // Blank for a column filter; the dictionary filter's id otherwise.
    std::string FieldId;
    // Base name of the entry's SQL parameters.
    std::string MacroField;
    // Query macro that receives the condition; blank: appended to the SQL.
    std::string MacroSQL;
    TCondicaoFiltro Condition = TCondicaoFiltro::IGUAL;
    std::vector<std::string> Filters;

    TFilter& SetMacroSQL(const std::string& AValue) {
        MacroSQL = AValue;
        return *this;
    }
    bool IsDictionaryFilter() const;
};

// One sort entry.
struct TOrdenation {
    std::string FieldName;   // the order expression
    std::string MacroField;  // parameter-style name; takes a counter number
    std::string Ordenation;  // "asc", "desc" or blank
};

// Run between the filters and the ordering of a query.
using TSortedCallback = std::function<void(TQueryParams&, db::Query&)>;

// Splitting and validation of the request texts; shared with the fuzz target.
namespace RequestParams {
// Splits at every separator, keeping empty pieces (a trailing one too).
std::vector<std::string> Split(std::string_view AText, char ASeparator);
// An identifier, optionally preceded by one alias identifier and a dot;
// identifiers are ASCII letters, digits, "_" and "$", not starting with a digit.
bool IsColumnReference(std::string_view AText);
// Column references separated by commas, blanks around them allowed, each
// optionally followed by blanks and asc/desc in any case.
bool IsOrderExpression(std::string_view AText);
// True when the expression already ends one of its columns with asc/desc.
bool OrderExpressionHasDirection(std::string_view AText);
// A lower and an upper bound with the same value on the same field become
// one equality ("a,ge,5" + "a,le,5" -> "a,eq,5" at the end of the list).
std::vector<std::string> MergeRanges(const std::vector<std::string>& AEntries);
// A key has a value when present and not blank after trimming.
bool HasValue(const TQueryParams& AParams, const std::string& AKey);
std::string Trim(std::string_view AText);
std::string Lower(std::string_view AText);
std::string Upper(std::string_view AText);
}  // namespace RequestParams

class IParamsHandler {
public:
    virtual ~IParamsHandler() = default;

    virtual IParamsHandler& Query(db::Query& AQuery) = 0;
    // The dictionary is not copied: the sort step with a query name writes
    // back into it, so it must outlive the calls that use it.
    virtual IParamsHandler& QueryParams(TQueryParams& AParams) = 0;
    virtual IParamsHandler& SetPagination() = 0;
    virtual IParamsHandler& HandlerParamsFields(const std::string& AParamName = "fields") = 0;
    virtual IParamsHandler& HandlerParamsCommands(const std::string& AParamName = "commands") = 0;
    virtual IParamsHandler& HandlerParamsSort(const std::string& AParamName = "sort",
                                              const std::string& AQueryName = "") = 0;
    virtual IParamsHandler& HandlerParamsSortByQueryName() = 0;
    virtual IParamsHandler& HandlerParams(const TSortedCallback& ABeforeSorted = nullptr) = 0;
    virtual std::string GetFilterDescription() = 0;
    virtual db::Query& Open() = 0;
};

class TParamsHandler : public IParamsHandler {
public:
    TParamsHandler();
    // The builder's dictionary look-ups go to the given dictionary instead of
    // one on the product connection (tests, tools).
    explicit TParamsHandler(std::function<std::unique_ptr<IDataDictionary>()> ADataDictionaryFactory);
    ~TParamsHandler() override;

    static std::shared_ptr<IParamsHandler> New();

    IParamsHandler& Query(db::Query& AQuery) override;
    IParamsHandler& QueryParams(TQueryParams& AParams) override;
    IParamsHandler& SetPagination() override;
    IParamsHandler& HandlerParamsFields(const std::string& AParamName = "fields") override;
    IParamsHandler& HandlerParamsCommands(const std::string& AParamName = "commands") override;
    IParamsHandler& HandlerParamsSort(const std::string& AParamName = "sort",
                                      const std::string& AQueryName = "") override;
    IParamsHandler& HandlerParamsSortByQueryName() override;
    IParamsHandler& HandlerParams(const TSortedCallback& ABeforeSorted = nullptr) override;
    std::string GetFilterDescription() override;
    db::Query& Open() override;

    TSQLHandler& SQLHandler() { return *FSQLHandler; }

private:
    db::Query& CurrentQuery(const char* AStep) const;
    TQueryParams& CurrentParams(const char* AStep) const;
    // Switches the builder's options from the keys present in the dictionary.
    void ReadSwitches();
    void HandleSortEntry(const std::string& AParamName, const std::string& AEntry);

    db::Query* FQuery = nullptr;
    std::unique_ptr<TSQLHandler> FSQLHandler;
    TQueryParams* FQueryParams = nullptr;
};
