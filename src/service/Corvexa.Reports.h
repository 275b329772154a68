#pragma once
// The library's exports, called by the host program that loads it.
#include <cstddef>

extern "C" {

struct CorvexaHostOptions {
    const char* bindAddress;  // e.g. "127.0.0.1"
    int port;                 // 0 picks a free port
    int threads;              // worker threads
    int queue;                // complete requests waiting for a worker
    int headerTimeoutSeconds; // a request head must be complete within this; 0: default
    int keepAliveSeconds;     // idle kept-alive connections close after this; 0: default
    int maxConnectionsPerAddress;  // open connections per client address; 0: no cap
    const char* metricsAddress;    // "ADDR:PORT" or "PORT" (loopback) of the metrics listener; null or "": none
};

// Starts the worker pool and the listener. Answers the bound port, or -1 with
// the reason written into `error`.
int GetExtensionVersion(const CorvexaHostOptions* options, char* error, std::size_t errorSize);

// Stops the listener and the pool; requests in flight finish first.
void TerminateExtension();

// The bound port of the metrics listener; -1 when it is off.
int GetMetricsPort();
}
