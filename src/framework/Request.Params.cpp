/*
 * Turns the texts of the request parameters into checked filter and sort entries for the SQL
 * builder, and sets the row window on the query. A caller gives a query and a dictionary first;
 * both are kept as pointers, and a step that needs one not yet given throws. Each filter or sort
 * step returns early when its parameter has no value, then checks the limits of the whole request,
 * splits the text at ";" and passes the accepted entries to the builder one by one. It ends by
 * reporting the memory the query now holds. Sorting for a named query also removes the entries it
 * used from the shared dictionary.
 */
#include "framework/Request.Params.h"

#include <algorithm>
#include <set>
#include <variant>

#include "framework/Providers.Funcoes.h"
#include "framework/Request.Params.SQL.h"
#include "platform/base/Text.h"
#include "platform/base/WholeNumber.h"
#include "platform/db/Query.h"
#include "settings/Report.Limits.h"

namespace {

using corvexa::StartsWithIgnoringCase;

// Every occurrence of `what` (without regard to case) removed from the text.
std::string RemoveAllNoCase(const std::string& text, const std::string& what) {
    // An empty search text would match at the same position without end, since the loop moves on
    // by its length.
    if (what.empty()) return text;
    // The search runs on lower-case copies while the result is cut from the original, so the
    // remaining text keeps its case. This relies on Lower leaving the length unchanged, because
    // positions are carried from one text to the other.
    const std::string lowerText = RequestParams::Lower(text);
    const std::string lowerWhat = RequestParams::Lower(what);
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = lowerText.find(lowerWhat); at != std::string::npos;
         at = lowerText.find(lowerWhat, from)) {
        result.append(text, from, at - from);
        from = at + what.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

std::string InvalidEntry(const std::string& paramName, const std::string& entry, const std::string& reason) {
    return "[RequestParams] Invalid entry in the parameter \"" + paramName + "\": \"" + entry + "\" (" + reason + ")";
}

}  // namespace

using namespace RequestParams;

// The limit's source is stored here and not called; MaxValuesPerRequest calls it when a check
// first needs it.
TParamsHandler::TParamsHandler()
    : FSQLHandler(std::make_unique<TSQLHandler>()), FMaxValuesSource(&TReportLimits::MaxFilterValues) {}

TParamsHandler::TParamsHandler(std::function<std::unique_ptr<IDataDictionary>()> ADataDictionaryFactory)
    : FSQLHandler(std::make_unique<TSQLHandler>(nullptr, std::move(ADataDictionaryFactory))),
      FMaxValuesSource([] { return kDefaultMaxValuesPerRequest; }) {}

// Defined here because the header only forward-declares TSQLHandler, and the unique_ptr needs the
// complete type to delete it.
TParamsHandler::~TParamsHandler() = default;

std::shared_ptr<IParamsHandler> TParamsHandler::New() { return std::make_shared<TParamsHandler>(); }

db::Query& TParamsHandler::CurrentQuery(const char* AStep) const {
    if (!FQuery) throw ERequestParams(std::string("[RequestParams] No query was given before ") + AStep);
    return *FQuery;
}

TQueryParams& TParamsHandler::CurrentParams(const char* AStep) const {
    if (!FQueryParams)
        throw ERequestParams(std::string("[RequestParams] No query parameters were given before ") + AStep);
    return *FQueryParams;
}

// The builder receives the same pointer, so both work on one query. The query is not owned and
// must outlive the steps that follow.
IParamsHandler& TParamsHandler::Query(db::Query& AQuery) {
    FQuery = &AQuery;
    FSQLHandler->SetQuery(FQuery);
    return *this;
}

IParamsHandler& TParamsHandler::QueryParams(TQueryParams& AParams) {
    FQueryParams = &AParams;
    return *this;
}

IParamsHandler& TParamsHandler::SetPagination() {
    auto& params = CurrentParams("SetPagination");
    auto& query = CurrentQuery("SetPagination");
    // Leaves the query's row window exactly as it was, defaults included.
    if (HasValue(params, "ignore-pagination") && TSimNao::FromText(params.at("ignore-pagination"))) return *this;

    constexpr int kDefaultRows = 50;
    auto wholeNumber = [](const std::string& text, int fallback) {
        // Text that cannot be read as a whole number gives the fallback: a limit of "abc" means 50
        // rows, an offset of "abc" means 0.
        return corvexa::ReadWholeNumber<int>(text, {.blanks = corvexa::Blanks::Controls}).value_or(fallback);
    };
    // The defaults are written first, so a missing limit or offset does not leave values from an
    // earlier use of the query.
    query.SetMaxRows(kDefaultRows);
    query.SetRowsetSize(kDefaultRows);
    query.SetSkipRows(0);
    if (HasValue(params, "limit")) {
        const int limit = wholeNumber(params.at("limit"), kDefaultRows);
        query.SetMaxRows(limit);  // 0 or less: no limit, as asked
        // The rowset size stays positive even when the limit does not: a limit of -1 gives -1
        // maximum rows but a rowset of 50.
        query.SetRowsetSize(limit > 0 ? limit : kDefaultRows);
    }
    if (HasValue(params, "offset")) {
        // A negative number of skipped rows means nothing; it skips none.
        query.SetSkipRows(std::max(0, wholeNumber(params.at("offset"), 0)));
    }
    return *this;
}

TParamsHandler& TParamsHandler::SetMaxValuesPerRequest(std::size_t AValue) {
    // Replaces a value already read from the source. Zero counts as a set limit, so a request with
    // even one filter value would then be refused.
    FMaxValuesPerRequest = AValue;
    return *this;
}

TParamsHandler& TParamsHandler::SetMemoryCharge(TMemoryCharge ACharge) {
    FMemoryCharge = std::move(ACharge);
    return *this;
}

std::size_t TParamsHandler::MaxValuesPerRequest() {
    // Read once and kept for the life of the handler; a later change in the source is not noticed.
    if (!FMaxValuesPerRequest) FMaxValuesPerRequest = FMaxValuesSource();
    return *FMaxValuesPerRequest;
}

void TParamsHandler::ChargeQueryMemory() {
    if (!FMemoryCharge || !FQuery) return;
    // Each text counted with what a string and a parameter cost besides
    // their characters; close enough to refuse a request that would hold
    // far more than its share.
    constexpr std::uint64_t kStringOverhead = sizeof(std::string);
    constexpr std::uint64_t kParamOverhead = sizeof(db::Param) + sizeof(db::Value) + 64;  // with its index entry
    // The sum is rebuilt from zero on each call, so the reported figure is a full total for the
    // query and not the increase since the last step.
    std::uint64_t bytes = 0;
    for (const std::string& line : FQuery->SQL().Lines()) bytes += kStringOverhead + line.capacity();
    for (std::size_t i = 0; i < FQuery->MacroCount(); ++i)
        bytes += kStringOverhead + FQuery->Macros(i).GetValue().capacity();
    for (std::size_t i = 0; i < FQuery->ParamCount(); ++i) {
        const db::Param& param = FQuery->Params(i);
        bytes += kParamOverhead + param.Name().capacity();
        // Held in a named variable because get_if returns a pointer into it.
        const db::Value value = param.GetValue();
        if (const auto* text = std::get_if<std::string>(&value)) bytes += text->capacity();
    }
    bytes += FSQLHandler->GetFilterDescription().capacity();
    FMemoryCharge(&FQuery->SQL(), bytes);
}

std::vector<std::string> TParamsHandler::Entries(const std::string& AParamName, bool AFilterEntries) {
    const auto& params = *FQueryParams;
    // The whole request is checked at its first step, before anything is
    // split further, looked up or written, so that an oversized request
    // costs no more than reading it and leaves every query as it was.
    std::size_t total = 0;
    std::size_t totalValues = 0;
    // A set, so that a parameter with one of the standard names is counted once, while one with
    // another name is still included.
    const std::set<std::string> keys = {"fields", "commands", "sort", AParamName};
    for (const std::string& key : keys) {
        const auto found = params.find(key);
        if (found == params.end()) continue;
        // For the parameter being handled the caller says whether its entries carry values; for
        // the others the name decides, and only "sort" has none.
        const bool filterEntries = key == AParamName ? AFilterEntries : key != "sort";
        const auto entries = Split(found->second, ';');
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Blank entries do not count towards the limit: "a;;b" is two entries.
            if (!Trim(entries[i]).empty()) ++total;
            if (!filterEntries) continue;
            const std::size_t values = EntryValueCount(entries[i]);
            if (values > kMaxValuesPerEntry)
                throw ERequestParams("[RequestParams] Too many values in the entry " + std::to_string(i + 1) +
                                     " of the parameter \"" + key + "\": " + std::to_string(values) + " (at most " +
                                     std::to_string(kMaxValuesPerEntry) + ")");
            totalValues += values;
        }
    }
    if (total > kMaxEntriesPerRequest)
        throw ERequestParams("[RequestParams] Too many entries in the request: " + std::to_string(total) +
                             " in \"fields\", \"commands\" and \"sort\" together (at most " +
                             std::to_string(kMaxEntriesPerRequest) + ")");
    // Each value becomes a parameter of the statement: many long lists cost
    // far more to build and to run than any report needs.
    if (totalValues > MaxValuesPerRequest())
        throw ERequestParams("[RequestParams] Too many values in the request: " + std::to_string(totalValues) +
                             " in the entries of \"fields\" and \"commands\" together (at most " +
                             std::to_string(MaxValuesPerRequest()) + ", setup key " +
                             TReportLimits::FilterValuesKey + ")");
    // The callers have already checked with HasValue that the key is present; without that, at()
    // would throw.
    return Split(params.at(AParamName), ';');
}

