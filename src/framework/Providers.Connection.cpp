/*
 * Produces one report for one web request. The constructor registers queries, report datasets and
 * the entity frame, and copies the user's data; GetReport then loads a custom layout, lets the
 * params handler write the filters into the main query, and returns the layout, the dataset list
 * or the exported pages. FComponents is the shared registry of named raw pointers, while FQueries,
 * FDataSets, FReports and FMemTable own the objects. FExecution and FSqlClock gather the figures,
 * and the account from Memory() is charged for rows, filters and kept pages. GetExcel is a
 * separate path that writes a query straight into a workbook.
 */
#include "framework/Providers.Connection.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "framework/DataSet.Factory.h"
#include "framework/Request.Params.SQL.h"
#include "framework/Types.ExportMode.h"
#include "platform/base/JsonText.h"
#include "platform/base/Regional.h"
#include "platform/base/Text.h"
#include "platform/db/Json.h"
#include "platform/http/JsonWebToken.h"
#include "platform/http/RestClient.h"
#include "platform/http/RestDataSet.h"
#include "platform/sheet/XlsxWorkbook.h"
#include "settings/Anonymous.Access.h"
#include "settings/Base.URL.h"
#include "settings/Connection.Factory.Corvexa.h"
#include "settings/Connection.Factory.h"
#include "settings/Report.Limits.h"
#include "settings/Utils.IOUtils.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the prepared pages, counting `factor` times their size against the
// request's memory as they come.
class TChargedPages final : public report::PageSink {
public:
    // The page vector and the memory account are held by reference, so both must outlive the
    // collector.
    TChargedPages(std::vector<report::PreparedPage>& APages, corvexa::MemoryAccount& AMemory, std::uint64_t AFactor)
        : FPages(APages), FMemory(AMemory), FFactor(AFactor) {}
    void AddPage(report::PreparedPage APage) override {
        // FBytes is a running total, and the whole total is set again under this collector's
        // address for each page. With a factor of 3, pages of 2 MB and 1 MB are charged as 6 MB
        // and then 9 MB. The charge is made before the page is stored, so an exception from Set
        // leaves the page out of the vector.
        FBytes += PageBytes(APage);
        FMemory.Set(this, FBytes * FFactor);
        FPages.push_back(std::move(APage));
    }

private:
    // An estimate of what a page occupies: the fixed structs plus the heap behind their vectors
    // and strings. It uses capacity rather than size, because reserved room is allocated too.
    // Strings are added for text objects alone; other objects count with their slot in the band's
    // vector.
    static std::uint64_t PageBytes(const report::PreparedPage& APage) {
        std::uint64_t bytes = sizeof(report::PreparedPage);
        for (const report::PreparedBand& band : APage.bands) {
            bytes += sizeof(band) + band.name.capacity() + band.objects.capacity() * sizeof(report::PageObject);
            for (const report::PageObject& object : band.objects)
                if (const auto* text = std::get_if<report::TextObject>(&object))
                    bytes += text->text.capacity() + text->font.name.capacity() + text->displayFormat.capacity();
        }
        return bytes;
    }
    std::vector<report::PreparedPage>& FPages;
    corvexa::MemoryAccount& FMemory;
    std::uint64_t FFactor;
    std::uint64_t FBytes = 0;
};

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A query that reports the time and rows of each of its runs (its own time:
// runs of other queries it sets off are theirs).
class TTimedQuery final : public db::Query {
public:
    using Ran = std::function<void(double milliseconds, std::size_t rows)>;
    // The clock is kept by reference and has to outlive the query. The callback receives the
    // figures of one run, and adding them up is left to its owner.
    TTimedQuery(db::Connection* connection, const std::string& name, TSqlClock& clock, Ran ran)
        : db::Query(connection, name), clock_(clock), ran_(std::move(ran)) {}
    using db::Query::Open;
    // Overriding this overload would hide the base class's other Open overloads, hence the using
    // declaration above. If the base Open throws, ran_ is not called and the failed run enters no
    // figure. The row count is taken right after opening, which suits detail queries because
    // GenerateReport does not switch them to forward-only reading.
    void Open() override {
        const double milliseconds = clock_.Measure([this] { db::Query::Open(); });
        ran_(milliseconds, RowsRead());
    }

private:
    TSqlClock& clock_;
    Ran ran_;
};

using RequestParams::Trim;
using corvexa::Lower;

// Deletes a temporary file when the call that made it ends, failed or not.
class TemporaryFile {
public:
    // Takes just the path and creates nothing, so it can be declared before the file is written
    // and still cover a failure during the writing.
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        // The error_code overload keeps the destructor from throwing when the file is missing or
        // cannot be removed; the result is ignored.
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw corvexa::Exception("Cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Formats the local time with strftime. The result must fit in 63 characters plus the terminator,
// as the file name formats here do: "%d_%m_%y" on 5 March 2024 gives "05_03_24".
std::string NowText(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Both ends of the distribution are inclusive, hence limit - 1: RandomBelow(100) gives 0 to 99.
// The limit must be at least 1. Each thread has its own generator, so concurrent requests need no
// lock.
int RandomBelow(int limit) {
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, limit - 1)(generator);
}

}  // namespace

// ---------------------------------------------------------------- creation

TProviderConnection::TProviderConnection(web::WebContext& AContext)
    : mtReports([this]() -> db::MemTable& {
          // Runs while the members are being initialised, as do AddQuery and AddReportDataSet
          // below. The members they use, such as FMemTable, FComponents, FQueries and FDataSets,
          // must therefore be declared in the class before mtReports, qryEntidade and dbEntidade.
          // FExecution is created in the last initialiser, so AddDetailQuery, which needs it,
          // cannot be used in this list.
          FMemTable = std::make_unique<db::MemTable>("mtReports");
          FMemTable->AddFieldDef({"LAYOUT_TPR", db::FieldType::Blob});
          FComponents.push_back({"mtReports", nullptr, nullptr, nullptr, FMemTable.get()});
          return *FMemTable;
      }()),
      qryEntidade(AddQuery("qryEntidade", kEntityQuerySQL)),
      dbEntidade(AddReportDataSet("dbEntidade", "Entidade", qryEntidade,
                                  {"ID_EMP=ID_EMP", "NOME_PES=NOME_PES", "DOCUMENTO_PES=DOCUMENTO_PES",
                                   "NOME_TLO=NOME_TLO", "NOME_LOG=NOME_LOG", "NUMERO_ENR=NUMERO_ENR",
                                   "NOME_BAI=NOME_BAI", "COMPLEMENTO_ENR=COMPLEMENTO_ENR", "NOME_MUN=NOME_MUN",
                                   "SIGLA_EST=SIGLA_EST", "CEP_ENR=CEP_ENR", "TELEFONE=TELEFONE", "EMAIL=EMAIL",
                                   "logo_emp=logo_emp"})),
      FExecution(std::make_unique<Execution>()) {
    // The logo is an in-memory field filled when the entity row is read.
    qryEntidade.AddCalculatedField({"logo_emp", db::FieldType::Blob});
    qryEntidade.SetAfterOpen([this](db::DataSet& dataSet) { qryEntidadeAfterOpen(dataSet); });

    // What the filters write into the queries counts against the request's
    // memory like the rows the queries read.
    auto paramsHandler = std::make_shared<TParamsHandler>();
    paramsHandler->SetMemoryCharge(
        [this](const void* holder, std::uint64_t bytes) { Memory().Set(holder, bytes); });
    FParamsHandler = std::move(paramsHandler);

    // The service keeps its own copy of the logged user.
    const web::TUser& user = AContext.LoggedUser();
    FLoggedUser.UserName = user.UserName;
    FLoggedUser.Roles = user.Roles;
    FLoggedUser.LoggedSince = user.LoggedSince;
    FLoggedUser.CustomData = user.CustomData;

    // DataModuleCreate
    FFiltro.clear();
    FHanlderParams = true;
    Connection.SetConnectionDefName(TConnectionFactory::Corvexa()->ConnectionDefName());
    // The request's SQL runs under the site's time limit, counted from here.
    const std::chrono::milliseconds queryTimeLimit = TConnectionCorvexa::QueryTimeLimit();
    // The deadline is one fixed moment for the whole request, not a fresh allowance per statement.
    // With a limit of 60 s, a statement started 20 s after construction has 40 s left.
    Connection.SetStatementDeadline(Clock::now() + queryTimeLimit, queryTimeLimit);
    // A statement still running when the client goes away is cancelled.
    FStop = AContext.GetRequest().cancellation;
    Connection.SetStop(FStop);
}

TProviderConnection::~TProviderConnection() {
    // Reports and report datasets go before the queries they read.
    FReports.clear();
    FDataSets.clear();
    FQueries.clear();
    FMemTable.reset();
}

// The query lives on the heap, so the returned reference and the pointer in FComponents stay valid
// when FQueries grows. The name given here is also the key under which GetSqlTexts lists the SQL.
db::Query& TProviderConnection::AddQuery(const std::string& AName, const std::string& ASQL) {
    auto query = std::make_unique<db::Query>(&Connection, AName);
    query->SQL().SetText(ASQL);
    WatchRowMemory(*query);
    FComponents.push_back({AName, query.get(), nullptr, nullptr, nullptr});
    FQueries.push_back(std::move(query));
    return *FQueries.back();
}

corvexa::MemoryAccount& TProviderConnection::Memory() {
    // The account is created on first use. The limit is cast to 64 bits before the shift turns
    // megabytes into bytes, since 2048 << 20 is 2147483648 and no longer fits a signed 32-bit int.
    if (!FMemory)
        FMemory = std::make_unique<corvexa::MemoryAccount>(
            static_cast<std::uint64_t>(TReportLimits::MemoryMB()) << 20, TReportLimits::MemoryKey);
    return *FMemory;
}

void TProviderConnection::WatchRowMemory(db::DataSet& ADataSet) {
    // The rows a query reads stay in memory while the report runs: they count
    // against the request's memory as they arrive, so that a query too large
    // stops before it has taken everything.
    ADataSet.SetOnRowsStored([this](db::DataSet& dataSet) {
        // The dataset's address is the key of its charge. While no account exists nothing is
        // charged, which is why GetReport calls Memory() before it does any work.
        if (FMemory) FMemory->Set(&dataSet, dataSet.StoredBytes());
    });
}

db::Query& TProviderConnection::AddDetailQuery(const std::string& AName, const std::string& ASQL) {
    // The callback captures the position in details, not a reference to the element, so it still
    // finds its own figures after further detail queries have been appended. The position has to
    // be read before the push_back.
    const std::size_t detail = FExecution->details.size();
    FExecution->details.push_back({AName});
    auto query = std::make_unique<TTimedQuery>(&Connection, AName, FSqlClock,
                                               [this, detail](double milliseconds, std::size_t rows) {
        // Each run is added twice, to the totals over all detail queries and to the entry of this
        // one. SqlMilliseconds and RowsRead use the totals.
        FExecution->detailSqlMs += milliseconds;
        ++FExecution->detailRuns;
        FExecution->detailRows += rows;
        Execution::Detail& figures = FExecution->details[detail];
        figures.sqlMs += milliseconds;
        ++figures.runs;
        figures.rows += rows;
    });
    query->SQL().SetText(ASQL);
    WatchRowMemory(*query);
    FComponents.push_back({AName, query.get(), nullptr, nullptr, nullptr});
    // Remembers the query by address. IsDetailQuery compares against this list to keep detail
    // queries out of forward-only reading and out of the per-dataset sums.
    FDetailQueries.push_back(query.get());
    FQueries.push_back(std::move(query));
    return *FQueries.back();
}

bool TProviderConnection::IsDetailQuery(const db::DataSet& ADataSet) const {
    return std::find(FDetailQueries.begin(), FDetailQueries.end(), &ADataSet) != FDetailQueries.end();
}

TReportDataSet& TProviderConnection::AddReportDataSet(const std::string& AName, const std::string& AUserName,
                                                      db::DataSet& ASource, std::vector<std::string> AFieldAliases) {
    // The report dataset refers to ASource, which is why the destructor clears FDataSets before
    // FQueries. AName is the component name shown by GetDatasets, while AUserName is the name a
    // layout uses to find the dataset.
    FDataSets.push_back(
        std::make_unique<TReportDataSet>(AName, AUserName, ASource, std::move(AFieldAliases), &FSqlClock));
    FComponents.push_back({AName, nullptr, FDataSets.back().get(), nullptr, nullptr});
    return *FDataSets.back();
}

report::Report& TProviderConnection::AddReport(const std::string& AName, std::string_view ALayoutDocument) {
    auto built = std::make_unique<report::Report>();
    built->LoadFromXml(ALayoutDocument);
    // The raw pointer is recorded before the unique_ptr is moved; the move does not change the
    // report's address. ExportToXLS later searches FComponents for this pointer to learn the
    // report's name.
    FComponents.push_back({AName, nullptr, nullptr, built.get(), nullptr});
    FReports.push_back(std::move(built));
    return *FReports.back();
}

void TProviderConnection::SetCookie(const std::map<std::string, std::string>& ACookies) {
    FCookie = ACookies;
    FHasCookie = true;
}

// ---------------------------------------------------------------- pipeline

TProviderConnection::TReportOutput TProviderConnection::GetReport(report::Report& AReport, int AType, db::Query& AQuery) {
    // Wraps BeforeSortParams so that the params handler can call it with the parameters and the
    // query while it applies the filters.
    TSortedCallback beforeSort = [this](TQueryParams& params, db::Query& query) { BeforeSortParams(params, query); };
    FReport = &AReport;
    // Creates the account up front: WatchRowMemory charges nothing while it is missing, and the
    // XLS branch of GenerateReport dereferences FMemory directly.
    Memory();
    report::PrepareLimits limits;
    limits.maxPages = TReportLimits::MaxPages();
    limits.maxPagesName = TReportLimits::PagesKey;
    limits.stop = FStop;
    AReport.SetLimits(limits);

    auto start = Clock::now();
    // Comes before the choice of mode, so the Layout mode returns the custom layout when one was
    // loaded and the built-in one otherwise.
    LoadCustomLayout(AType);
    FExecution->layoutMs = MillisecondsSince(start);

    // With the flag off, the main query keeps its SQL as it is, and FFiltro keeps its value, which
    // the constructor left empty.
    if (FHanlderParams) {
        start = Clock::now();
        FParamsHandler->Query(AQuery).QueryParams(FQueryParams).HandlerParams(beforeSort);
        FFiltro = FParamsHandler->GetFilterDescription();
        FExecution->filterMs = MillisecondsSince(start);
    }

    const int mode = GetExportMode(FQueryParams);
    FExecution->exportMode = mode;
    TReportOutput output;
    // The Layout and Datasets modes return a description in output.bytes without preparing any
    // page. GenerateReport fills either output.bytes or output.stream, depending on the mode.
    if (mode == static_cast<int>(TExportMode::Layout)) {
        output.bytes = SaveLayout();
    } else if (mode == static_cast<int>(TExportMode::Datasets)) {
        output.bytes = GetDatasets();
    } else {
        GenerateReport(output);
    }
    FExecution->bytes = output.Size();
    return output;
}

void TProviderConnection::LoadCustomLayout(int AType) {
    // Two cases keep the built-in layout without asking the API: the request parameter "default"
    // set to "S", with blanks around it ignored, and a report type of -1.
    auto it = FQueryParams.find("default");
    if (it != FQueryParams.end() && Trim(it->second) == "S") return;
    if (AType == -1) return;

    // The report type is the last part of the resource path, so type 12 asks for "relatorios/12".
    http::RestRequest request(TBaseURL::Corvexa(true, false), "relatorios/" + std::to_string(AType));
    request.AddHeader("Authorization", GetAccessToken());
    http::RestResponse response = request.Execute();  // an unreachable API fails the request
    if (response.StatusCode() != 200) return;           // any other status keeps the built-in layout

    // The body goes into mtReports: one record for an object, one per element
    // for an array; a layout that is not Base64 fails the request.
    try {
        http::LoadJSONIntoDataSet(response, mtReports);
    } catch (const http::ERESTInvalidJSON& e) {
        throw corvexa::Exception(std::string("The product API answered a layout that is not JSON: ") + e.what());
    }
    // No record or a null layout is an ordinary answer and keeps the built-in layout, unlike a
    // body that is not JSON, which throws above.
    if (mtReports.Eof() || mtReports.FieldByName("LAYOUT_TPR").IsNull()) return;

    FReport->LoadFromXml(mtReports.FieldByName("LAYOUT_TPR").AsBytes());
    FExecution->customLayout = true;
}

// Takes the user's token from the cookie's "access_key". A missing cookie, a missing member or a
// blank value all leave the token empty, and an anonymous login supplies one instead.
std::string TProviderConnection::GetAccessToken() {
    std::string token;
    if (FHasCookie) {
        auto it = FCookie.find(http::jwt::kTokenCookieName);
        if (it != FCookie.end()) {
            // The anonymous form of the cookie brings no user token.
            const http::jwt::TokenCookie cookie = http::jwt::ReadTokenCookie(it->second);
            if (const corvexa::JsonValue* access = cookie.Member("access_key")) token = access->text;
        }
    }
    if (Trim(token).empty()) token = TAnonymousAccess::New()->Login()->AccessToken();
    // Adds the scheme when the text does not already carry it, whatever its case: "abc" becomes
    // "bearer abc", while "Bearer abc" is sent unchanged.
    if (Lower(token).find("bearer") == std::string::npos) token = "bearer " + token;
    return token;
}

void TProviderConnection::GenerateReport(TReportOutput& AOutput) {
    // Has to run before the forward-only loop below. A query that this hook opens is already
    // active there and is skipped, so it keeps its normal way of reading.
    BeforePrepareReport(*FReport);
    FReport->SetGetValue([this](std::string_view name, report::Value& value) { ReportGetValue(name, value); });
    // Each report resolves dataset names among this service's own datasets.
    FReport->ClearDataSets();
    for (const auto& dataSet : FDataSets) FReport->AddDataSet(dataSet->UserName(), *dataSet);
    // A query the report opens is read from the database as the pages need
    // its rows, not all at once (the query falls back to reading every row
    // when something needs them all).
    for (const auto& dataSet : FDataSets)
        if (auto* query = dynamic_cast<db::Query*>(&dataSet->Source()))
            if (!query->Active() && !IsDetailQuery(*query)) query->SetForwardOnly(true);

    const auto mode = static_cast<TExportMode>(FExecution->exportMode);
    if (mode == TExportMode::PDF || mode == TExportMode::XML || mode == TExportMode::CSV) {
        // Each page is exported as soon as it is prepared, into a temporary
        // file that becomes the answer: the pages are never all in memory.
        const report::ExportFormat format = mode == TExportMode::PDF   ? report::ExportFormat::Pdf
                                            : mode == TExportMode::XML ? report::ExportFormat::XmlSpreadsheet
                                                                       : report::ExportFormat::Csv;
        const auto start = Clock::now();
        // The clock accumulates over the whole request, so the SQL time of this phase is the
        // difference between its totals after and before.
        const double sqlBefore = FSqlClock.TotalMilliseconds();
        report::PreparedSummary summary;
        corvexa::ScratchFile file =
            report::PrepareAndExport(*FReport, format, TIOUtils::GetApplicationTempDirectory(true), summary);
        const double totalMs = MillisecondsSince(start);
        FExecution->prepareSqlMs = FSqlClock.TotalMilliseconds() - sqlBefore;
        // Checked before the stream is handed over, so a report with errors ends in an exception
        // and not in a partial document.
        if (!FReport->Errors().empty()) throw corvexa::Exception(FReport->ErrorText());
        FExecution->exportMs = summary.exportSeconds * 1000;
        // Preparing and exporting are interleaved, so the preparation time is what remains: 900 ms
        // in total with 250 ms of export gives 650 ms. The two figures come from separate
        // measurements, and the max stops a small difference from turning negative.
        FExecution->prepareMs = std::max(0.0, totalMs - FExecution->exportMs);
        FExecution->pages = static_cast<std::size_t>(summary.pages);
        FExecution->warnings = FReport->Warnings();
        // The size must be read before the next line moves the file away.
        AOutput.streamLength = file.Size();
        AOutput.stream = corvexa::ScratchFile::IntoStream(std::move(file));
        FReport->Clear();
        return;
    }

    // The pages of an XLS export are all kept until the workbook is written,
    // and the workbook's grid and bytes take about as much again twice.
    auto start = Clock::now();
    const double sqlBefore = FSqlClock.TotalMilliseconds();
    report::PreparedReport pages;
    TChargedPages collector(pages.pages, *FMemory, 3);
    report::PreparedSummary summary = FReport->PrepareInto(collector);
    FExecution->prepareSqlMs = FSqlClock.TotalMilliseconds() - sqlBefore;
    // Title and author are taken over just for a report without errors. The exception for the
    // other case waits until prepareMs has been recorded.
    if (FReport->Errors().empty()) {
        pages.title = std::move(summary.title);
        pages.author = std::move(summary.author);
    }
    FExecution->prepareMs = MillisecondsSince(start);
    if (!FReport->Errors().empty()) throw corvexa::Exception(FReport->ErrorText());
    FExecution->pages = pages.pages.size();
    FExecution->warnings = FReport->Warnings();

    // The export below is given no stop token, so this is the last point at which a cancelled
    // request can avoid building the workbook.
    if (FStop) FStop->ThrowIfRequested();
    start = Clock::now();
    // PDF, XML and CSV returned above, and GetReport handles Layout and Datasets itself, so XLS
    // and unknown modes are what arrives here.
    switch (mode) {
        case TExportMode::XLS: ExportToXLS(pages, AOutput.bytes); break;
        default: throw corvexa::Exception("Not implemented");
    }
    FExecution->exportMs = MillisecondsSince(start);
    FReport->Clear();
}

// Writes the workbook to a uniquely named temporary file and reads it back into AStream. The name
// joins component, user, local time and two random numbers, so that requests of the same user in
// the same second are unlikely to collide.
void TProviderConnection::ExportToXLS(const report::PreparedReport& APages, std::string& AStream) {
    std::string component;
    for (const Component& c : FComponents)
        if (c.report == FReport) component = c.name;
    component = Lower(component);
    // Removes each "frxreport", 9 characters long, from the lower-cased name: "frxReportLista"
    // becomes "lista". The search restarts at the beginning after each removal and ends when
    // nothing is found.
    for (auto at = component.find("frxreport"); at != std::string::npos; at = component.find("frxreport"))
        component.erase(at, 9);
    char name[512];
    std::snprintf(name, sizeof name, "%s%s_%s_%s_%d_%d.xls", TIOUtils::GetApplicationTempDirectory(true).c_str(),
                  component.c_str(), TIOUtils::FileNamePart(FLoggedUser.UserName).c_str(),
                  NowText("%d_%m_%y_%H_%M_%S").c_str(),
                  RandomBelow(1000), RandomBelow(100));
    // The user name is part of the file name: keep it inside the temp folder.
    std::string fileName = name;
    // filename() keeps what follows the last slash, and the loop replaces backslashes and control
    // characters. The cast to unsigned char matters: where char is signed, the bytes of accented
    // letters are negative and would count as below 32.
    std::string leaf = fs::path(fileName).filename().string();
    for (char& c : leaf)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    fileName = TIOUtils::GetApplicationTempDirectory(true) + leaf;
    FReportPath = fileName;

    TemporaryFile file(fileName);
    {
        // The inner block destroys the stream, which flushes and closes it, before ReadFileBytes
        // opens the same path. The TemporaryFile sits outside the block, so the file still exists
        // at that point.
        std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
        const std::string bytes = report::Export(APages, report::ExportFormat::Xls);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw corvexa::Exception("Cannot write " + file.Path());
    }
    AStream = ReadFileBytes(file.Path());
    FReportPath.clear();
}

std::string TProviderConnection::SaveLayout() const { return FReport->SaveToXml(); }

// Builds the JSON by hand from the components that are report datasets, in the order they were
// registered. The constructor's own entry begins
// {"name":"dbEntidade","user_name":"Entidade","field_aliases":["ID_EMP=ID_EMP". Without any
// dataset the result is "[]".
std::string TProviderConnection::GetDatasets() const {
    std::string json = "[";
    bool first = true;
    for (const Component& component : FComponents) {
        if (!component.dataSet) continue;
        if (!first) json += ",";
        first = false;
        json += "{\"name\":\"" + corvexa::JsonEscape(component.name) + "\",\"user_name\":\"" +
                corvexa::JsonEscape(component.dataSet->UserName()) + "\",\"field_aliases\":[";
        bool firstAlias = true;
        for (const std::string& alias : component.dataSet->FieldAliases()) {
            if (!firstAlias) json += ",";
            firstAlias = false;
            json += "\"" + corvexa::JsonEscape(alias) + "\"";
        }
        json += "]}";
    }
    json += "]";
    return corvexa::Utf8ToWindows1252(json);  // the host's single-byte code page
}

std::string TProviderConnection::GetSqlTexts() const {
    std::string json = "{";
    bool first = true;
    for (const Component& component : FComponents) {
        // Entries for report datasets, reports and the memory table carry a null query pointer and
        // are skipped. Detail queries are listed too, since AddDetailQuery registers them in the
        // same way.
        if (!component.query) continue;
        std::string text;
        for (const std::string& line : component.query->SQL().Lines()) text += line;  // CR LF pairs removed
        if (!first) json += ",";
        first = false;
        json += "\"" + corvexa::JsonEscape(component.name) + "\":\"" + corvexa::JsonEscape(text) + "\"";
    }
    return json + "}";
}

void TProviderConnection::ReportGetValue(std::string_view AName, report::Value& AValue) {
    // Names are compared without case or surrounding blanks. For any other name AValue is left
    // untouched.
    const std::string name = Lower(Trim(AName));
    if (name == "usuario") AValue = report::Value::Text(FLoggedUser.UserName);
    else if (name == "filtros") AValue = report::Value::Text(FFiltro);
}

void TProviderConnection::BeforeSortParams(TQueryParams&, db::Query&) {}

void TProviderConnection::BeforePrepareReport(report::Report&) {}

void TProviderConnection::OpenQuery(db::Query& AQuery) {
    // Queries opened outside the report's datasets should go through here and not through Open
    // directly; otherwise their time and rows are missing from SqlMilliseconds and RowsRead.
    FExecution->secondarySqlMs += FSqlClock.Measure([&AQuery] { AQuery.Open(); });
    FExecution->secondaryRows += AQuery.RowsRead();
}

double TProviderConnection::SqlMilliseconds() const {
    // Adds up parts that must not overlap: filter 20 ms, secondary 30 ms, details 50 ms and one
    // ordinary dataset of 100 ms give 200 ms.
    double total = FExecution->filterMs + FExecution->secondarySqlMs + FExecution->detailSqlMs;
    // A detail's first run is already in the detail figures.
    for (const auto& dataSet : FDataSets)
        if (!IsDetailQuery(dataSet->Source())) total += dataSet->OpenMilliseconds();
    return total;
}

std::size_t TProviderConnection::RowsRead() const {
    std::size_t rows = FExecution->secondaryRows + FExecution->detailRows;
    // Skips detail datasets for the same reason as SqlMilliseconds: their rows are already in
    // detailRows.
    for (const auto& dataSet : FDataSets)
        if (!IsDetailQuery(dataSet->Source())) rows += dataSet->RowsRead();
    return rows;
}

// ---------------------------------------------------------------- workbook

std::string TProviderConnection::GetExcel(db::Query& AQuery) {
    struct Column {
        std::string name, member;
        sheet::HorizontalAlignment alignment;
    };
    // Each column keeps two names: the label for the header and the lower-cased field name used to
    // look up the value in the row's JSON. A field NOME_PES labelled "Nome" has the header "Nome"
    // and is read from "nome_pes". A blank label falls back to the field name, and hidden fields
    // get no column.
    std::vector<Column> columns;
    for (std::size_t i = 0; i < AQuery.FieldCount(); ++i) {
        db::Field& field = AQuery.Fields(i);
        if (!field.Visible()) continue;
        std::string label = Trim(field.DisplayLabel()).empty() ? field.FieldName() : field.DisplayLabel();
        db::Alignment alignment = field.GetAlignment();
        columns.push_back({label, Lower(field.FieldName()),
                           alignment == db::Alignment::Right    ? sheet::HorizontalAlignment::Right
                           : alignment == db::Alignment::Center ? sheet::HorizontalAlignment::Center
                                                                : sheet::HorizontalAlignment::Left});
    }

    const std::string fileName = TIOUtils::GetApplicationTempDirectory(true) + "planilha_" +
                                 NowText("%d_%m_%Y_%H_%M_%S") + std::to_string(RandomBelow(10000)) + ".xlsx";
    TemporaryFile file(fileName);
    {
        // Rows are written in order and flushed as they go: memory stays flat for large lists.
        sheet::WorkbookOptions options;
        options.constantMemory = true;
        options.temporaryFolder = TIOUtils::GetApplicationTempDirectory(true);
        sheet::XlsxWorkbook workbook(file.Path(), options);
        for (std::size_t c = 0; c < columns.size(); ++c)
            workbook.WriteHeader(0, static_cast<int>(c), columns[c].name, columns[c].alignment);
        // Each record goes through the dataset serializer, so the cells hold its texts;
        // one record at a time, never the whole list as one document.
        int row = 1;
        AQuery.DisableControls();  // no detail is re-read while the rows are walked
        try {
            // Data starts at row 1 because row 0 holds the headers. The query is walked from its
            // first record wherever its cursor stood before.
            for (AQuery.First(); !AQuery.Eof(); AQuery.Next()) {
                const corvexa::JsonValue record = corvexa::ParseJson(db::CurrentRowToJson(AQuery));
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const corvexa::JsonValue* value = record.Find(columns[c].member);
                    // A null value and a member missing from the record both become the word
                    // "null" in the cell, not an empty cell.
                    std::string text = !value || value->type == corvexa::JsonValue::Type::Null ? "null" : value->text;
                    workbook.WriteText(row, static_cast<int>(c), text);
                }
                ++row;
            }
        } catch (...) {
            // DisableControls has to be undone on the failing path as well, or the caller's query
            // would stay disabled; the exception then goes on unchanged.
            AQuery.EnableControls();
            throw;
        }
        AQuery.EnableControls();
        // Puts the cursor back on the first record, because the walk left it at the end.
        AQuery.First();
        workbook.Save();
    }
    return ReadFileBytes(file.Path());
}

// ---------------------------------------------------------------- entity and frame

void TProviderConnection::qryEntidadeAfterOpen(db::DataSet& ADataSet) {
    // An empty entity result leaves nothing to fill. Otherwise the logo is fetched only while the
    // field is null, which avoids a file read or a download when it already has a value.
    if (ADataSet.Eof()) return;
    db::Field& logo = ADataSet.FieldByName("logo_emp");
    if (logo.IsNull()) logo.SetAsBytes(GetLogo());
}

// Tries the local file first and downloads the picture when that file is absent or cannot be read.
// A failed download or a status other than 200 gives an empty string, so a missing logo does not
// stop the report.
std::string TProviderConnection::GetLogo() {
    // The product keeps its logo at the same place on the module's file system.
    const std::string local = "/Norvale/API/corvexa/img/logo.png";
    std::error_code ec;
    if (fs::is_regular_file(local, ec)) {
        try {
            return ReadFileBytes(local);
        } catch (const std::exception&) {
        }
    }
    std::ostringstream picture;
    try {
        // An error page is no picture.
        if (http::GetToStream(TBaseURL::CorvexaLogo(true), picture) != 200) return {};
    } catch (const std::exception&) {
        return {};  // no logo: the report is printed without a picture
    }
    return picture.str();
}

// Describes the period from the "fields" parameter, where ';' separates filters and ',' their
// parts; the third part starts with a dd/mm/yyyy date. For DATA,
// "DATA,x,01/03/2024;DATA,x,30/06/2024" gives "De", month 3, "de 2024 até", month 6, "de 2024".
// Just the first 10 characters are parsed, so a time after the date is ignored.
std::string TProviderConnection::GetPeriodDescription(const std::string& ADateField) {
    std::string result;
    auto it = FQueryParams.find("fields");
    if (it == FQueryParams.end()) return result;
    for (const std::string& piece : RequestParams::Split(it->second, ';')) {
        std::vector<std::string> parts = RequestParams::Split(piece, ',');
        // Only the request's field name is upper-cased, so ADateField must be passed in upper
        // case. It is a substring match: a qualified name such as "T.DATA" matches "DATA" too.
        if (RequestParams::Upper(parts[0]).find(ADateField) == std::string::npos) continue;
        if (parts.size() < 3) continue;  // a filter without a value says nothing of the period
        // The filter builder's parser: a day the month does not have (31/02,
        // 29/02 of a common year) is the same conversion error as in the filter.
        const db::Date date = TSQLHandler::ParseDayMonthYear(parts[2].substr(0, 10));
        char text[64];
        // The first matching filter opens the text with "De", and later ones are appended with
        // "até". The order is that of the parameter; the dates are not compared.
        if (Trim(result).empty()) {
            std::snprintf(text, sizeof text, "De %s de %d", corvexa::regional::CapitalizedMonthName(date.month).c_str(), date.year);
            result = text;
        } else {
            std::snprintf(text, sizeof text, " até %s de %d", corvexa::regional::CapitalizedMonthName(date.month).c_str(),
                          date.year);
            result += text;
        }
    }
    return result;
}

std::int64_t TProviderConnection::GetEntityMunicipality() {
    // The factory is a temporary that dies at the end of this statement. OpenSQL is right here
    // because it gives the query to the caller; a reference from OpenOwnedSQL would be left
    // dangling.
    auto query = TDataSetFactory::GetInstance(&Connection)
                     ->OpenSQL("select ENR.ID_MUN_ENR\n"
                               "from DOC_EMPRESA EMP\n"
                               "inner join DOC_PESSOA PES on PES.ID_PES = EMP.ID_PES_EMP\n"
                               "left join DOC_PESSOA_ENDERECO PEN on PEN.ID_PES_PEN = PES.ID_PES\n"
                               "left join DOC_ENDERECO ENR on ENR.ID_ENR = PEN.ID_ENR_PEN and PEN.TIPO_PEN = 2");
    // The left joins keep the entity's row when it has no matching address, and the municipality
    // is then null. That case and an empty result both return 0.
    if (query->Eof() || query->FieldByName("ID_MUN_ENR").IsNull()) return 0;
    return query->FieldByName("ID_MUN_ENR").AsLargeInt();
}
