#pragma once
// Test support: the local stand-in of the suite's services, started on a free
// loopback port with a configuration of the test's own.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testing_support {

class SuiteStandIn {
public:
    // `configJson` is written next to a folder "layouts" the test may fill.
    explicit SuiteStandIn(const std::string& configJson = DefaultConfig());
    ~SuiteStandIn();
    SuiteStandIn(const SuiteStandIn&) = delete;
    SuiteStandIn& operator=(const SuiteStandIn&) = delete;

    int Port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    const std::filesystem::path& Folder() const { return folder_; }
    // A user token signed with the stand-in's key ("Bearer " not included).
    std::string MintToken(const std::string& user, const std::string& extraArgs = "") const;
    void Stop();

    static std::string DefaultConfig();

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testing_support
