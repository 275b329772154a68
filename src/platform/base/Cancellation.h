#pragma once
// A request's stop signal: the host raises it when the client goes away while
// the request runs, and the long loops of the request (statements in the
// database, the band engine, the exporters) look at it and stop.
//
//   auto stop = std::make_shared<corvexa::Cancellation>();
//   ... stop->Cancel();                 // from any thread
//   stop->ThrowIfRequested();           // in the work: RequestCancelled once raised
//
// Only a flag: raising it never waits and never runs anyone's code, so the
// host's event loop can raise it at any moment.
#include <atomic>

#include "platform/base/Exception.h"

namespace corvexa {

// The work of a request was stopped because nobody waits for its answer.
CORVEXA_DECLARE_EXCEPTION(RequestCancelled, Exception);

class Cancellation {
public:
    void Cancel() noexcept { requested_.store(true, std::memory_order_release); }
    bool Requested() const noexcept { return requested_.load(std::memory_order_acquire); }
    void ThrowIfRequested() const {
        if (Requested()) throw RequestCancelled("The client closed the connection; the request was stopped");
    }

private:
    std::atomic<bool> requested_{false};
};

}  // namespace corvexa