void TParamsHandler::ReadSwitches() {
    // Mere presence switches them on, whatever the value.
    const auto& params = *FQueryParams;
    // Both options are set on every call, so a key removed from the dictionary switches its option
    // off at the next step. This must come before the filters are checked, as CheckFilter takes
    // the description option.
    FSQLHandler->SetGenerateFilterDescription(params.count("x-generate-filter-description") > 0)
        .SetFindDataType(params.count("x-find-data-type") > 0);
}

IParamsHandler& TParamsHandler::HandlerParamsFields(const std::string& AParamName) {
    auto& params = CurrentParams("HandlerParamsFields");
    if (!HasValue(params, AParamName)) return *this;
    FSQLHandler->SetQuery(&CurrentQuery("HandlerParamsFields"));
    ReadSwitches();

    // Ranges are merged after the limits are checked, so the limits apply to the entries as sent,
    // while an error message may show the merged entry.
    for (const auto& entry : MergeRanges(Entries(AParamName, true))) {
        const auto parts = Split(entry, ',');
        TFilter filter;
        filter.FieldName = parts[0];
        filter.MacroField = FSQLHandler->GetMacroName(parts[0]);
        // A field alone means equality. With a trailing comma, as in "id,", there are two parts
        // and the empty text is looked up as an operator.
        filter.Condition = parts.size() > 1 ? CondicaoFromShortName(parts[1]) : TCondicaoFiltro::IGUAL;
        // Empty values are kept: "id,seq,,3" gives the two values "" and "3".
        if (parts.size() > 2) filter.Filters.assign(parts.begin() + 2, parts.end());
        if (Trim(filter.FieldName).empty()) continue;
        // The column reference is written into the SQL text: nothing but a
        // plain (optionally qualified) column name may get there.
        if (!IsColumnReference(filter.FieldName))
            throw ERequestParams(InvalidEntry(AParamName, entry, "\"" + filter.FieldName + "\" is not a column name"));
        // Checked before the entry reaches the builder. Entries ahead of a refused one have
        // already been added when this throws.
        if (auto reason = TSQLHandler::CheckFilter(filter, FSQLHandler->GenerateFilterDescription()))
            throw ERequestParams(InvalidEntry(AParamName, entry, *reason));
        FSQLHandler->AddFilter(filter);
    }
    ChargeQueryMemory();
    return *this;
}

