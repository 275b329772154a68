#pragma once
// Internal: cancels statements that run past their deadline, or whose
// request was stopped (its client went away).
//
//   auto ticket = StatementWatchdog::Instance().Watch(attachmentHandle, deadline, stop);
//   ... run the statement ...
//   bool cancelled = StatementWatchdog::Instance().Unwatch(ticket);
//
// One process-wide thread sleeps until the earliest deadline and asks the
// database to cancel what the attachment is running (fb_cancel_raise); the
// statement then fails with "operation was cancelled" on its own thread. A
// raised stop flag is seen within kStopCheckInterval.
// Unwatch waits for a cancel in progress, so the attachment handle stays
// valid for as long as it is watched.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <firebird/Interface.h>

#include "platform/base/Cancellation.h"

namespace db {

class StatementWatchdog {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr auto kStopCheckInterval = std::chrono::milliseconds(100);

    static StatementWatchdog& Instance();

    // Watches a statement about to run on `attachment`; answers a ticket.
    // `stop` (may be null) cancels it as well once raised.
    std::uint64_t Watch(Firebird::IAttachment* attachment, Clock::time_point deadline,
                        std::shared_ptr<const corvexa::Cancellation> stop = nullptr);
    // Stops watching; true when the cancel was sent (the statement may have
    // finished before it arrived, leaving the cancel pending on the attachment).
    bool Unwatch(std::uint64_t ticket);

    StatementWatchdog(const StatementWatchdog&) = delete;
    StatementWatchdog& operator=(const StatementWatchdog&) = delete;

private:
    StatementWatchdog() = default;
    void Run();
    // Ends the thread (at process exit); statements are no longer watched.
    void Stop();

    struct Entry {
        Firebird::IAttachment* attachment = nullptr;
        Clock::time_point deadline;
        std::shared_ptr<const corvexa::Cancellation> stop;
        bool cancelled = false;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t nextTicket_ = 1;
    std::thread thread_;
    bool stopping_ = false;
};

}  // namespace db
