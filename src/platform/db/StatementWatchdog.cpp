#include "platform/db/StatementWatchdog.h"

#include <cstdlib>
#include <vector>

#include <ibase.h>

#include "platform/db/ClientLibrary.h"

namespace db {

StatementWatchdog& StatementWatchdog::Instance() {
    // Never destroyed: its thread may still wait when the process ends.
    static StatementWatchdog* watchdog = new StatementWatchdog;
    return *watchdog;
}

std::uint64_t StatementWatchdog::Watch(Firebird::IAttachment* attachment, Clock::time_point deadline,
                                       std::shared_ptr<const corvexa::Cancellation> stop) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() && !stopping_) {
        thread_ = std::thread([this] { Run(); });
        // The thread ends before the process does: before the client library's
        // own exit code shuts the engine down, and before leak checkers stop
        // the world (a thread parked in a wait upsets them).
        std::atexit([] { Instance().Stop(); });
    }
    const std::uint64_t ticket = nextTicket_++;
    entries_.emplace(ticket, Entry{attachment, deadline, std::move(stop), false});
    wake_.notify_one();
    return ticket;
}

bool StatementWatchdog::Unwatch(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(ticket);
    if (found == entries_.end()) return false;
    const bool cancelled = found->second.cancelled;
    entries_.erase(found);
    return cancelled;
}

void StatementWatchdog::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void StatementWatchdog::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = Clock::now();
        auto next = now + std::chrono::hours(1);
        for (auto& [ticket, entry] : entries_) {
            if (entry.cancelled) continue;
            if (entry.deadline <= now || (entry.stop && entry.stop->Requested())) {
                // Under the lock: Unwatch cannot return, so the handle stays alive.
                Firebird::IStatus* status = Master()->getStatus();
                {
                    Firebird::CheckStatusWrapper wrapper(status);
                    entry.attachment->cancelOperation(&wrapper, fb_cancel_raise);
                }
                status->dispose();
                entry.cancelled = true;
            } else {
                if (entry.deadline < next) next = entry.deadline;
                // A stop flag raises no wake-up of its own: look at it again soon.
                if (entry.stop && now + kStopCheckInterval < next) next = now + kStopCheckInterval;
            }
        }
        wake_.wait_until(lock, next);
    }
}

}  // namespace db
