#pragma once
// Test support: a throw-away installation folder (suite root with
// files/setup.json and the service folder) running the real host program,
// and a minimal HTTP client that can also send malformed requests.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Folder of the built service (library, host, tools).
std::filesystem::path StageModuleDir();

// Starts a program with its standard output on a pipe and answers its pid and
// the first line it prints (empty when nothing came within 20 s).
std::pair<pid_t, std::string> SpawnReadingFirstLine(const std::vector<std::string>& args);

class Installation {
public:
    // Copies the host and the service library into <root>/reports and writes
    // <root>/files/setup.json.
    explicit Installation(const std::string& setupJson);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path ModuleDir() const { return root_ / "reports"; }
    void WriteSetup(const std::string& setupJson) const;

private:
    std::filesystem::path root_;
};

class ServiceProcess {
public:
    // Starts the host with `--port 0` and the given extra arguments; waits
    // until it prints its address.
    explicit ServiceProcess(const Installation& installation, std::vector<std::string> extraArgs = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // Sends SIGTERM and answers the exit status (-1 when it had to be killed).
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(10));

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct HttpAnswer {
    int status = 0;          // 0 when the connection closed without an answer
    std::string reason;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string Header(const std::string& lowerName) const;
    bool HasHeader(const std::string& lowerName) const { return headers.count(lowerName) > 0; }
};

// A TCP connection to 127.0.0.1:`port` (the caller closes it); -1 when
// nobody listens there.
int ConnectLoopback(int port);

// One request over a fresh connection ("Connection: close").
HttpAnswer Get(int port, const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers = {},
               const std::string& method = "GET", const std::string& body = {});
// Sends raw bytes and reads the whole answer until the peer closes or the time runs out.
HttpAnswer SendRaw(int port, const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testing_support