IParamsHandler& TParamsHandler::HandlerParamsCommands(const std::string& AParamName) {
    auto& params = CurrentParams("HandlerParamsCommands");
    if (!HasValue(params, AParamName)) return *this;
    FSQLHandler->SetQuery(&CurrentQuery("HandlerParamsCommands"));
    ReadSwitches();

    for (const auto& entry : Entries(AParamName, true)) {
        const auto parts = Split(entry, ',');
        TFilter filter;
        filter.FieldId = parts[0];
        // The fragment comes from the builder's look-up by id, not from the request text, so the
        // column-name check of HandlerParamsFields does not apply to it.
        filter.FieldName = FSQLHandler->GetSQLCommand(parts[0]);
        // All dictionary filters share one base name, since the id is not used to name parameters.
        filter.MacroField = FSQLHandler->GetMacroName("COMMAND");
        filter.Condition = parts.size() > 1 ? CondicaoFromShortName(parts[1]) : TCondicaoFiltro::IGUAL;
        if (parts.size() > 2) filter.Filters.assign(parts.begin() + 2, parts.end());
        // An id for which the look-up gives blank text is skipped without an error, unlike a bad
        // column name in "fields".
        if (Trim(filter.FieldName).empty() || !filter.IsDictionaryFilter()) continue;
        if (auto reason = TSQLHandler::CheckFilter(filter, FSQLHandler->GenerateFilterDescription()))
            throw ERequestParams(InvalidEntry(AParamName, entry, *reason));
        FSQLHandler->AddFilter(filter);
    }
    ChargeQueryMemory();
    return *this;
}

