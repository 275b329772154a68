#pragma once
// Internal: cancels statements that run past their deadline.
//
//   auto ticket = StatementWatchdog::Instance().Watch(attachmentHandle, deadline);
//   ... run the statement ...
//   bool cancelled = StatementWatchdog::Instance().Unwatch(ticket);
//
// One process-wide thread sleeps until the earliest deadline and asks the
// database to cancel what the attachment is running (fb_cancel_raise); the
// statement then fails with "operation was cancelled" on its own thread.
// Unwatch waits for a cancel in progress, so the attachment handle stays
// valid for as long as it is watched.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include <firebird/Interface.h>

namespace db {

class StatementWatchdog {
public:
    using Clock = std::chrono::steady_clock;

    static StatementWatchdog& Instance();

    // Watches a statement about to run on `attachment`; answers a ticket.
    std::uint64_t Watch(Firebird::IAttachment* attachment, Clock::time_point deadline);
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
