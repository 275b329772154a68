#pragma once
// The base of every report service: the product connection, the entity
// dataset, the report variables, the request's filters on the main query,
// customised layouts from the product API, and the export modes.
#include <chrono>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Providers.ReportDataSet.h"
#include "platform/base/MemoryBudget.h"
#include "framework/Request.Params.h"
#include "platform/db/Connection.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/report/Report.h"
#include "platform/web/WebContext.h"

class TProviderConnection {
public:
    struct Component;
    struct Execution;

private:
    // The time of the request's statements, each run once (declared before
    // the components that time their runs with it).
    TSqlClock FSqlClock;
    // Owned components, declared first: the named references below point into them.
    std::vector<std::unique_ptr<db::Query>> FQueries;
    std::vector<std::unique_ptr<TReportDataSet>> FDataSets;
    std::vector<std::unique_ptr<report::Report>> FReports;
    std::unique_ptr<db::MemTable> FMemTable;
    std::vector<Component> FComponents;

public:
    explicit TProviderConnection(web::WebContext& AContext);
    virtual ~TProviderConnection();
    TProviderConnection(const TProviderConnection&) = delete;
    TProviderConnection& operator=(const TProviderConnection&) = delete;

    // --- what the controller hands over ---
    const TQueryParams& QueryParams() const { return FQueryParams; }
    void SetQueryParams(const TQueryParams& AParams) { FQueryParams = AParams; }
    void SetCookie(const std::map<std::string, std::string>& ACookies);
    IParamsHandler& ParamsHandler() { return *FParamsHandler; }
    const web::TUser& LoggedUser() const { return FLoggedUser; }

    // --- the pipeline ---
    // A report's answer: bytes in memory, or a temporary file streamed to the
    // client, whose space is given back when the stream is dropped (answer
    // sent, or the client gone).
    struct TReportOutput {
        std::string bytes;
        std::unique_ptr<std::istream> stream;
        std::uint64_t streamLength = 0;
        std::uint64_t Size() const { return stream ? streamLength : bytes.size(); }
    };
    // The report answered in the mode "export" asks for; the answer belongs to the caller.
    TReportOutput GetReport(report::Report& AReport, int AType, db::Query& AQuery);
    void GenerateReport(TReportOutput& AOutput);
    // An open query as an XLSX workbook (bold header row, one row per record).
    std::string GetExcel(db::Query& AQuery);
    std::string SaveLayout() const;
    std::string GetDatasets() const;
    // The SQL texts of the queries, in component order, as one JSON object.
    std::string GetSqlTexts() const;

    // --- components, in the order callers see them ---
    struct Component {
        std::string name;
        db::Query* query = nullptr;
        TReportDataSet* dataSet = nullptr;
        report::Report* report = nullptr;
        db::MemTable* memTable = nullptr;
    };
    const std::vector<Component>& Components() const { return FComponents; }

    // What the last GetReport did, for the execution line of the log.
    struct Execution {
        bool customLayout = false;
        int exportMode = 0;
        double layoutMs = 0, filterMs = 0, prepareMs = 0, exportMs = 0;
        double secondarySqlMs = 0;     // secondary queries opened by the service itself
        std::size_t secondaryRows = 0;
        // Detail queries: every run, the first and each one a new master row
        // makes; in all, and per detail query in component order.
        double detailSqlMs = 0;
        std::size_t detailRuns = 0, detailRows = 0;
        struct Detail {
            std::string name;
            std::size_t runs = 0, rows = 0;
            double sqlMs = 0;
        };
        std::vector<Detail> details;
        // SQL run while the pages were prepared (opened by the report as it
        // reads its datasets): prepareMs holds it, the preparation alone does not.
        double prepareSqlMs = 0;
        std::size_t pages = 0, bytes = 0;
        // What printed otherwise than the layout says (report::Report::Warnings()).
        std::vector<std::string> warnings;
    };
    const Execution& LastExecution() const { return *FExecution; }
    // Time spent running the request's statements (each run once) and rows
    // they read, over the report datasets.
    double SqlMilliseconds() const;
    std::size_t RowsRead() const;

