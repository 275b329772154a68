#pragma once
// The inbox search: puts the inbox statement into a query, narrows it by the
// inbox keys of the request ("unread", "favorite", "folder", "my-folders" ...)
// and by the generic "fields"/"commands"/"sort", binds every value, describes
// the filters in Portuguese and pages the rows.
//
//   TFindInbox find(&Connection);
//   find.SetParams(FQueryParams)             // the service's copy; "fields" may lose its subject entry
//       .SetQueryFind(qryPrincipal)
//       .SetIdUser(42).SetTypeUser(1)        // type 1: only the user's own boxes
//       .SetParamsHandler(ParamsHandler())
//       .SetToken(bearerToken);              // for the file-storage search ("ocr")
//   find.OpenQuery();                        // qryPrincipal is open on its first row
//   FFiltro = find.Filtro();                 // "corvexas não lidos, todas as caixas"
//
// A search without a logged user (user id 0) lists nothing: the statement
// would otherwise show every process to an anonymous caller.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/Request.Params.h"
#include "platform/base/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

// A key whose value cannot be used (a date, a number, a bookmark list, the
// subject entry of "fields"), or a file-storage search that failed.
CORVEXA_DECLARE_EXCEPTION(EFindInbox, corvexa::Exception);

class TFindInbox {
public:
    // One file found by the file-storage search: process-file id and file id.
    struct TArquivo {
        std::string CodPasArq;
        std::string CodArq;
    };

    // The time the file-storage search may take before the request fails.
    static constexpr std::chrono::milliseconds kFileSearchTimeout{10000};
    // File ids put into one statement at most.
    static constexpr std::size_t kMaxFileIds = 1500;

    explicit TFindInbox(db::Connection* AConnection);

    TFindInbox& SetParams(TQueryParams& AParams);
    TFindInbox& SetQueryFind(db::Query& AQuery);
    TFindInbox& SetQueryRecordCount(db::Query& AQuery);
    TFindInbox& SetIdUser(std::int64_t AIdUser);
    TFindInbox& SetTypeUser(int ATypeUser);
    TFindInbox& SetParamsHandler(IParamsHandler& AParamsHandler);
    TFindInbox& SetToken(const std::string& AToken);
    TFindInbox& SetFileSearchTimeout(std::chrono::milliseconds ATimeout);

    // Builds, binds, pages and opens the main query (then the count query).
    void OpenQuery();
    // OpenQuery, then the rows as a JSON array; with a file search, each row
    // carries "arquivos": the ids of its files that the search found.
    std::string FindAll();

    const std::string& Filtro() const { return FFiltro; }
    const std::vector<TArquivo>& Arquivos() const { return FArquivos; }

    // The statement the main query receives; its macros !assunto, !ocr,
    // !filters and !sort carry the variable parts.
    static const char* const kInboxSQL;

private:
    void AddCondition(const std::string& ACondition);
    void AddPhrase(const std::string& APhrase);
    template <class Setter>
    void SetParam(const std::string& AName, Setter ASet);
    bool IsTrue(const std::string& AKey) const;
    bool IsPresent(const std::string& AKey) const;
    const std::string& ValueOf(const std::string& AKey) const;

    void ApplyFileSearch();
    void ApplyKeys();
    void ApplySubject();
    void ApplyGenericFilters();
    void ApplyPaging();
    void SearchFiles(const std::string& AText);
    std::string FileIdList() const;

    db::Connection* FConnection = nullptr;
    TQueryParams* FParams = nullptr;
    std::int64_t FIdUser = 0;
    int FTypeUser = 0;
    db::Query* FQueryFind = nullptr;
    db::Query* FQueryRecordCount = nullptr;
    IParamsHandler* FParamsHandler = nullptr;
    std::string FToken;
    std::vector<TArquivo> FArquivos;
    std::string FFiltro;
    std::chrono::milliseconds FFileSearchTimeout = kFileSearchTimeout;
};
