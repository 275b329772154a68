#include "SuiteStandIn.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <tuple>

#include "Command.h"
#include "ServiceProcess.h"

namespace fs = std::filesystem;

namespace testing_support {

std::string SuiteStandIn::DefaultConfig() {
    return R"({
  "tokenKey": "test-user-token-signing-key",
  "privateKeysUser": "chaves",
  "privateKeysPassword": "test-private-keys-password",
  "anonymous": [{"system": "101", "publicKey": "70d14a4f8e446880012e", "privateKey": "test-anonymous-private-key"}],
  "layoutsFolder": "layouts",
  "logoFile": "logo.png",
  "apiRequiresToken": true,
  "brokenLayoutIds": ["503"],
  "fileSearches": {}
})";
}

SuiteStandIn::SuiteStandIn(const std::string& configJson) {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("corvexa-standin-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    fs::create_directories(folder_ / "layouts");
    std::ofstream(folder_ / "config.json") << configJson;
    const std::string program = (StageModuleDir() / "corvexa-suite-standin").string();
    const std::string config = (folder_ / "config.json").string();
    std::string line;
    std::tie(pid_, line) = SpawnReadingFirstLine({program, "serve", "--config", config, "--port", "0"});
    // Collects the first run of digits and stops after it: "port 40123 ready" gives 40123. The
    // port must therefore be the first number in the line.
    std::string digits;
    for (char ch : line)
        if (ch >= '0' && ch <= '9') digits += ch; else if (!digits.empty()) break;
    if (digits.empty()) {
        Stop();
        throw std::runtime_error("the suite stand-in did not start: " + line);
    }
    port_ = std::stoi(digits);
}

SuiteStandIn::~SuiteStandIn() {
    // The child has ended before its folder is removed.
    Stop();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

// Waits without a time limit, unlike ServiceProcess::Stop. A repeated call finds pid_ at -1 and
// does nothing.
void SuiteStandIn::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string SuiteStandIn::MintToken(const std::string& user, const std::string& extraArgs) const {
    // The quotes keep a name with a blank in one argument; extraArgs stays outside them, so it may
    // hold several.
    const std::string command = (StageModuleDir() / "corvexa-suite-standin").string() + " mint-token --config '" +
                                (folder_ / "config.json").string() + "' --user '" + user + "' " + extraArgs;
    std::string token = RunCommand(command);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    if (token.empty()) throw std::runtime_error("the stand-in minted no token");
    return token;
}

}  // namespace testing_support
