/*
 * Answers with the JSON list of logs when no "file" parameter is sent, and otherwise streams the
 * log it names, leaving to TLogFiles the decision on what may be read.
 */
#include "inbox/Reports.Controllers.LOG.h"

#include "inbox/Norvale.API.LOG.h"
#include "settings/Utils.IOUtils.h"

web::ControllerDescriptor TLogController::Describe() {
    return web::DescribeController<TLogController>("Reports.Controllers.LOG.TLogController",
                                                   {web::Action("ListLog", "/log", &TLogController::ListLog)});
}

void TLogController::ListLog() {
    const std::string root = TIOUtils::GetApplicationPath();
    const auto& params = Context().GetRequest().QueryParameters();
    auto file = params.find("file");
    // Absence selects the list, not emptiness: "/log?file=" goes on to Open, which refuses it with
    // 400.
    if (file == params.end()) {
        SetContentType("application/json");
        Render(200, TLogFiles::ToJson(TLogFiles::List(root)));
        return;
    }
    TLogFiles::TOpenLog log = TLogFiles::Open(root, file->second);
    SetContentType("application/octet-stream");
    RenderStream(std::move(log.Stream), log.Size);
}
