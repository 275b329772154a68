/*
 * Runs a report request from the incoming parameters to the answer and its timing figures. Before
 * an action, the controller creates its service and hands it the query parameters and cookies; a
 * request whose Accept header is the SQL media type is answered there with the query texts.
 * Otherwise RenderReport has the service build the report, passes the result on as a stream or as
 * bytes, and then reads the service's execution record for the metrics and one log line. That
 * record describes the last GetReport, so it is read only after that call.
 */
#include "framework/Providers.Controllers.h"

#include <chrono>
#include <cstdio>

#include "framework/Request.Params.h"
#include "framework/Types.ExportMode.h"
#include "platform/base/JsonText.h"
#include "platform/web/EngineLog.h"
#include "platform/web/Metrics.h"

namespace {

// Master-detail reports: how often their detail queries ran, and for how long
// (that time is part of "sql"), in all and per detail query
// ("details=[qryCount:1/2.5ms,qryAssuntos:1/8.0ms]", runs/time).
std::string DetailFigures(const TProviderConnection::Execution& AExecution) {
    // A report without detail queries adds nothing to the log line.
    if (AExecution.details.empty()) return {};
    char text[96];
    std::snprintf(text, sizeof text, " detail-runs=%zu detail-sql=%.1fms details=[", AExecution.detailRuns,
                  AExecution.detailSqlMs);
    // Copied out here because the loop below reuses the same buffer for each query.
    std::string figures = text;
    for (std::size_t i = 0; i < AExecution.details.size(); ++i) {
        const auto& detail = AExecution.details[i];
        std::snprintf(text, sizeof text, "%s:%zu/%.1fms", detail.name.c_str(), detail.runs, detail.sqlMs);
        figures += (i ? "," : "") + std::string(text);
    }
    return figures + "]";
}

// What printed otherwise than the layout says (an unreadable chart, a rich
// text shown plain), so that the operator sees why a page looks odd.
std::string WarningFigures(const TProviderConnection::Execution& AExecution) {
    if (AExecution.warnings.empty()) return {};
    std::string text = " warnings=[";
    // Escaping keeps quotes and line breaks inside a warning from breaking the single log line:
    // warnings a and b give warnings=["a","b"].
    for (std::size_t i = 0; i < AExecution.warnings.size(); ++i)
        text += (i ? ",\"" : "\"") + corvexa::JsonEscape(AExecution.warnings[i]) + "\"";
    return text + "]";
}

}  // namespace

TProviderController::~TProviderController() {
    // Without the flag, release gives up ownership and deletes nothing, so the service outlives
    // the controller.
    if (!FDestroyService) FService.release();
}

void TProviderController::HandOver(TProviderConnection& service) {
    web::Request& request = Context().GetRequest();
    service.SetQueryParams(request.QueryParameters());
    service.SetCookie(request.cookies);
}

void TProviderController::OnBeforeAction(const std::string& actionName, bool& handled) {
    web::Controller::OnBeforeAction(actionName, handled);
    FService = CreateService();
    HandOver(*FService);
    // The whole trimmed header must equal the media type; a list that merely contains it goes on
    // to the normal action.
    if (RequestParams::Trim(Context().GetRequest().Accept()) == kSqlMediaType) {
        SetContentType("application/json");
        Render(200, FService->GetSqlTexts());
        handled = true;
    }
}

bool TProviderController::HasKey(const std::string& key) {
    // Presence alone counts, so a key sent with an empty value is found too.
    return Context().GetRequest().QueryParameters().count(key) > 0;
}

bool TProviderController::IsDetailed() {
    const auto& params = Context().GetRequest().QueryParameters();
    auto it = params.find("detalhado");
    return it != params.end() && it->second == "S";
}

int TProviderController::Modelo() {
    const auto& params = Context().GetRequest().QueryParameters();
    // The same integer reading as "export": decimal, lowest 8 bits.
    std::map<std::string, std::string> probe;
    // GetExportMode looks its value up under "export", so "modelo" is copied to that name; when it
    // is absent the map stays empty and the result is the one for a missing export.
    if (auto it = params.find("modelo"); it != params.end()) probe["export"] = it->second;
    return GetExportMode(probe);
}

void TProviderController::RenderReport(TProviderConnection& service, report::Report& report, int id,
                                       db::Query& mainQuery) {
    // The total covers GetReport alone; rendering the answer comes after the clock is read.
    const auto start = std::chrono::steady_clock::now();
    TProviderConnection::TReportOutput output = service.GetReport(report, id, mainQuery);
    const double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A set stream means the report is not in bytes; its ownership moves to the response along
    // with its length.
    if (output.stream)
        RenderStream(std::move(output.stream), static_cast<std::streamsize>(output.streamLength));
    else
        Render(200, std::move(output.bytes));

    web::WebContext& context = Context();
    const auto& execution = service.LastExecution();
    const double authenticationMs = context.PhaseMilliseconds("authentication");
    // With prepareMs 120 and prepareSqlMs 45, preparation below is 75 ms; the floor of 0 covers
    // SQL time measured slightly above the preparation time.
    const double sqlMs = service.SqlMilliseconds();
    // Queries the engine runs while preparing count as SQL, not preparation.
    const double preparationMs = std::max(0.0, execution.prepareMs - execution.prepareSqlMs);
    web::Metrics& metrics = web::Metrics::Instance();
    // Phases are kept in milliseconds and divided by 1000 for the metrics, so 250 ms is observed
    // as 0.25.
    metrics.ObservePhase(web::ReportPhase::Authentication, authenticationMs / 1000);
    metrics.ObservePhase(web::ReportPhase::Layout, execution.layoutMs / 1000);
    metrics.ObservePhase(web::ReportPhase::Sql, sqlMs / 1000);
    metrics.ObservePhase(web::ReportPhase::Preparation, preparationMs / 1000);
    metrics.ObservePhase(web::ReportPhase::Export, execution.exportMs / 1000);
    metrics.AddReportPages(execution.pages);

    // One line an operator can read to see where a slow report spent its time.
    // Parameter names only: their values may hold personal data.
    if (web::EngineLog* log = context.Log()) {
        std::string keys;
        for (const auto& [name, value] : context.GetRequest().QueryParameters()) keys += (keys.empty() ? "" : ",") + name;
        char line[896];
        // Output is cut at 895 characters, so a long path or parameter list loses its end instead
        // of overrunning the buffer.
        std::snprintf(line, sizeof line,
                      "report %s layout=%d(%s) export=%d user=\"%s\" auth=%.1fms layout=%.1fms sql=%.1fms "
                      "prepare=%.1fms export=%.1fms total=%.1fms rows=%zu pages=%zu bytes=%zu params=[%s]",
                      context.GetRequest().path.c_str(), id, execution.customLayout ? "custom" : "built-in",
                      execution.exportMode, service.LoggedUser().UserName.c_str(),
                      authenticationMs, execution.layoutMs, sqlMs, preparationMs, execution.exportMs, totalMs,
                      service.RowsRead(), execution.pages, execution.bytes, keys.c_str());
        // The detail and warning figures are joined as strings after the formatting, so the
        // buffer's limit does not cut them.
        log->Info(line + DetailFigures(execution) + WarningFigures(execution));
    }
}
