/*
 * Keeps one pool of database attachments per connection definition and lends them out by name.
 * Acquire takes an idle attachment or opens a new one and counts it in inUse; Release must follow
 * for each one lent, since it lowers that count and then either parks the attachment or lets it
 * go. A background thread closes attachments that stayed idle too long, and ShutdownPoolsAtExit
 * stops that thread and empties the pools. One mutex guards the maps, the idle lists and the
 * counters; opening, testing and closing attachments happen outside it, so a slow database does
 * not hold up callers of other pools.
 */
#include "platform/db/ConnectionManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/Text.h"
#include "platform/base/WholeNumber.h"
#include "platform/db/Attachment.h"
#include "platform/db/Errors.h"

namespace db {
namespace {

using corvexa::Upper;

std::string Trim(std::string_view text) { return corvexa::Trim(text, corvexa::Blanks::SpaceAndTab); }

// A missing or blank parameter gives the fallback, but one that is present must be usable: "0" or
// "ten" rejects the whole definition instead of quietly running with the default. A maximum of 0
// would refuse every request of a pooled definition.
long PoolNumber(const ConnectionDefinition& def, const std::string& name, long fallback) {
    std::string text = Trim(def.Param(name));
    if (text.empty()) return fallback;
    const std::optional<long> value = corvexa::ReadWholeNumber<long>(text, {.plus = true});
    if (!value || *value <= 0)
        throw EConnectionError("Connection definition '" + def.name + "': " + name + " must be a positive number, not '" + text + "'");
    return *value;
}

// An attachment idle this long is asked whether it still answers before it is
// handed out again; one given back just now was working a moment ago.
constexpr auto kCheckAfterIdle = std::chrono::seconds(1);

struct Idle {
    std::shared_ptr<Attachment> attachment;
    std::chrono::steady_clock::time_point since;
};

// Shared, because Acquire goes on using a pool after letting go of the mutex, when the definition
// may already be removed or replaced. The settings are filled in before the pool enters the map
// and stay as they are, so attach can be read without the lock; idle, stats and nextSweep need it.
struct Pool {
    ConnectionDefinition definition;
    AttachParams attach;
    bool pooled = false;
    std::size_t maximum = 50;
    std::chrono::milliseconds expire{60000};
    std::chrono::milliseconds cleanup{60000};
    std::chrono::steady_clock::time_point nextSweep;
    // Oldest first: Release appends at the end and Acquire takes from the end.
    std::vector<Idle> idle;
    PoolStatistics stats;
    bool removed = false;
};

}  // namespace

std::string ConnectionDefinition::Param(const std::string& wanted) const {
    std::string key = Upper(wanted);
    for (const std::string& line : params) {
        auto eq = line.find('=');
        // The first matching line wins. Blanks around the name are ignored but the value comes
        // back as written: "Pooled = True" yields " True", so callers trim it themselves.
        if (eq != std::string::npos && Upper(Trim(line.substr(0, eq))) == key) return line.substr(eq + 1);
    }
    return {};
}

struct ConnectionManager::Impl {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::map<std::string, std::shared_ptr<Pool>> pools;   // by upper-case name
    // Kept apart from the pools so that the count outlives RemoveDefinition: adding, removing and
    // adding a name again gives 2.
    std::map<std::string, std::size_t> registrations;     // by upper-case name
    std::atomic<bool> autoReconnect{false};
    std::atomic<bool> active{false};
    std::thread sweeper;
    // Guarded by mutex and never cleared again. Once set, the sweeper ends, Release parks nothing
    // more and AddDefinition starts no thread.
    bool stopping = false;

    // The caller must hold mutex. An unknown name gives null.
    std::shared_ptr<Pool> Find(const std::string& name) const {
        auto it = pools.find(Upper(name));
        return it == pools.end() ? nullptr : it->second;
    }

    // Attachments are closed outside the lock: detaching can take a round trip.
    // They count as closed once they are.
    void Sweep() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            auto now = std::chrono::steady_clock::now();
            std::vector<std::shared_ptr<Attachment>> expired;
            std::vector<std::pair<std::shared_ptr<Pool>, std::size_t>> closedBy;
            // Upper limit of the sleep when no definition is pooled. AddDefinition wakes the
            // thread, so a new pool with a shorter period is not overlooked.
            auto next = now + std::chrono::hours(1);
            for (auto& entry : pools) {
                auto& pool = entry.second;  // a plain reference: lambdas may capture it
                if (!pool->pooled) continue;
                // Age is checked only at a sweep, so an attachment can outlive its limit by up to
                // one period. With expiry 90 s and cleanup 30 s, one given back at second 1 is 89
                // s old at the sweep of second 90 and stays; the sweep of second 120 closes it.
                if (now >= pool->nextSweep) {
                    const auto expire = pool->expire;
                    auto keep = std::remove_if(pool->idle.begin(), pool->idle.end(), [&](Idle& i) {
                        if (now - i.since < expire) return false;
                        expired.push_back(std::move(i.attachment));
                        return true;
                    });
                    const auto count = static_cast<std::size_t>(pool->idle.end() - keep);
                    // Holds the pool itself, not its name, so the count reaches the right pool
                    // even if the definition is removed while the lock is open.
                    if (count > 0) closedBy.emplace_back(pool, count);
                    pool->idle.erase(keep, pool->idle.end());
                    pool->nextSweep = now + pool->cleanup;
                }
                next = std::min(next, pool->nextSweep);
            }
            if (!expired.empty()) {
                lock.unlock();
                expired.clear();
                lock.lock();
                for (auto& [pool, count] : closedBy) pool->stats.closed += count;
                // Pools may have been added and stopping may have been set while the lock was
                // open, so everything is looked at afresh instead of sleeping until a time worked
                // out before.
                continue;
            }
            wake.wait_until(lock, next);
        }
    }

    // The caller must hold mutex, which also keeps two callers from each starting a thread. The
    // new thread waits in Sweep until that lock is released.
    void StartSweeper() {
        if (!sweeper.joinable()) sweeper = std::thread([this] { Sweep(); });
    }
};

