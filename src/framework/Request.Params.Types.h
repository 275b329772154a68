#pragma once
// The filter types and request-text helpers shared by the parameter handler
// (Request.Params) and the filter builder (Request.Params.SQL): the filter
// and sort entries, the operator table, the builder's exceptions, and the
// splitting and validation of the request texts. Both units include this one;
// neither includes the other's header for these.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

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

// Splitting and validation of the request texts; shared with the fuzz target.
namespace RequestParams {
// Limits of one request, so that its cost stays bounded: the values of one
// entry (a "seq" list is the long one; the database's own limit for a value
// list is 1 500), the entries of "fields", "commands" and "sort" together,
// and the values of all the filter entries together (the setup key
// "valoresMaximosFiltros" may set another).
constexpr std::size_t kMaxValuesPerEntry = 1000;
constexpr std::size_t kMaxEntriesPerRequest = 100;
constexpr std::size_t kDefaultMaxValuesPerRequest = 2000;
// Values an entry of "fields" or "commands" holds: the parts after the
// field and the operator.
std::size_t EntryValueCount(std::string_view AEntry);
// Splits at every separator, keeping empty pieces (a trailing one too).
std::vector<std::string> Split(std::string_view AText, char ASeparator);
// An identifier, optionally preceded by one alias identifier and a dot;
// identifiers are ASCII letters, digits, "_" and "$", not starting with a digit.
// A bare context variable of the database (CURRENT_USER, CURRENT_ROLE,
// CURRENT_CONNECTION, USER ...) names no column and is not one.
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
// The request texts are trimmed of every control byte and the space, the
// product's own trim rule.
inline std::string Trim(std::string_view AText) { return corvexa::Trim(AText, corvexa::Blanks::Controls); }
using corvexa::Lower;
using corvexa::Upper;
}  // namespace RequestParams
