#pragma once
// Memory a request's report holds (rows read from the database, prepared
// pages kept for an export), counted against the request's own limit and a
// pool shared by every request of the process, so that one huge report
// fails with a clear error instead of the process being killed, and several
// large ones at once cannot add up to more than the machine has.
//
//   corvexa::MemoryAccount account(256 << 20, "memoriaMaximaRelatorioMB");
//   account.Set(&query, bytesHeldByQuery);   // MemoryLimitExceeded past either limit
//   ...                                      // the destructor gives everything back
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/Exception.h"

namespace corvexa {

CORVEXA_DECLARE_EXCEPTION(MemoryLimitExceeded, Exception);

class MemoryPool {
public:
    explicit MemoryPool(std::uint64_t capacityBytes) : capacity_(capacityBytes) {}
    // Takes `bytes` when they fit; false leaves the pool as it was.
    bool TryTake(std::uint64_t bytes);
    void Give(std::uint64_t bytes);
    std::uint64_t Capacity() const { return capacity_; }
    std::uint64_t InUse() const { return inUse_.load(); }

    // The process's pool: half the memory the process may use (the machine's
    // physical memory, or the control group's limit when that is lower).
    static MemoryPool& Process();
    // That amount, read from the system.
    static std::uint64_t UsableMemoryBytes();

private:
    const std::uint64_t capacity_;
    std::atomic<std::uint64_t> inUse_{0};
};

class MemoryAccount {
public:
    // `limitName` names the limit in the error (the setup key that sets it).
    MemoryAccount(std::uint64_t limitBytes, std::string limitName, MemoryPool& pool = MemoryPool::Process());
    ~MemoryAccount();
    MemoryAccount(const MemoryAccount&) = delete;
    MemoryAccount& operator=(const MemoryAccount&) = delete;

    // What `holder` (a query, the prepared pages) holds now, replacing what
    // it held before. MemoryLimitExceeded, with nothing changed, when the
    // account's limit or the pool would be passed. Safe from several threads.
    void Set(const void* holder, std::uint64_t bytes);
    std::uint64_t Used() const;
    std::uint64_t Limit() const { return limit_; }

private:
    const std::uint64_t limit_;
    const std::string limitName_;
    MemoryPool& pool_;
    mutable std::mutex mutex_;
    std::unordered_map<const void*, std::uint64_t> held_;
    std::uint64_t used_ = 0;
};

}  // namespace corvexa