void TParamsHandler::HandleSortEntry(const std::string& AParamName, const std::string& AEntry) {
    TOrdenation ordenation;
    bool commaDirection = false;
    // Two forms are told apart here. "nome,desc" is one column with its direction after a comma;
    // "a desc,b" has no ",asc" or ",desc" and is taken whole as an order expression.
    if (AEntry.find(",asc") != std::string::npos || AEntry.find(",desc") != std::string::npos) {
        const auto parts = Split(AEntry, ',');
        ordenation.FieldName = parts.front();
        ordenation.Ordenation = parts.back();
        ordenation.MacroField = FSQLHandler->GetMacroName(parts.front());
        commaDirection = true;
        // "a,b,desc" would silently lose "b": refuse rather than sort wrongly.
        if (parts.size() > 2 && !Trim(ordenation.FieldName).empty())
            throw ERequestParams(InvalidEntry(AParamName, AEntry, "a direction after a comma takes one column"));
    } else {
        ordenation.FieldName = AEntry;
        std::string plain;
        // Drops punctuation for the parameter-style name only: "a,b desc" gives "ab desc", while
        // FieldName keeps the full text.
        for (char c : AEntry)
            if (c != ',' && c != '\'' && c != '(' && c != ')') plain += c;
        ordenation.MacroField = FSQLHandler->GetMacroName(plain);
    }
    // Blank entries, and a direction without a column such as ",desc", are ignored.
    if (Trim(ordenation.FieldName).empty()) return;
    if (!IsOrderExpression(ordenation.FieldName))
        throw ERequestParams(
            InvalidEntry(AParamName, AEntry, "\"" + ordenation.FieldName + "\" is not a list of column names"));
    if (commaDirection) {
        // The search above also matches longer words, so the last part is compared in full:
        // "a,descricao" is refused here.
        if (ordenation.Ordenation != "asc" && ordenation.Ordenation != "desc")
            throw ERequestParams(
                InvalidEntry(AParamName, AEntry, "the direction must be asc or desc, not \"" + ordenation.Ordenation + "\""));
        // Catches "a desc,asc", where the column part "a desc" already has its own direction.
        if (OrderExpressionHasDirection(ordenation.FieldName))
            throw ERequestParams(InvalidEntry(AParamName, AEntry, "the direction is given twice"));
    }
    FSQLHandler->AddOrdenation(ordenation);
}

IParamsHandler& TParamsHandler::HandlerParamsSort(const std::string& AParamName, const std::string& AQueryName) {
    auto& params = CurrentParams("HandlerParamsSort");
    if (!HasValue(params, AParamName)) return *this;
    auto& query = CurrentQuery("HandlerParamsSort");
    FSQLHandler->SetQuery(&query);
    ReadSwitches();

    // A separate copy of the entries, so rewriting the dictionary inside the loop below does not
    // disturb it.
    const auto entries = Entries(AParamName, false);
    if (Trim(AQueryName).empty()) {
        // Without a query name every entry is used and the dictionary stays unchanged.
        for (const auto& entry : entries) HandleSortEntry(AParamName, entry);
        ChargeQueryMemory();
        return *this;
    }
    // Only the entries written for this query ("qryName.column"); the others
    // stay in the dictionary for the query they name.
    const std::string prefix = AQueryName + ".";
    for (const auto& entry : entries) {
        if (!StartsWithIgnoringCase(entry, prefix)) continue;
        // Reached only for a matching entry, so a query that has none keeps its index field names.
        query.SetIndexFieldNames("");
        // The prefix may stand before several columns of one entry: "qryA.x,qryA.y desc" becomes
        // "x,y desc".
        HandleSortEntry(AParamName, RemoveAllNoCase(entry, prefix));

        std::string remaining;
        // Splits the current dictionary text again, so removals add up. For qryA,
        // "qryA.x;qryB.y;qryA.z" becomes "qryB.y;qryA.z" and then "qryB.y".
        for (const auto& piece : Split(params.at(AParamName), ';')) {
            if (corvexa::EqualsIgnoringCase(piece, entry)) continue;
            if (!remaining.empty()) remaining += ';';
            remaining += piece;
        }
        params[AParamName] = remaining;
    }
    ChargeQueryMemory();
    return *this;
}

IParamsHandler& TParamsHandler::HandlerParamsSortByQueryName() {
    // A query with a blank name falls into the unnamed case and takes every entry.
    return HandlerParamsSort("sort", CurrentQuery("HandlerParamsSortByQueryName").Name());
}

IParamsHandler& TParamsHandler::HandlerParams(const TSortedCallback& ABeforeSorted) {
    HandlerParamsFields();
    HandlerParamsCommands();
    // The callback runs even when there are no filters. The sort text is read afterwards, so
    // changes the callback makes to the dictionary affect the ordering.
    if (ABeforeSorted) ABeforeSorted(CurrentParams("HandlerParams"), CurrentQuery("HandlerParams"));
    HandlerParamsSort();
    return *this;
}

std::string TParamsHandler::GetFilterDescription() { return FSQLHandler->GetFilterDescription(); }

db::Query& TParamsHandler::Open() {
    auto& query = CurrentQuery("Open");
    query.Open();
    return query;
}