ConnectionManager& ConnectionManager::Instance() {
    // Never destroyed: pooled attachments are closed at exit by ShutdownPoolsAtExit,
    // while the client library still works.
    static ConnectionManager* manager = new ConnectionManager;
    return *manager;
}

ConnectionManager::ConnectionManager() : impl_(std::make_unique<Impl>()) {}

ConnectionManager::~ConnectionManager() = default;

void ShutdownPoolsAtExit() {
    auto& impl = *ConnectionManager::Instance().impl_;
    std::vector<std::shared_ptr<Attachment>> idle;
    {
        std::lock_guard lock(impl.mutex);
        // Set under the lock: otherwise the sweeper could test the flag, miss the wake-up that
        // follows and sleep on while the join below waits for it.
        impl.stopping = true;
        for (auto& [key, pool] : impl.pools) {
            for (Idle& i : pool->idle) idle.push_back(std::move(i.attachment));
            pool->idle.clear();
        }
    }
    impl.wake.notify_all();
    // Joined without the lock, because the sweeper must take the mutex again to leave its wait.
    if (impl.sweeper.joinable()) impl.sweeper.join();
    idle.clear();
}

bool ConnectionManager::HasDefinition(const std::string& name) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->Find(name) != nullptr;
}

void ConnectionManager::AddDefinition(const std::string& name, const std::string& driverId,
                                      const std::vector<std::string>& params) {
    if (Trim(name).empty()) throw EConnectionError("A connection definition needs a name");
    if (Upper(Trim(driverId)) != "FB")
        throw EConnectionError("Connection definition '" + name + "': driver '" + driverId + "' is not supported");
    // The new pool is built and checked completely before the lock is taken, so a bad parameter
    // throws while an existing definition of the same name stays in use.
    auto pool = std::make_shared<Pool>();
    pool->definition = ConnectionDefinition{name, driverId, params};
    pool->attach = AttachParamsFromDefinition(params);
    pool->pooled = Upper(Trim(pool->definition.Param("Pooled"))) == "TRUE";
    pool->maximum = static_cast<std::size_t>(PoolNumber(pool->definition, "POOL_MaximumItems", 50));
    pool->expire = std::chrono::milliseconds(PoolNumber(pool->definition, "POOL_ExpireTimeout", 90000));
    pool->cleanup = std::chrono::milliseconds(PoolNumber(pool->definition, "POOL_CleanupTimeout", 30000));
    pool->nextSweep = std::chrono::steady_clock::now() + pool->cleanup;
    // Lives outside the locked block, so the replaced pool's idle attachments close after the
    // mutex is free.
    std::vector<Idle> dropped;
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->registrations[Upper(name)];
        auto& slot = impl_->pools[Upper(name)];
        if (slot) {
            slot->removed = true;
            dropped.swap(slot->idle);
        }
        slot = pool;
        if (pool->pooled && !impl_->stopping) impl_->StartSweeper();
    }
    impl_->wake.notify_all();
}

void ConnectionManager::RemoveDefinition(const std::string& name) {
    // Must be declared before the lock: locals are destroyed in reverse order, so the mutex is
    // released first and the attachments close after it.
    std::vector<Idle> dropped;
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->pools.find(Upper(name));
    if (it == impl_->pools.end()) return;
    it->second->removed = true;
    dropped.swap(it->second->idle);
    impl_->pools.erase(it);
}

ConnectionDefinition ConnectionManager::Definition(const std::string& name) const {
    std::lock_guard lock(impl_->mutex);
    auto pool = impl_->Find(name);
    if (!pool) throw EConnectionError("Connection definition '" + name + "' not found");
    return pool->definition;
}

void ConnectionManager::SetAutoReconnect(bool on) { impl_->autoReconnect = on; }
bool ConnectionManager::AutoReconnect() const { return impl_->autoReconnect; }
void ConnectionManager::SetActive(bool on) { impl_->active = on; }
bool ConnectionManager::Active() const { return impl_->active; }

