#include "service/Middleware.Admission.h"

#include <algorithm>

#include "platform/base/Text.h"
#include "platform/web/Exceptions.h"
#include "settings/Report.Limits.h"

namespace {

// Seconds a refused client is asked to wait: a report takes seconds.
constexpr const char* kRetryAfterSeconds = "2";

bool IsLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int TAdmission::DefaultMaxAtOnce() const { return std::max(1, FWorkerThreads - kReservedWorkers); }

std::shared_ptr<void> TAdmission::TryAdmit(const std::string& AClient, int AMaxAtOnce, int AMaxPerClient,
                                           TRefusal& ARefusal) {
    ARefusal = TRefusal::None;
    {
        std::lock_guard lock(FMutex);
        int& mine = FPerClient[AClient];
        if (mine >= AMaxPerClient) ARefusal = TRefusal::Client;
        else if (FRunning >= AMaxAtOnce) ARefusal = TRefusal::Process;
        if (ARefusal != TRefusal::None) {
            if (mine == 0) FPerClient.erase(AClient);
            return nullptr;
        }
        ++mine;
        ++FRunning;
    }
    auto self = shared_from_this();
    // The deleter owns the count's way back; the pointer itself holds nothing.
    return std::shared_ptr<void>(static_cast<void*>(this), [self, AClient](void*) { self->Release(AClient); });
}

void TAdmission::Release(const std::string& AClient) {
    std::lock_guard lock(FMutex);
    --FRunning;
    auto found = FPerClient.find(AClient);
    if (found != FPerClient.end() && --found->second <= 0) FPerClient.erase(found);
}

int TAdmission::Running() const {
    std::lock_guard lock(FMutex);
    return FRunning;
}

bool TAdmissionMiddleware::IsReport(const std::string& controllerQualifiedClassName) {
    return !EndsWith(controllerQualifiedClassName, "TPingController") &&
           !EndsWith(controllerQualifiedClassName, "TLogController");
}

std::string TAdmissionMiddleware::ClientOf(web::WebContext& context) {
    const std::string& user = context.LoggedUser().UserName;
    if (!user.empty()) return "user " + user;
    const web::Request& request = context.GetRequest();
    std::string address = request.remoteAddress;
    // Behind the proxy on this host every caller comes from loopback: the
    // proxy appends the address it saw as the last entry. From anywhere
    // else the header is the caller's own text and is not believed.
    const std::string forwarded = request.Header("X-Forwarded-For");
    if (IsLoopback(address) && !forwarded.empty()) {
        const std::string last = corvexa::Trim(forwarded.substr(forwarded.rfind(',') + 1));
        if (!last.empty()) address = last;
    }
    return "anonymous from " + address;
}

void TAdmissionMiddleware::OnBeforeControllerAction(web::WebContext& context,
                                                    const std::string& controllerQualifiedClassName,
                                                    const std::string& /*actionName*/, bool& /*handled*/) {
    if (!IsReport(controllerQualifiedClassName)) return;
    // Read afresh for each report, like the other limits of the setup file.
    const int atOnce = TReportLimits::MaxAtOnce(FAdmission->DefaultMaxAtOnce());
    const int perClient = TReportLimits::MaxPerClient();
    TAdmission::TRefusal refusal;
    std::shared_ptr<void> place = FAdmission->TryAdmit(ClientOf(context), atOnce, perClient, refusal);
    if (!place) {
        // The cross-origin headers set before routing stay on this answer too.
        context.GetResponse().headers.Set("Retry-After", kRetryAfterSeconds);
        if (refusal == TAdmission::TRefusal::Client)
            throw web::EMVCException("This client already runs " + std::to_string(perClient) +
                                         " reports; try again when one has finished",
                                     503);
        throw web::EMVCException("Too many reports are running; try again in a moment", 503);
    }
    context.Hold(std::move(place));
}
