/*
 * Counts the memory that reports hold at two levels: an account per request and a pool shared
 * between accounts. An account tracks bytes per holder and passes only the difference to the pool,
 * so the pool's count follows the sum of its accounts. The pool is a lock-free counter, while each
 * account guards its own figures with a mutex. These are declared amounts; nothing is allocated
 * here.
 */
#include "platform/base/MemoryBudget.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace corvexa {

namespace {

// Rounds up, so 1 byte counts as 1 MB and 1048577 bytes as 2.
std::uint64_t Megabytes(std::uint64_t bytes) { return (bytes + (1 << 20) - 1) >> 20; }

// The control group's memory limit (v2, then v1); 0 when there is none.
std::uint64_t ControlGroupLimit() {
    for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        std::ifstream in(path);
        std::string text;
        // A missing file, "max" or text that is not a number moves on to the next path.
        if (!(in >> text) || text == "max") continue;
        try {
            return std::stoull(text);
        } catch (const std::exception&) {
        }
    }
    return 0;
}

}  // namespace

bool MemoryPool::TryTake(std::uint64_t bytes) {
    std::uint64_t now = inUse_.load();
    do {
        // Comparing with capacity_ - bytes avoids overflow in now + bytes; the first test keeps
        // that subtraction from wrapping. With capacity 100 and 70 in use, 40 is refused because
        // 70 > 60. A failed exchange reloads now, so the test runs again on the fresh count.
        if (bytes > capacity_ || now > capacity_ - bytes) return false;
    } while (!inUse_.compare_exchange_weak(now, now + bytes));
    return true;
}

void MemoryPool::Give(std::uint64_t bytes) { inUse_.fetch_sub(bytes); }

std::uint64_t MemoryPool::UsableMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    std::uint64_t physical = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
    const std::uint64_t group = ControlGroupLimit();
    if (group > 0 && (physical == 0 || group < physical)) physical = group;
    // Falls back to 2 GiB when neither source gives a figure.
    return physical > 0 ? physical : std::uint64_t{1} << 31;
}

MemoryPool& MemoryPool::Process() {
    static MemoryPool pool(UsableMemoryBytes() / 2);
    return pool;
}

MemoryAccount::MemoryAccount(std::uint64_t limitBytes, std::string limitName, MemoryPool& pool)
    : limit_(limitBytes), limitName_(std::move(limitName)), pool_(pool) {}

// Takes no lock, so no other thread may still be using the account. The pool must outlive it.
MemoryAccount::~MemoryAccount() { pool_.Give(used_); }

void MemoryAccount::Set(const void* holder, std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    // A new holder starts at 0, so its whole amount counts as growth.
    std::uint64_t& held = held_[holder];
    if (bytes <= held) {
        pool_.Give(held - bytes);
        used_ -= held - bytes;
        held = bytes;
        return;
    }
    const std::uint64_t more = bytes - held;
    // The account's own limit is tested before the pool is touched, so a refusal here leaves
    // nothing to give back. The figures below change only once the pool has agreed.
    if (used_ + more > limit_)
        throw MemoryLimitExceeded("The report needs more than " + std::to_string(Megabytes(limit_)) +
                                  " MB of memory, the limit set by " + limitName_ +
                                  ": narrow the filters, or raise the limit");
    if (!pool_.TryTake(more))
        throw MemoryLimitExceeded("The reports running now hold " + std::to_string(Megabytes(pool_.InUse())) +
                                  " MB of memory, the most this process gives them (" +
                                  std::to_string(Megabytes(pool_.Capacity())) + " MB, half of its memory; each report at most " +
                                  std::to_string(Megabytes(limit_)) + " MB by " + limitName_ + "): try again later");
    used_ += more;
    held = bytes;
}

std::uint64_t MemoryAccount::Used() const {
    std::lock_guard lock(mutex_);
    return used_;
}

}  // namespace corvexa
