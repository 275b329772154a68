#pragma once
// The metrics listener: a listener of its own, apart from the service's port,
// that answers GET /metrics with the process's metrics in the text exposition
// format. It has a thread of its own, so a scrape is answered even while
// every worker of the service is busy, and reads request heads without
// blocking, each under a deadline, so slow clients cannot stall it.
//
//   web::MetricsListener listener(web::ParseListenAddress("9464"));  // 127.0.0.1:9464
//   listener.Start();   // throws when the address cannot be bound
//   int port = listener.Port();
//   listener.Stop();
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace web {

struct ListenAddress {
    std::string host;
    int port = 0;
};

// "ADDR:PORT", "[IPv6]:PORT" or a bare "PORT", which binds the loopback
// address only. Throws std::invalid_argument on anything else.
ListenAddress ParseListenAddress(std::string_view text);

class MetricsListener {
public:
    // `exposition` makes the answer's text; by default the process's metrics.
    explicit MetricsListener(ListenAddress address, std::function<std::string()> exposition = {});
    ~MetricsListener();
    MetricsListener(const MetricsListener&) = delete;
    MetricsListener& operator=(const MetricsListener&) = delete;

    void Start();
    void Stop();
    int Port() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
