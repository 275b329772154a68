#pragma once
// Shared pieces of the authentication tests: the suite stand-in running on a
// free port, the setup file pointing at it, token signing, and peers that
// refuse or never answer.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace authtest {

inline constexpr const char* kTokenKey = "user-token-key-for-tests";
inline constexpr const char* kPublicKey = "0123456789abcdef0123456789abcdef01234567";
inline constexpr const char* kPrivateKey = "anonymous-private-key-for-tests";
inline constexpr const char* kSystem = "101";
inline constexpr const char* kKeysUser = "chaves";
inline constexpr const char* kKeysPassword = "00112233445566778899aabbccddeeff";

struct Call {
    std::string path;
    bool authorization = false;
};

// The stand-in process of this test program (started once, stopped at exit).
class StandIn {
public:
    static StandIn& Instance();
    ~StandIn();

    int Port() const { return port_; }
    std::string BaseURL() const;  // "http://127.0.0.1:PORT/"
    const std::filesystem::path& Folder() const { return folder_; }

    // Runs the stand-in program once more with `args` (its configuration
    // added) and answers the first line it prints.
    std::string RunCommand(std::vector<std::string> args) const;

    std::vector<Call> Calls() const;
    std::vector<std::string> CalledPaths() const;
    void ResetCalls() const;

private:
    StandIn();
    std::filesystem::path folder_;
    int port_ = 0;
    int pid_ = 0;
    struct Pipe;
    std::unique_ptr<Pipe> pipe_;
};

// Rewrites the setup file: base address and the anonymous-access settings,
// with `overrides` replacing or adding keys.
void WriteSetup(const std::string& urlBase, const std::map<std::string, std::string>& overrides = {});
// The setup file pointing at the stand-in with the default settings.
void WriteDefaultSetup();

// A local port with nothing listening on it.
int ClosedPort();

// Accepts connections (through the kernel's backlog) and never answers.
class SilentPeer {
public:
    SilentPeer();
    ~SilentPeer();
    int Port() const { return port_; }

private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
    int port_ = 0;
};

long long Now();
// A standard HS512 token.
std::string Sign(const std::string& payloadJson, const std::string& key);
// Base64url parts joined by "." and followed by the HS512 signature of them:
// the stand-in accepts any such shape.
std::string SignParts(const std::vector<std::string>& rawParts, const std::string& key);
std::string Base64Url(const std::string& bytes);

// Every test starts with the default setup file and an empty call list.
class AuthTest : public ::testing::Test {
protected:
    void SetUp() override;
    static StandIn& Suite() { return StandIn::Instance(); }
};

}  // namespace authtest