    static constexpr const char* kEntityQuerySQL =
        "select emp.id_emp, pes.nome_pes, pes.documento_pes, tlo.nome_tlo, log.nome_log,\n"
        "       enr.numero_enr, bai.nome_bai, enr.complemento_enr, mun.nome_mun, est.sigla_est, enr.cep_enr,\n"
        "       (select list(pco.contato_pco)\n"
        "        from doc_pessoa_contato pco\n"
        "        inner join doc_tipo_contato tco on tco.id_tco = pco.id_tco_pco\n"
        "        where pco.id_pes_pco = emp.id_pes_emp\n"
        "          and tco.tipo_tco in(0,3)) as telefone,\n"
        "       (select list(pco.contato_pco)\n"
        "        from doc_pessoa_contato pco\n"
        "        inner join doc_tipo_contato tco on tco.id_tco = pco.id_tco_pco\n"
        "        where pco.id_pes_pco = emp.id_pes_emp\n"
        "          and tco.tipo_tco = 1) as email\n"
        "  from doc_empresa emp\n"
        " inner join doc_pessoa pes on pes.id_pes = emp.id_pes_emp\n"
        "  left join doc_pessoa_endereco pen on pen.id_pes_pen = pes.id_pes and pen.tipo_pen = 2\n"
        "  left join doc_endereco enr  on enr.id_enr = pen.id_enr_pen\n"
        "  left join doc_municipio mun on mun.id_mun = enr.id_mun_enr\n"
        "  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr\n"
        "  left join doc_logradouro log on log.id_log = enr.id_log_enr\n"
        "  left join doc_estado est on est.id_est = mun.id_est_mun\n"
        "  left join doc_tipologradouro tlo on tlo.id_tlo = log.id_tlo_log";

protected:
    // Report variables: "Usuario" and "Filtros"; anything else is left alone.
    virtual void ReportGetValue(std::string_view AName, report::Value& AValue);
    // Runs between the filters and the sort of the main query.
    virtual void BeforeSortParams(TQueryParams& AParams, db::Query& AQuery);
    // The service's own preparation: secondary queries, layout objects.
    virtual void BeforePrepareReport(report::Report& AReport);

    // "De Janeiro de 2024 até Dezembro de 2024" from the date filters on a field.
    std::string GetPeriodDescription(const std::string& ADateField);
    std::int64_t GetEntityMunicipality();
    // The logo picture: a local file first, then the suite's logo address.
    std::string GetLogo();
    // The access token for the product API ("bearer " and the token).
    std::string GetAccessToken();
    void LoadCustomLayout(int AType);

    // Opens a secondary query, counting its time and rows with the report's SQL.
    void OpenQuery(db::Query& AQuery);

    // Component building for the services, in the order they are declared.
    db::Query& AddQuery(const std::string& AName, const std::string& ASQL);
    // A query that follows a master (SetMasterSource) and so runs again for
    // each master row: its runs are counted and timed as detail SQL.
    db::Query& AddDetailQuery(const std::string& AName, const std::string& ASQL);
    TReportDataSet& AddReportDataSet(const std::string& AName, const std::string& AUserName, db::DataSet& ASource,
                                     std::vector<std::string> AFieldAliases);
    // A report whose built-in layout is the given document.
    report::Report& AddReport(const std::string& AName, std::string_view ALayoutDocument);

    db::Connection Connection;
    db::MemTable& mtReports;
    db::Query& qryEntidade;
    TReportDataSet& dbEntidade;

    report::Report* FReport = nullptr;
    std::shared_ptr<IParamsHandler> FParamsHandler;
    std::string FReportPath;
    std::map<std::string, std::string> FCookie;
    bool FHasCookie = false;
    std::string FFiltro;
    web::TUser FLoggedUser;
    TQueryParams FQueryParams;
    bool FHanlderParams = true;

private:
    std::unique_ptr<Execution> FExecution;
    // Raised by the host when the request's client goes away: the SQL, the
    // band engine and the export stop.
    std::shared_ptr<const corvexa::Cancellation> FStop;
    // What the request's report holds in memory, within memoriaMaximaRelatorioMB.
    std::unique_ptr<corvexa::MemoryAccount> FMemory;
    // The request's account, made at its first use (the report, or the
    // filters of a route that prints none).
    corvexa::MemoryAccount& Memory();
    void WatchRowMemory(db::DataSet& ADataSet);
    std::vector<const db::DataSet*> FDetailQueries;
    bool IsDetailQuery(const db::DataSet& ADataSet) const;
    void ExportToXLS(const report::PreparedReport& APages, std::string& AStream);
    void qryEntidadeAfterOpen(db::DataSet& ADataSet);

};
