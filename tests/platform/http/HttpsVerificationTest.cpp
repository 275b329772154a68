// HTTPS peers must present a certificate the system trusts: a self-signed
// one is refused with a clear error, before any request is sent.
#include <cstdlib>
#include <filesystem>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Process.h>

#include "AuthTestSupport.h"
#include "platform/http/RestClient.h"

namespace authtest {
namespace {

namespace fs = std::filesystem;

// Counts each request that reaches it and answers 204 without a body. It holds only a reference,
// so the total outlives the handler, which the server deletes once the request is done.
class CountingHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit CountingHandler(int& count) : count_(count) {}
    void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override {
        ++count_;
        response.setStatus(Poco::Net::HTTPResponse::HTTP_NO_CONTENT);
        response.send();
    }

private:
    int& count_;
};

class CountingFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit CountingFactory(int& count) : count_(count) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new CountingHandler(count_);
    }

private:
    int& count_;
};

TEST(HttpsVerificationTest, SelfSignedPeerIsRefused) {
    // The process id keeps two test runs on one machine from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("corvexa-tls-" + std::to_string(Poco::Process::id()));
    fs::create_directories(folder);
    const std::string key = (folder / "key.pem").string(), certificate = (folder / "cert.pem").string();
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                key + " -out " + certificate + " >/dev/null 2>&1";
    // Without a working openssl command the test is skipped, not failed. The folder goes first
    // because GTEST_SKIP returns from the test.
    if (std::system(command.c_str()) != 0) {
        fs::remove_all(folder);
        GTEST_SKIP() << "openssl could not make a test certificate";
    }
    // VERIFY_NONE asks nothing of the client, so the certificate check under test is the client's
    // own.
    Poco::Net::Context::Ptr serverContext(
        new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, key, certificate, "", Poco::Net::Context::VERIFY_NONE));
    // Port 0 lets the system pick a free port, which is read back for the URL.
    Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, serverContext);
    const int port = socket.address().port();
    // Declared before the server, so it is destroyed after it and the handlers' reference stays
    // valid.
    int handled = 0;
    Poco::Net::HTTPServer server(new CountingFactory(handled), socket, new Poco::Net::HTTPServerParams);
    server.start();

    http::RestRequest request("https://127.0.0.1:" + std::to_string(port) + "/api/auth/", "authorize");
    request.AddHeader("Authorization", "Bearer SECRET-token").Timeout(http::Milliseconds(2000));
    try {
        request.Execute();
        ADD_FAILURE() << "the self-signed certificate was accepted";
    } catch (const http::ERESTClientError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("https://127.0.0.1:" + std::to_string(port)), std::string::npos) << message;
        EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
    }
    // The server is stopped before the counter is read, so no handler should still be changing it.
    // Zero then means that the connection failed before an HTTP request, with its Authorization
    // header, was handled.
    server.stopAll(true);
    EXPECT_EQ(handled, 0);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace authtest
