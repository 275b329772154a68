// corvexa-reports: loads the service library that lies next to it and serves
// HTTP until SIGTERM or SIGINT.
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "service/Corvexa.Reports.h"

namespace {

// Usage goes to stderr for --help as well as for errors. The defaults quoted in the text are typed
// by hand, so a changed default in main has to be changed here too.
void Usage() {
    std::fprintf(stderr,
                 "usage: corvexa-reports [--bind ADDR] [--port N] [--threads N] [--queue N]\n"
                 "                       [--header-timeout S] [--keep-alive-timeout S] [--max-per-address N]\n"
                 "                       [--metrics ADDR:PORT]\n"
                 "  --bind ADDR             address to listen on (default 127.0.0.1)\n"
                 "  --port N                TCP port (default 8080; 0 picks a free one)\n"
                 "  --threads N             worker threads (default 64)\n"
                 "  --queue N               requests waiting for a worker before 503 (default 256)\n"
                 "  --header-timeout S      close a connection whose request head is not complete\n"
                 "                          after S seconds (default 10)\n"
                 "  --keep-alive-timeout S  close an idle kept-alive connection after S seconds (default 5)\n"
                 "  --max-per-address N     open connections per client address, more get 503\n"
                 "                          (default 0: no cap; behind a balancer all share one address)\n"
                 "  --metrics ADDR:PORT     answer GET /metrics (Prometheus text format) on a listener of\n"
                 "                          its own; a bare PORT binds 127.0.0.1 (default: no listener)\n"
                 "Site settings come from <installation>/files/setup.json.\n");
}

// Accepts the text only if strtol consumed all of it: "80" passes, "80x" stops at the x and fails,
// and an empty string leaves end at text. A number too large for long comes back clamped and then
// fails the range check. out is written only on success.
bool ParseInt(const char* text, int min, int max, int& out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < min || value > max) return false;
    out = static_cast<int>(value);
    return true;
}

// Connections waiting for their heads cost a descriptor each and no thread:
// allow as many as the system lets this process have.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        // The result is not checked: if the call fails, the process goes on with its old limit.
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string bind = "127.0.0.1";
    int port = 8080, threads = 64, queue = 256;
    int headerTimeout = 10, keepAliveTimeout = 5, maxPerAddress = 0;
    std::string metrics;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the option's value and moves i onto it, so the loop goes on after it: for "--port
        // 9000" i goes from 1 to 2, and the next pass starts at 3.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        bool ok = true;
        if (arg == "--bind") bind = value();
        else if (arg == "--port") ok = ParseInt(value(), 0, 65535, port);
        else if (arg == "--threads") ok = ParseInt(value(), 1, 4096, threads);
        else if (arg == "--queue") ok = ParseInt(value(), 0, 1000000, queue);
        else if (arg == "--header-timeout") ok = ParseInt(value(), 1, 3600, headerTimeout);
        else if (arg == "--keep-alive-timeout") ok = ParseInt(value(), 1, 3600, keepAliveTimeout);
        else if (arg == "--max-per-address") ok = ParseInt(value(), 0, 1000000, maxPerAddress);
        else if (arg == "--metrics") ok = !(metrics = value()).empty();
        else if (arg == "--help" || arg == "-h") { Usage(); return 0; }
        else ok = false;
        // arg still holds the option, not its value, so "--port 70000" is reported as a bad
        // --port. Exit code 2 marks wrong usage; a failed load or start returns 1.
        if (!ok) {
            std::fprintf(stderr, "corvexa-reports: bad argument %s\n", arg.c_str());
            Usage();
            return 2;
        }
    }

    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // New threads inherit the mask of their creator, so this has to run before the library starts
    // any. A thread with the signals unblocked could receive SIGTERM and end the process without
    // stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with EPIPE instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    char self[PATH_MAX] = {};
    // readlink adds no terminating zero, hence the explicit length below. If it fails, the library
    // is looked up in the current directory.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::filesystem::path folder = length > 0 ? std::filesystem::path(std::string(self, length)).parent_path() : ".";
    std::string library = (folder / "libcorvexa_reports.so").string();
    // RTLD_NOW resolves the library's functions here, so an unresolved one shows up as a load
    // error and not in the middle of a request.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "corvexa-reports: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    // dlsym checks the name alone; the signature comes from the header, so library and host must
    // be built from the same one.
    auto start = reinterpret_cast<decltype(&GetExtensionVersion)>(dlsym(handle, "GetExtensionVersion"));
    auto stop = reinterpret_cast<decltype(&TerminateExtension)>(dlsym(handle, "TerminateExtension"));
    if (!start || !stop) {
        std::fprintf(stderr, "corvexa-reports: %s lacks the service exports\n", library.c_str());
        return 1;
    }

    RaiseDescriptorLimit();
    // The fields are filled by position and several neighbours are ints, so a swapped pair would
    // still compile. The two text pointers belong to bind and metrics, which live until main
    // returns, after stop().
    CorvexaHostOptions options{bind.c_str(),  port,          threads,         queue, headerTimeout,
                               keepAliveTimeout, maxPerAddress, metrics.c_str()};
    char error[512] = {};
    int bound = start(&options, error, sizeof error);
    if (bound < 0) {
        std::fprintf(stderr, "corvexa-reports: cannot start: %s\n", error);
        return 1;
    }
    std::printf("corvexa-reports listening on http://%s:%d/\n", bind.c_str(), bound);
    auto metricsPort = reinterpret_cast<decltype(&GetMetricsPort)>(dlsym(handle, "GetMetricsPort"));
    if (!metrics.empty() && metricsPort)
        std::printf("corvexa-reports metrics on port %d (GET /metrics)\n", metricsPort());
    // Output to a pipe or file is buffered, and without the flush these lines could stay unseen
    // while the process waits below.
    std::fflush(stdout);

    int received = 0;
    // sigwait takes the blocked signal as a plain return value, so stop() runs in normal code and
    // not under the limits of a signal handler.
    sigwait(&stopSignals, &received);
    stop();
    std::printf("corvexa-reports stopped\n");
    return 0;
}
