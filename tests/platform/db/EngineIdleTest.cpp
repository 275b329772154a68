// The embedded engine after the service idles: the pool closes its last
// attachment, and about a minute later the client library's plugin manager
// unloads the engine plugin unless something still holds it, which shuts the
// engine down. The next request must find a working engine.
//
// The minute passes in an instant: the client library's timers read the
// system clock, and this program exports a clock_gettime that the client
// library calls instead of the C library's, which can show the client library
// (and only it) a clock moved forward. A timer of our own, due at once, then
// runs after every timer of the client library due by that time.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

#include <firebird/Interface.h>

#include "DbTestSupport.h"
#include "platform/db/ClientLibrary.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionManager.h"
#include "platform/db/Query.h"

namespace {
std::atomic<std::int64_t> clientClockShiftNs{0};
std::atomic<const void*> clientLibraryBase{nullptr};

// Whether the code that called us lies in the client library.
bool CalledByClientLibrary(const void* returnAddress) {
    Dl_info caller{};
    return dladdr(returnAddress, &caller) != 0 && caller.dli_fbase == clientLibraryBase.load();
}
}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* time) noexcept {
    if (syscall(SYS_clock_gettime, clock, time) != 0) return -1;
    const std::int64_t shift = clientClockShiftNs.load();
    if (shift != 0 && clock == CLOCK_REALTIME && CalledByClientLibrary(__builtin_return_address(0))) {
        const std::int64_t ns = static_cast<std::int64_t>(time->tv_nsec) + shift % 1000000000;
        time->tv_sec += static_cast<time_t>(shift / 1000000000 + ns / 1000000000);
        time->tv_nsec = static_cast<long>(ns % 1000000000);
    }
    return 0;
}

namespace {

using namespace db;

// A timer of the client library's timer thread that says when it fired.
class FiredTimer : public Firebird::ITimerImpl<FiredTimer, Firebird::CheckStatusWrapper> {
public:
    void addRef() override { ++references_; }
    int release() override {
        if (--references_ == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    void handler() override { fired_.set_value(); }
    std::future<void> Fired() { return fired_.get_future(); }

private:
    std::atomic<int> references_{1};
    std::promise<void> fired_;
};

// Shows the client library its clock moved forward while its timers due by
// then run (one after the other, earliest first), then the true time again.
void LetTimePass(std::chrono::seconds seconds) {
    Dl_info client{};
    ASSERT_NE(dladdr(Master(), &client), 0);
    clientLibraryBase = client.dli_fbase;
    clientClockShiftNs = std::chrono::nanoseconds(seconds).count();
    auto* timer = new FiredTimer;
    std::future<void> fired = timer->Fired();
    Firebird::IStatus* status = Master()->getStatus();
    Firebird::CheckStatusWrapper wrapper(status);
    Master()->getTimerControl()->start(&wrapper, timer, 0);
    const bool started = !(wrapper.getState() & Firebird::IStatus::STATE_ERRORS);
    status->dispose();
    timer->release();
    ASSERT_TRUE(started);
    const bool ran = fired.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    clientClockShiftNs = 0;
    ASSERT_TRUE(ran);
}

std::int64_t CountSubjects(const std::string& pool) {
    Connection connection(pool);
    Query q(&connection);
    q.Open("select count(*) from DOC_ASSUNTO");
    return q.Fields(0).AsLargeInt();
}

// Waits until the pool has closed `count` attachments in all (its sweeper closes them).
void WaitUntilClosed(const std::string& pool, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ConnectionManager::Instance().Statistics(pool).closed < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ConnectionManager::Instance().Statistics(pool).closed, count);
}

TEST(EngineIdle, TheEngineStillAnswersAfterThePoolIdledPastThePluginUnload) {
    ConnectionManager& manager = ConnectionManager::Instance();
    manager.SetAutoReconnect(true);
    // The pool's idle time shortened from a minute to a tenth of a second.
    const std::string pool = dbtest::RegisterPooled(dbtest::FixtureParams(), "IDLE", 10, 100, 20);
    const std::int64_t subjects = CountSubjects(pool);
    ASSERT_GT(subjects, 0);

    for (std::size_t idlePeriod = 1; idlePeriod <= 2; ++idlePeriod) {
        SCOPED_TRACE("idle period " + std::to_string(idlePeriod));
        // The pool closes its last attachment: the engine has none left.
        WaitUntilClosed(pool, idlePeriod);
        // Long past the plugin manager's unload delay (a minute, and never less).
        LetTimePass(std::chrono::minutes(10));
        try {
            EXPECT_EQ(CountSubjects(pool), subjects);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the engine is gone after the idle time: " << e.what();
        }
        EXPECT_EQ(manager.Statistics(pool).database, DatabaseState::Reachable);
    }
}

}  // namespace
