#include "SuiteStandIn.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include "ServiceProcess.h"

namespace fs = std::filesystem;

namespace testing_support {

std::string SuiteStandIn::DefaultConfig() {
    return R"({
  "tokenKey": "test-user-token-signing-key",
  "privateKeysUser": "chaves",
  "privateKeysPassword": "test-private-keys-password",
  "anonymous": [{"system": "101", "publicKey": "7075626c69632d6b6579", "privateKey": "test-anonymous-private-key"}],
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
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(program.c_str(), program.c_str(), "serve", "--config", config.c_str(), "--port", "0", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    pollfd wait{out[0], POLLIN, 0};
    while (poll(&wait, 1, 20000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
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
    Stop();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void SuiteStandIn::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string SuiteStandIn::MintToken(const std::string& user, const std::string& extraArgs) const {
    const std::string command = (StageModuleDir() / "corvexa-suite-standin").string() + " mint-token --config '" +
                                (folder_ / "config.json").string() + "' --user '" + user + "' " + extraArgs;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run the stand-in");
    std::string token;
    std::array<char, 4096> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe.get())) token += buffer.data();
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    if (token.empty()) throw std::runtime_error("the stand-in minted no token");
    return token;
}

}  // namespace testing_support
