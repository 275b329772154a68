#include "service/Corvexa.Reports.h"

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/base/ScratchFile.h"
#include "platform/db/ConnectionManager.h"
#include "platform/web/Host.h"
#include "platform/web/Metrics.h"
#include "platform/web/MetricsListener.h"
#include "service/Providers.WebModule.h"
#include "settings/Utils.IOUtils.h"

// The version text of this library, read back from the file by GetFileVersion.
__attribute__((used, section(".corvexa_version"))) const char kCorvexaFileVersion[] = CORVEXA_FILE_VERSION;

namespace {
std::mutex hostMutex;
std::unique_ptr<web::Host> host;  // the worker pool the exports start and stop
std::unique_ptr<web::MetricsListener> metricsListener;  // only with a metrics address

// The database pools' attachments and whether their database answers, read at
// each scrape. Pool names are the connection definitions' names, which come
// from the service, not from requests.
void WritePoolGauges(web::ExpositionWriter& out) {
    const auto pools = db::ConnectionManager::Instance().AllStatistics();
    out.Family("corvexa_db_pool_connections", "gauge", "Database attachments of each pool, in use or idle.");
    for (const auto& [name, statistics] : pools) {
        out.Sample("corvexa_db_pool_connections", {{"pool", name}, {"state", "in_use"}},
                   static_cast<double>(statistics.inUse));
        out.Sample("corvexa_db_pool_connections", {{"pool", name}, {"state", "idle"}},
                   static_cast<double>(statistics.idle));
    }
    out.Family("corvexa_db_reachable", "gauge",
               "1 when the pool's last attachment opened or answered, 0 when one could not be opened or was found "
               "lost; absent before the pool's first use.");
    for (const auto& [name, statistics] : pools)
        if (statistics.database != db::DatabaseState::Unknown)
            out.Sample("corvexa_db_reachable", {{"pool", name}},
                       statistics.database == db::DatabaseState::Reachable ? 1 : 0);
    out.Family("corvexa_db_attach_failures_total", "counter", "Attachments of each pool that could not be opened.");
    for (const auto& [name, statistics] : pools)
        out.Sample("corvexa_db_attach_failures_total", {{"pool", name}}, static_cast<double>(statistics.failedAttaches));
    out.Family("corvexa_db_lost_attachments_total", "counter",
               "Attachments of each pool found gone, in use or checked before reuse.");
    for (const auto& [name, statistics] : pools)
        out.Sample("corvexa_db_lost_attachments_total", {{"pool", name}},
                   static_cast<double>(statistics.lostAttachments));
}

// Days of log files to keep: the setup key "diasRetencaoLogs", read afresh at
// each new day's file; 30 when the key or the file is missing or the value is
// not a whole number. 0 keeps every file.
int LogRetentionDays() {
    constexpr int kDefaultDays = 30;
    try {
        return static_cast<int>(TIOUtils::ReadSetupWholeNumber("diasRetencaoLogs", 0, INT_MAX).value_or(kDefaultDays));
    } catch (const std::exception&) {
        return kDefaultDays;  // the log keeps going on a bad setting
    }
}
}  // namespace

extern "C" int GetExtensionVersion(const CorvexaHostOptions* options, char* error, std::size_t errorSize) {
    try {
        std::lock_guard lock(hostMutex);
        if (host) throw std::runtime_error("The service is already running");
        web::HostOptions hostOptions;
        if (options) {
            if (options->bindAddress && *options->bindAddress) hostOptions.bindAddress = options->bindAddress;
            hostOptions.port = options->port;
            if (options->threads > 0) hostOptions.threads = options->threads;
            if (options->queue >= 0) hostOptions.queue = options->queue;
            if (options->headerTimeoutSeconds > 0) hostOptions.headerTimeoutSeconds = options->headerTimeoutSeconds;
            if (options->keepAliveSeconds > 0) hostOptions.keepAliveSeconds = options->keepAliveSeconds;
            if (options->maxConnectionsPerAddress > 0)
                hostOptions.maxConnectionsPerAddress = options->maxConnectionsPerAddress;
        }
        // Temporary files of a run that was killed: nobody will read them.
        corvexa::RemoveScratchLeftovers(TIOUtils::GetApplicationTempDirectory(true));
        auto log = std::make_shared<web::EngineLog>(TIOUtils::GetApplicationPath() + "logs", "corvexa_reports",
                                                   LogRetentionDays);
        std::unique_ptr<web::MetricsListener> listener;
        if (options && options->metricsAddress && *options->metricsAddress) {
            web::Metrics::Instance().SetCollector("pools", WritePoolGauges);
            listener = std::make_unique<web::MetricsListener>(web::ParseListenAddress(options->metricsAddress));
            listener->Start();
        }
        auto admission = std::make_shared<TAdmission>(hostOptions.threads);
        auto created = std::make_unique<web::Host>(
            hostOptions, [admission] { return std::make_unique<TMainWebModule>(admission); }, log);
        created->Start();
        host = std::move(created);
        metricsListener = std::move(listener);
        return host->Port();
    } catch (const std::exception& e) {
        if (error && errorSize) {
            std::strncpy(error, e.what(), errorSize - 1);
            error[errorSize - 1] = '\0';
        }
        return -1;
    }
}

extern "C" void TerminateExtension() {
    std::lock_guard lock(hostMutex);
    if (host) host->Stop();
    host.reset();
    if (metricsListener) metricsListener->Stop();
    metricsListener.reset();
}

extern "C" int GetMetricsPort() {
    std::lock_guard lock(hostMutex);
    return metricsListener ? metricsListener->Port() : -1;
}
