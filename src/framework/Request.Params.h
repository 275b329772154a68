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
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Request.Params.Types.h"

namespace db {
class Query;
}

class TSQLHandler;
class IDataDictionary;

// Run between the filters and the ordering of a query.
using TSortedCallback = std::function<void(TQueryParams&, db::Query&)>;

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

    // The values all the filter entries of a request may hold together; by
    // default the setup key "valoresMaximosFiltros" (read at the first step
    // that needs it), or its default for a handler made with a dictionary.
    TParamsHandler& SetMaxValuesPerRequest(std::size_t AValue);
    // What the handler writes into each query (conditions, parameters and
    // their values) is reported after each step: `holder` is the query's
    // text, `bytes` what it holds now. The request's memory account takes
    // it, and may refuse it.
    using TMemoryCharge = std::function<void(const void* holder, std::uint64_t bytes)>;
    TParamsHandler& SetMemoryCharge(TMemoryCharge ACharge);

private:
    db::Query& CurrentQuery(const char* AStep) const;
    TQueryParams& CurrentParams(const char* AStep) const;
    // Switches the builder's options from the keys present in the dictionary.
    void ReadSwitches();
    void HandleSortEntry(const std::string& AParamName, const std::string& AEntry);
    // The entries of the parameter, after checking the request's limits:
    // its entries all told and, for filter entries, the values of each and
    // of all together.
    std::vector<std::string> Entries(const std::string& AParamName, bool AFilterEntries);

    std::size_t MaxValuesPerRequest();
    // Reports what the current query's text, macros and parameters hold.
    void ChargeQueryMemory();

    db::Query* FQuery = nullptr;
    std::unique_ptr<TSQLHandler> FSQLHandler;
    TQueryParams* FQueryParams = nullptr;
    std::function<std::size_t()> FMaxValuesSource;
    std::optional<std::size_t> FMaxValuesPerRequest;
    TMemoryCharge FMemoryCharge;
};
