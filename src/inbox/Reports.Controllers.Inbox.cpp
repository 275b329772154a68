#include "inbox/Reports.Controllers.Inbox.h"

web::ControllerDescriptor TInboxController::Describe() {
    return web::DescribeController<TInboxController>("Reports.Controllers.Inbox.TInboxController",
                                                     {web::Action("GetReport", "/inbox/($id)", &TInboxController::GetReport)});
}

std::unique_ptr<TProviderConnection> TInboxController::CreateService() {
    return std::make_unique<TServiceInbox>(Context());
}

void TInboxController::GetReport(int id) {
    auto& service = static_cast<TServiceInbox&>(*FService);
    service.FindAll();
    if (service.QueryParams().count("export-excel")) {
        std::string workbook = service.GetExcel(service.qryPrincipal);
        SetContentType("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        Context().GetResponse().headers.Set("Content-Disposition", "attachment; filename=processos.xlsx;");
        Render(200, std::move(workbook));
        return;
    }
    RenderReport(service, service.frxReport, id, service.qryPrincipal);
}
