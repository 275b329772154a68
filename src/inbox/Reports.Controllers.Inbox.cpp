/*
 * Runs the inbox search, renders its rows as a workbook or as the printable report, and logs the
 * time each half took. The search has to come first, since both outputs read the query it opens.
 */
#include "inbox/Reports.Controllers.Inbox.h"

#include <chrono>
#include <cstdio>

#include "platform/web/EngineLog.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

web::ControllerDescriptor TInboxController::Describe() {
    return web::DescribeController<TInboxController>("Reports.Controllers.Inbox.TInboxController",
                                                     {web::Action("GetReport", "/inbox/($id)", &TInboxController::GetReport)});
}

std::unique_ptr<TProviderConnection> TInboxController::CreateService() {
    return std::make_unique<TServiceInbox>(Context());
}

void TInboxController::GetReport(int id) {
    // The cast relies on FService holding what CreateService makes, a TServiceInbox.
    auto& service = static_cast<TServiceInbox&>(*FService);
    const auto start = Clock::now();
    service.FindAll();
    const double searchMs = MillisecondsSince(start);
    const std::size_t rows = service.qryPrincipal.RecordCount();
    // Only the key's presence counts: "export-excel=" and "export-excel=false" choose the workbook
    // too.
    const bool workbook = service.QueryParams().count("export-excel") > 0;
    // A second starting point, so that searchMs covers the search alone and the later figure
    // covers only the making of the answer.
    const auto output = Clock::now();
    if (workbook) {
        std::string bytes = service.GetExcel(service.qryPrincipal);
        SetContentType("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        Context().GetResponse().headers.Set("Content-Disposition", "attachment; filename=processos.xlsx;");
        Render(200, std::move(bytes));
    } else {
        RenderReport(service, service.frxReport, id, service.qryPrincipal);
    }
    // The search (its SQL) and the answer's making, apart: where a slow inbox spends its time.
    if (web::EngineLog* log = Context().Log()) {
        char line[256];
        // Runs after rendering, when the body size is known. snprintf cuts the text to fit the
        // 256-byte buffer, terminating zero included.
        std::snprintf(line, sizeof line, "inbox %s search=%.1fms rows=%zu %s=%.1fms bytes=%zu",
                      workbook ? "workbook" : "report", searchMs, rows, workbook ? "workbook" : "report",
                      MillisecondsSince(output), Context().GetResponse().BodySize());
        log->Info(line);
    }
}
