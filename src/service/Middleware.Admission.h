#pragma once
// Admission of reports: at most `relatoriosSimultaneos` run at once in the
// process and at most `relatoriosPorCliente` for one client (a user, or the
// anonymous identity from one client address). A report beyond either is
// refused at once with 503 and Retry-After, never queued, so that /ping, the
// status document and the metrics always find a worker and one client cannot
// take them all.
//
//   auto admission = std::make_shared<TAdmission>(workerThreads);   // one per process
//   engine.AddMiddleware(std::make_shared<TAdmissionMiddleware>(admission));  // after the token middleware
//
// The middleware works in the before-action step, after the token middleware
// has named the user; requests refused there take no place. A place is held
// until the request's work ends (its context goes), failed or not.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/web/Middleware.h"

class TAdmission : public std::enable_shared_from_this<TAdmission> {
public:
    // Routes that are no reports and need a worker whatever the load.
    static constexpr int kReservedWorkers = 4;

    explicit TAdmission(int AWorkerThreads) : FWorkerThreads(AWorkerThreads) {}

    // relatoriosSimultaneos when the setup file names none: the worker threads less four, at least one.
    int DefaultMaxAtOnce() const;
    enum class TRefusal { None, Process, Client };
    // A place for one report of `AClient`, given back when the last copy of
    // it goes; null when a limit is reached, `ARefusal` saying which.
    std::shared_ptr<void> TryAdmit(const std::string& AClient, int AMaxAtOnce, int AMaxPerClient,
                                   TRefusal& ARefusal);
    int Running() const;

private:
    void Release(const std::string& AClient);

    const int FWorkerThreads;
    mutable std::mutex FMutex;
    int FRunning = 0;
    std::unordered_map<std::string, int> FPerClient;
};

class TAdmissionMiddleware : public web::IMiddleware {
public:
    explicit TAdmissionMiddleware(std::shared_ptr<TAdmission> AAdmission) : FAdmission(std::move(AAdmission)) {}

    void OnBeforeControllerAction(web::WebContext& context, const std::string& controllerQualifiedClassName,
                                  const std::string& actionName, bool& handled) override;

    // Whom a request counts for: its user, or, without one, the anonymous
    // identity together with the client's address (for a request from
    // loopback, the proxy's last X-Forwarded-For entry).
    static std::string ClientOf(web::WebContext& context);
    // Whether a controller's actions are reports (everything but the status
    // document and the log files).
    static bool IsReport(const std::string& controllerQualifiedClassName);

private:
    std::shared_ptr<TAdmission> FAdmission;
};
