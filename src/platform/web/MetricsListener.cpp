#include "platform/web/MetricsListener.h"

#include <charconv>
#include <stdexcept>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>

#include "platform/web/Metrics.h"

namespace web {

namespace {

int ParsePort(std::string_view text, std::string_view whole) {
    int port = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        throw std::invalid_argument("Not a port in the listen address \"" + std::string(whole) + "\"");
    return port;
}

constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

class ExpositionHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit ExpositionHandler(const std::function<std::string()>& exposition) : exposition_(exposition) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        using Poco::Net::HTTPResponse;
        response.setKeepAlive(false);
        std::string path = request.getURI().substr(0, request.getURI().find('?'));
        if (path != "/metrics") {
            Answer(response, HTTPResponse::HTTP_NOT_FOUND, "text/plain; charset=utf-8", "Not Found\n", true);
            return;
        }
        const bool head = request.getMethod() == "HEAD";
        if (request.getMethod() != "GET" && !head) {
            response.set("Allow", "GET, HEAD");
            Answer(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED, "text/plain; charset=utf-8",
                   "Method Not Allowed\n", true);
            return;
        }
        Answer(response, HTTPResponse::HTTP_OK, kContentType, exposition_(), !head);
    }

private:
    static void Answer(Poco::Net::HTTPServerResponse& response, Poco::Net::HTTPResponse::HTTPStatus status,
                       const char* contentType, const std::string& body, bool withBody) {
        response.setStatusAndReason(status);
        response.setContentType(contentType);
        response.setContentLength64(static_cast<Poco::Int64>(body.size()));
        std::ostream& out = response.send();
        if (withBody) out << body;
    }

    const std::function<std::string()>& exposition_;
};

class HandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit HandlerFactory(std::function<std::string()> exposition) : exposition_(std::move(exposition)) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new ExpositionHandler(exposition_);
    }

private:
    std::function<std::string()> exposition_;
};

}  // namespace

ListenAddress ParseListenAddress(std::string_view text) {
    const std::string whole(text);
    if (text.find_first_not_of("0123456789") == std::string_view::npos) return {"127.0.0.1", ParsePort(text, whole)};
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        throw std::invalid_argument("The listen address \"" + whole + "\" is not ADDR:PORT or PORT");
    std::string_view host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            throw std::invalid_argument("The listen address \"" + whole + "\" has an unclosed bracket");
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        throw std::invalid_argument("An IPv6 listen address goes in brackets: \"[" + std::string(host) + "]:PORT\"");
    }
    return {std::string(host), ParsePort(text.substr(colon + 1), whole)};
}

class MetricsListener::Impl {
public:
    Impl(ListenAddress address, std::function<std::string()> exposition)
        : address_(std::move(address)), exposition_(std::move(exposition)), threads_("metrics", 1, 2) {
        if (!exposition_) exposition_ = [] { return Metrics::Instance().Exposition(); };
    }
    ~Impl() { Stop(); }

    void Start() {
        Poco::Net::ServerSocket socket;
        try {
            socket.bind(Poco::Net::SocketAddress(address_.host, static_cast<Poco::UInt16>(address_.port)),
                        true, false);  // no SO_REUSEPORT: a port in use is an error, not a shared port
            socket.listen(64);
        } catch (const Poco::Exception& error) {
            throw std::runtime_error("Cannot listen for metrics on " + address_.host + ":" +
                                     std::to_string(address_.port) + ": " + error.displayText());
        }
        port_ = socket.address().port();
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(2);
        params->setMaxQueued(16);
        params->setTimeout(Poco::Timespan(5, 0));
        params->setKeepAlive(false);
        server_ = std::make_unique<Poco::Net::HTTPServer>(new HandlerFactory(exposition_), threads_, socket, params);
        server_->start();
    }

    void Stop() {
        if (!server_) return;
        server_->stopAll(true);
        server_.reset();
        threads_.joinAll();
    }

    int Port() const { return port_; }

private:
    ListenAddress address_;
    std::function<std::string()> exposition_;
    Poco::ThreadPool threads_;
    std::unique_ptr<Poco::Net::HTTPServer> server_;
    int port_ = 0;
};

MetricsListener::MetricsListener(ListenAddress address, std::function<std::string()> exposition)
    : impl_(std::make_unique<Impl>(std::move(address), std::move(exposition))) {}
MetricsListener::~MetricsListener() = default;
void MetricsListener::Start() { impl_->Start(); }
void MetricsListener::Stop() { impl_->Stop(); }
int MetricsListener::Port() const { return impl_->Port(); }

}  // namespace web
