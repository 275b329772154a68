#include "AuthTestSupport.h"

#include <chrono>
#include <fstream>
#include <optional>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include "SetupFileGuard.h"
#include "platform/base/JsonText.h"
#include "platform/http/JsonWebToken.h"
#include "platform/http/RestClient.h"
#include "settings/Utils.IOUtils.h"

namespace fs = std::filesystem;

namespace authtest {
namespace {

std::string Quote(const std::string& text) { return "\"" + corvexa::JsonEscape(text) + "\""; }

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The setup file found before the tests, put back at exit.
const testing_support::SetupFileGuard& SetupFile() {
    // Built inside the first WriteSetup call, before its write, so the guard still meets the file
    // as it was.
    static const testing_support::SetupFileGuard guard;
    return guard;
}

}  // namespace

struct StandIn::Pipe {
    Poco::Pipe out;
    // Empty until launch, because ProcessHandle has no default constructor.
    std::optional<Poco::ProcessHandle> process;
};

StandIn& StandIn::Instance() {
    static StandIn standIn;
    return standIn;
}

StandIn::StandIn() : pipe_(std::make_unique<Pipe>()) {
    // The process id keeps test programs that run side by side out of each other's folder.
    folder_ = fs::temp_directory_path() / ("corvexa-auth-tests-" + std::to_string(Poco::Process::id()));
    fs::create_directories(folder_ / "layouts");
    WriteText(folder_ / "layouts" / "7.fr3", "<?xml version=\"1.0\"?><TfrxReport Name=\"Relatório\"/>");
    WriteText(folder_ / "layouts" / "9.json", R"({"layout_tpr": "PD94bWwg*dmVyc2lvbj0iMS4wIj8+"})");
    WriteText(folder_ / "logo.png", std::string("\x89PNG\r\n\x1a\n-logo-bytes-", 21));
    WriteText(folder_ / "standin.json",
              std::string("{\"tokenKey\": ") + Quote(kTokenKey) + ", \"privateKeysUser\": " + Quote(kKeysUser) +
                  ", \"privateKeysPassword\": " + Quote(kKeysPassword) + ", \"anonymous\": [{\"system\": " +
                  Quote(kSystem) + ", \"publicKey\": " + Quote(kPublicKey) + ", \"privateKey\": " +
                  Quote(kPrivateKey) +
                  "}], \"layoutsFolder\": \"layouts\", \"logoFile\": \"logo.png\", \"fileSearches\": "
                  "{\"alvará\": [{\"cod_pas_arq\": \"1\", \"cod_arq\": \"101\"}]}}");
    // Port 0 leaves the choice to the program, which prints the port it took.
    Poco::Process::Args args{"serve", "--config", (folder_ / "standin.json").string(), "--port", "0"};
    pipe_->process.emplace(Poco::Process::launch(CORVEXA_STANDIN_PROGRAM, args, nullptr, &pipe_->out, nullptr));
    pid_ = pipe_->process->id();
    Poco::PipeInputStream output(pipe_->out);
    std::string line;
    // Blocks until the program prints a line or ends. If it ends without output, line stays empty,
    // atoi gives 0 and the check below throws.
    std::getline(output, line);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the suite stand-in did not start");
}

StandIn::~StandIn() {
    if (pid_ > 0) {
        try {
            // The program is ended and waited for before its folder is removed; errors are
            // swallowed because a destructor must not throw.
            Poco::Process::requestTermination(pid_);
            pipe_->process->wait();
        } catch (...) {
        }
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::string StandIn::RunCommand(std::vector<std::string> args) const {
    // Added after the caller's arguments, so a subcommand stays first.
    args.push_back("--config");
    args.push_back((folder_ / "standin.json").string());
    Poco::Pipe out;
    Poco::ProcessHandle process = Poco::Process::launch(CORVEXA_STANDIN_PROGRAM, args, nullptr, &out, nullptr);
    Poco::PipeInputStream output(out);
    std::string line;
    std::getline(output, line);
    const int status = process.wait();
    if (status != 0) throw std::runtime_error("the stand-in command failed with status " + std::to_string(status));
    return line;
}

std::string StandIn::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<Call> StandIn::Calls() const {
    const auto answer = http::RestRequest(BaseURL(), "standin/calls").Execute();
    std::vector<Call> calls;
    auto list = answer.JSONValue().extract<Poco::JSON::Array::Ptr>();
    for (std::size_t i = 0; i < list->size(); ++i) {
        auto call = list->getObject(static_cast<unsigned>(i));
        calls.push_back({call->getValue<std::string>("path"), call->getValue<bool>("authorization")});
    }
    return calls;
}

std::vector<std::string> StandIn::CalledPaths() const {
    std::vector<std::string> paths;
    for (const auto& call : Calls()) paths.push_back(call.path);
    return paths;
}

void StandIn::ResetCalls() const { http::RestRequest(BaseURL(), "standin/calls").AddParameter("reset", "1").Execute(); }

void WriteSetup(const std::string& urlBase, const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> keys{{"urlBase", urlBase},
                                            {"siglaSistemaAnonimo", kSystem},
                                            {"chavePublicaAnonimo", kPublicKey},
                                            {"usuarioChavesPrivadas", kKeysUser},
                                            {"senhaChavesPrivadas", kKeysPassword}};
    // No default key can be left out through overrides, and each value is written as JSON text, so
    // 30 appears as "30".
    for (const auto& [key, value] : overrides) keys[key] = value;
    std::string json = "{";
    for (const auto& [key, value] : keys) json += (json.size() > 1 ? ", " : "") + Quote(key) + ": " + Quote(value);
    SetupFile().Write(json + "}");
}

void WriteDefaultSetup() { WriteSetup(StandIn::Instance().BaseURL()); }

int ClosedPort() {
    // Port 0 makes the system pick a free port. Closing the socket frees it again without
    // reserving it, so the number should be used at once.
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const int port = socket.address().port();
    socket.close();
    return port;
}

struct SilentPeer::Socket {
    // Bound and listening from construction on; nothing here accepts a connection, so a client
    // connects and then waits for an answer.
    Poco::Net::ServerSocket socket{Poco::Net::SocketAddress("127.0.0.1", 0)};
};

SilentPeer::SilentPeer() : socket_(std::make_unique<Socket>()), port_(socket_->socket.address().port()) {}
// Defined here because unique_ptr needs the full Socket type to delete it, and the header only
// declares that type.
SilentPeer::~SilentPeer() = default;

long long Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Sign(const std::string& payloadJson, const std::string& key) { return http::jwt::SignHS512(payloadJson, key); }

std::string Base64Url(const std::string& bytes) { return http::jwt::Base64UrlEncode(bytes); }

// Unlike with Sign, the caller supplies the header too, so odd headers or part counts can be
// signed. For parts h and p the signature covers Base64Url(h) + "." + Base64Url(p), dot included.
std::string SignParts(const std::vector<std::string>& rawParts, const std::string& key) {
    std::string input;
    for (std::size_t i = 0; i < rawParts.size(); ++i) input += (i ? "." : "") + Base64Url(rawParts[i]);
    return input + "." + Base64Url(http::jwt::HmacSha512(key, input));
}

void AuthTest::SetUp() {
    // This also undoes any overrides made by the test before.
    WriteDefaultSetup();
    Suite().ResetCalls();
}

}  // namespace authtest
