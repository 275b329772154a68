#pragma once
// The HTTP host: accepts connections on one address, keeps a bounded queue
// of accepted connections for a fixed pool of worker threads, and hands each
// request to a web module lent by the pool. A full queue is answered with 503.
#include <memory>
#include <string>

#include "platform/web/EngineLog.h"
#include "platform/web/WebModule.h"

namespace web {

struct HostOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 8080;          // 0 picks a free port
    int threads = 64;         // worker threads, one connection each at a time
    int queue = 256;          // accepted connections waiting for a worker
    int keepAliveSeconds = 5;
    int receiveTimeoutSeconds = 30;
};

class Host {
public:
    Host(HostOptions options, WebModuleFactory moduleFactory, std::shared_ptr<EngineLog> log);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Binds and starts serving; throws when the address cannot be bound.
    void Start();
    // Stops accepting, lets requests in flight finish, closes idle connections.
    void Stop();
    int Port() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
