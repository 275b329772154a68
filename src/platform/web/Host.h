#pragma once
// The HTTP host. One event-loop thread accepts connections and reads request
// heads and bodies without blocking, so a slow or silent client holds no
// worker; a complete request goes with its connection into a bounded queue for
// a fixed pool of worker threads, which run it through a web module lent by
// the pool and answer. A full queue is answered with 503, a body over the
// host's limit with 413, both by the loop. While a request waits or runs, the
// loop watches its connection: a client that goes away raises the request's
// cancellation (Request::cancellation), no answer is sent and the log line
// shows 499. Between requests a kept-alive connection goes back to the loop.
//
//   web::Host host(options, [] { return std::make_unique<MyWebModule>(); }, log);
//   host.Start();   // throws when the address cannot be bound
//   ...
//   host.Stop();    // queued and running requests still answer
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
    int headerTimeoutSeconds = 10;  // a request head, and its body, must be complete within this
    int keepAliveSeconds = 5;       // an idle kept-alive connection is closed after this
    int receiveTimeoutSeconds = 30; // longest wait for the client to take the answer
    std::size_t maxBodyBytes = 64 * 1024;  // every route is GET: a larger body is refused with 413
    int maxConnectionsPerAddress = 0;  // open connections per client address; 0: no cap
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
