/*
 * Answers "/ping" with the status text of the shared TNorvale instance.
 */
#include "service/Reports.Controllers.Ping.h"

#include "service/Norvale.API.Status.h"

web::ControllerDescriptor TPingController::Describe() {
    // TCustomAuth exempts this action by name, so renaming "Ping" would make it require
    // authentication.
    return web::DescribeController<TPingController>("Reports.Controllers.Ping.TPingController",
                                                    {web::Action("Ping", "/ping", &TPingController::Ping)});
}

void TPingController::Ping() {
    SetContentType("application/json");
    Render(200, TNorvale::GetInstance().GetStatus());
}
