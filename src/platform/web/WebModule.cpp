/*
 * Lends modules under one mutex: Acquire reuses an idle module or builds one, and the Lease's
 * destructor returns it through Release, which wakes one waiter.
 */
#include "platform/web/WebModule.h"

namespace web {

WebModulePool::WebModulePool(WebModuleFactory factory, std::size_t maxModules)
    : factory_(std::move(factory)), maxModules_(maxModules) {}

WebModulePool::Lease WebModulePool::Acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || created_ < maxModules_; });
    if (!idle_.empty()) {
        auto module = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(module));
    }
    // Counted before unlocking, so parallel callers can't pass maxModules_ while the factory runs
    // without the mutex; a throw gives the place back.
    ++created_;
    lock.unlock();
    try {
        return Lease(*this, factory_());
    } catch (...) {
        std::lock_guard relock(mutex_);
        --created_;
        available_.notify_one();
        throw;
    }
}

void WebModulePool::Release(std::unique_ptr<WebModule> module) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(module));
    available_.notify_one();
}

std::size_t WebModulePool::Created() const {
    std::lock_guard lock(mutex_);
    return created_;
}

}  // namespace web
