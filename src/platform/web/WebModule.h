#pragma once
// Web modules and the pool that lends them to requests: a module serves one
// request at a time, is created when none is idle, and is kept for reuse.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/web/Engine.h"

namespace web {

class WebModule {
public:
    virtual ~WebModule() = default;
    virtual Engine& GetEngine() = 0;
};

using WebModuleFactory = std::function<std::unique_ptr<WebModule>()>;

class WebModulePool {
public:
    static constexpr std::size_t kMaxModules = 4096;

    explicit WebModulePool(WebModuleFactory factory, std::size_t maxModules = kMaxModules);

    // Hands a module back to the pool when it goes out of scope.
    class Lease {
    public:
        Lease(WebModulePool& pool, std::unique_ptr<WebModule> module) : pool_(&pool), module_(std::move(module)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (module_) pool_->Release(std::move(module_));
        }
        WebModule* operator->() const { return module_.get(); }
        WebModule& operator*() const { return *module_; }

    private:
        WebModulePool* pool_;
        std::unique_ptr<WebModule> module_;
    };

    // Blocks while every module is busy and no more may be created.
    Lease Acquire();
    std::size_t Created() const;

private:
    void Release(std::unique_ptr<WebModule> module);

    WebModuleFactory factory_;
    std::size_t maxModules_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<WebModule>> idle_;
    std::size_t created_ = 0;
};

}  // namespace web
