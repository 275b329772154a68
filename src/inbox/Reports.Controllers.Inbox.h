#pragma once
// "/inbox/($id)": the logged user's inbox as a printable list (every export
// mode of the reports) or, with "export-excel", as the workbook processos.xlsx.
#include "framework/Providers.Controllers.h"
#include "inbox/Reports.Services.Inbox.h"
#include "platform/web/Controller.h"

class TInboxController : public TProviderController {
public:
    static web::ControllerDescriptor Describe();
    void GetReport(int id);

protected:
    std::unique_ptr<TProviderConnection> CreateService() override;
};