PoolStatistics ConnectionManager::Statistics(const std::string& name) const {
    std::lock_guard lock(impl_->mutex);
    auto pool = impl_->Find(name);
    if (!pool) throw EConnectionError("Connection definition '" + name + "' not found");
    PoolStatistics stats = pool->stats;
    // The pool's own stats.idle is not kept up to date; the figure is taken from the list when
    // asked for.
    stats.idle = pool->idle.size();
    stats.registrations = impl_->registrations[Upper(name)];
    return stats;
}

std::vector<std::pair<std::string, PoolStatistics>> ConnectionManager::AllStatistics() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::pair<std::string, PoolStatistics>> all;
    for (const auto& [key, pool] : impl_->pools) {
        PoolStatistics stats = pool->stats;
        stats.idle = pool->idle.size();
        stats.registrations = impl_->registrations[key];
        all.emplace_back(pool->definition.name, stats);
    }
    return all;
}

void ConnectionManager::CloseIdleConnections() {
    std::vector<Idle> dropped;
    std::lock_guard lock(impl_->mutex);
    for (auto& [key, pool] : impl_->pools) {
        pool->stats.closed += pool->idle.size();
        for (Idle& i : pool->idle) dropped.push_back(std::move(i));
        pool->idle.clear();
    }
}

// Loops until an attachment proves usable or none is left waiting. If the newest of three idle
// ones was parked 5 s ago and does not answer, all three are dropped, and the next round finds the
// list empty and opens a new one. Each return leaves inUse raised by one on behalf of the caller.
std::shared_ptr<Attachment> ConnectionManager::Acquire(const std::string& name) {
    std::shared_ptr<Pool> pool;
    for (;;) {
        std::shared_ptr<Attachment> reused;
        {
            std::lock_guard lock(impl_->mutex);
            pool = impl_->Find(name);
            if (!pool) throw EConnectionError("Connection definition '" + name + "' not found");
            if (pool->pooled && !pool->idle.empty()) {
                // Most recently used first: it is the least likely to have expired.
                Idle& latest = pool->idle.back();
                const bool justUsed = std::chrono::steady_clock::now() - latest.since < kCheckAfterIdle;
                reused = std::move(latest.attachment);
                pool->idle.pop_back();
                ++pool->stats.inUse;
                if (justUsed) return reused;
            } else {
                // Without pooling there is no limit. With it the idle list is empty here, so inUse
                // decides: at a maximum of 50 the 51st request is refused, not queued.
                if (pool->pooled && pool->stats.inUse + pool->idle.size() >= pool->maximum)
                    throw EConnectionError("Connection pool of '" + pool->definition.name + "' is exhausted: " +
                                           std::to_string(pool->maximum) + " connections in use");
                ++pool->stats.inUse;   // reserves the slot while the attachment opens
                break;
            }
        }
        // Asked outside the lock: it is a round trip to the database.
        const bool answers = reused->Answers();
        std::vector<Idle> dropped;
        {
            std::lock_guard lock(impl_->mutex);
            if (answers) {
                pool->stats.database = DatabaseState::Reachable;
                return reused;
            }
            // Gone, and the attachments that waited beside it most likely with it.
            --pool->stats.inUse;
            ++pool->stats.lostAttachments;
            // The tested attachment has already left the list, hence the extra 1: with four others
            // waiting, closed rises by 5 but lostAttachments by 1.
            pool->stats.closed += 1 + pool->idle.size();
            dropped.swap(pool->idle);
        }
        reused.reset();
        dropped.clear();
    }
    try {
        auto attachment = std::make_shared<Attachment>(pool->attach);
        std::lock_guard lock(impl_->mutex);
        ++pool->stats.opened;
        pool->stats.database = DatabaseState::Reachable;
        return attachment;
    } catch (...) {
        // The lock taken inside the try block is already released by unwinding, so locking again
        // cannot deadlock. The reserved slot is given back, or failed openings would fill up the
        // pool.
        std::lock_guard lock(impl_->mutex);
        --pool->stats.inUse;
        ++pool->stats.failedAttaches;
        pool->stats.database = DatabaseState::Unreachable;
        throw;
    }
}

void ConnectionManager::Release(const std::string& name, std::shared_ptr<Attachment> attachment, bool broken) {
    std::vector<Idle> dropped;
    {
        std::lock_guard lock(impl_->mutex);
        auto pool = impl_->Find(name);
        // The count is unsigned: going below 0 would wrap to a huge number and make the pool look
        // exhausted.
        if (pool && pool->stats.inUse > 0) --pool->stats.inUse;
        // The attachment must not be null. One still in a transaction is not kept, since the next
        // borrower would inherit the unfinished work.
        bool keep = pool && pool->pooled && !broken && !attachment->broken && !attachment->discard &&
                    !attachment->InTransaction() && !impl_->stopping;
        if (keep) {
            pool->idle.push_back(Idle{std::move(attachment), std::chrono::steady_clock::now()});
            return;
        }
        if (pool) {
            ++pool->stats.closed;
            if (broken || attachment->broken) {
                // The others waiting in the pool most likely went down with it.
                ++pool->stats.lostAttachments;
                pool->stats.database = DatabaseState::Unreachable;
                pool->stats.closed += pool->idle.size();
                dropped.swap(pool->idle);
            }
        }
    }
    attachment.reset();
}

}  // namespace db
