#include "platform/web/Host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>

#include "platform/base/JsonText.h"
#include "platform/web/Engine.h"

namespace web {

namespace {

using Clock = std::chrono::steady_clock;

// Splits the request target into path and query without decoding either.
void SplitTarget(const std::string& target, std::string& path, std::string& query) {
    std::size_t question = target.find('?');
    path = target.substr(0, question);
    query = question == std::string::npos ? std::string() : target.substr(question + 1);
    std::size_t hash = query.find('#');
    if (hash != std::string::npos) query.erase(hash);
    // An absolute-form target ("http://host/path") keeps only its path.
    if (path.compare(0, 7, "http://") == 0 || path.compare(0, 8, "https://") == 0) {
        std::size_t slash = path.find('/', path.find("//") + 2);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
}

class RequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    RequestHandler(WebModulePool& pool, EngineLog& log) : pool_(pool), log_(log) {}

    void handleRequest(Poco::Net::HTTPServerRequest& in, Poco::Net::HTTPServerResponse& out) override {
        const auto started = Clock::now();
        Request request;
        Response response;
        request.method = in.getMethod();
        std::string path;
        SplitTarget(in.getURI(), path, request.rawQuery);
        request.path = path;
        request.remoteAddress = in.clientAddress().host().toString();
        for (const auto& [name, value] : in) request.headers.Add(name, value);
        Poco::Net::NameValueCollection cookies;
        in.getCookies(cookies);
        for (const auto& [name, value] : cookies) request.cookies.emplace(name, value);

        std::optional<WebModulePool::Lease> module;
        try {
            module.emplace(pool_.Acquire());
        } catch (const std::exception& error) {
            // No web module could be built (its settings failed): nothing can route.
            response.status = 500;
            response.contentType = "application/json";
            response.SetBody("{\"error\":\"" + corvexa::JsonEscapeAscii(error.what()) + "\",\"type\":\"" +
                             corvexa::JsonEscapeAscii(corvexa::ExceptionClassName(error)) + "\"}");
            out.setKeepAlive(false);
        }
        if (module) {
            Engine& engine = (*module)->GetEngine();
            if (ReadBody(in, request, engine.MaxRequestSize())) {
                WebContext context(request, response, &log_);
                engine.Handle(context);
            } else {
                response.status = 413;
                response.reason = "Request Entity Too Large";
                response.contentType = "application/json";
                response.SetBody(R"({"error":"Request entity too large","type":"EMVCException"})");
                out.setKeepAlive(false);  // the unread body must not be taken for the next request
            }
        }
        Send(response, out);
        if (response.status == 413) DiscardUnreadBody(in);

        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.1fms", ms);
        log_.Info(request.method + " " + path + " " + std::to_string(response.status) + " " + duration);
    }

private:
    // Reads the body unless it is larger than the limit; a declared length over
    // the limit is refused without reading a byte of it.
    static bool ReadBody(Poco::Net::HTTPServerRequest& in, Request& request, std::size_t limit) {
        const bool declared = in.hasContentLength();
        if (declared && in.getContentLength64() > static_cast<Poco::Int64>(limit)) return false;
        if (!declared && !in.getChunkedTransferEncoding()) return true;
        std::istream& stream = in.stream();
        char buffer[8192];
        while (stream) {
            stream.read(buffer, sizeof buffer);
            request.body.append(buffer, static_cast<std::size_t>(stream.gcount()));
            if (request.body.size() > limit) {
                request.body.clear();
                return false;
            }
        }
        return true;
    }

    // After refusing a body, read and drop what the client still sends for a
    // moment (the answer goes out when the handler returns): closing on unread
    // data resets the connection and the client may lose the answer. Nothing
    // is kept.
    static void DiscardUnreadBody(Poco::Net::HTTPServerRequest& in) {
        auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&in);
        if (!impl) return;
        try {
            Poco::Net::StreamSocket& socket = impl->socket();
            socket.setReceiveTimeout(Poco::Timespan(0, 300000));
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            char buffer[65536];
            std::size_t dropped = 0;
            while (Clock::now() < deadline && dropped < (64u << 20)) {
                int received = socket.receiveBytes(buffer, sizeof buffer);
                if (received <= 0) break;
                dropped += static_cast<std::size_t>(received);
            }
        } catch (const Poco::Exception&) {
            // Time-out or reset: the connection ends either way.
        }
    }

    static void Send(Response& response, Poco::Net::HTTPServerResponse& out) {
        auto status = static_cast<Poco::Net::HTTPResponse::HTTPStatus>(response.status);
        if (response.reason.empty()) out.setStatusAndReason(status);
        else out.setStatusAndReason(status, response.reason);
        for (const auto& [name, value] : response.headers.Items()) out.add(name, value);
        for (const auto& cookie : response.setCookies) out.add("Set-Cookie", cookie);
        if (!response.contentType.empty()) out.setContentType(response.contentType);
        if (response.HasBodyStream()) {
            out.setContentLength64(response.BodyStreamLength());
            std::ostream& body = out.send();
            Poco::StreamCopier::copyStream(*response.BodyStream(), body);
        } else {
            out.sendBuffer(response.Body().data(), response.Body().size());
        }
    }

    WebModulePool& pool_;
    EngineLog& log_;
};

class HandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    HandlerFactory(WebModulePool& pool, EngineLog& log) : pool_(pool), log_(log) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new RequestHandler(pool_, log_);
    }
    // Tells every open connection to end after its current request.
    void StopConnections() { serverStopped(this, false); }

private:
    WebModulePool& pool_;
    EngineLog& log_;
};

const char kBusyAnswer[] =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Retry-After: 1\r\n"
    "Content-Type: application/json\r\n"
    "Content-Length: 55\r\n"
    "Connection: close\r\n\r\n"
    R"({"error":"Service Unavailable","type":"EMVCException"})";

}  // namespace

class Host::Impl {
public:
    Impl(HostOptions options, WebModuleFactory moduleFactory, std::shared_ptr<EngineLog> log)
        : options_(std::move(options)),
          log_(std::move(log)),
          pool_(std::move(moduleFactory), std::min<std::size_t>(WebModulePool::kMaxModules, 
                std::max(1, options_.threads))),
          factory_(new HandlerFactory(pool_, *log_)),
          params_(new Poco::Net::HTTPServerParams) {
        params_->setKeepAlive(true);
        params_->setKeepAliveTimeout(Poco::Timespan(options_.keepAliveSeconds, 0));
        params_->setMaxKeepAliveRequests(0);  // unlimited
        params_->setTimeout(Poco::Timespan(options_.receiveTimeoutSeconds, 0));
        params_->setServerName("");
        params_->setSoftwareVersion("");
    }

    ~Impl() { Stop(); }

    void Start() {
        Poco::Net::SocketAddress address(options_.bindAddress, static_cast<Poco::UInt16>(options_.port));
        socket_.bind(address, true);
        socket_.listen(1024);
        port_ = socket_.address().port();
        running_ = true;
        workerCount_ = std::max(1, std::min(options_.threads, static_cast<int>(WebModulePool::kMaxModules)));
        for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    void Stop() {
        if (!running_.exchange(false)) return;
        if (acceptor_.joinable()) acceptor_.join();
        socket_.close();
        factory_->StopConnections();
        {
            std::lock_guard lock(mutex_);
            // Idle keep-alive connections end at once; requests in flight still answer.
            for (auto* active : active_) active->shutdownReceive();
            for (auto& waiting : queue_) waiting.close();
            queue_.clear();
        }
        ready_.notify_all();
        for (auto& worker : workers_)
            if (worker.joinable()) worker.join();
        workers_.clear();
    }

    int Port() const { return port_; }

private:
    void AcceptLoop() {
        while (running_) {
            try {
                if (!socket_.poll(Poco::Timespan(0, 200000), Poco::Net::Socket::SELECT_READ)) continue;
                Poco::Net::StreamSocket connection = socket_.acceptConnection();
                connection.setNoDelay(true);
                std::unique_lock lock(mutex_);
                // Room for one connection per worker plus the queue; counting busy
                // workers (not idle ones) keeps this right while workers start.
                if (busyWorkers_ + queue_.size() >= static_cast<std::size_t>(workerCount_) +
                                                        static_cast<std::size_t>(std::max(0, options_.queue))) {
                    lock.unlock();
                    RefuseBusy(connection);
                    continue;
                }
                queue_.push_back(std::move(connection));
                lock.unlock();
                ready_.notify_one();
            } catch (const Poco::Exception&) {
                // A failed accept (peer gone, descriptors exhausted) must not end the host.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    void RefuseBusy(Poco::Net::StreamSocket& connection) {
        try {
            connection.setSendTimeout(Poco::Timespan(1, 0));
            connection.sendBytes(kBusyAnswer, sizeof kBusyAnswer - 1);
            connection.shutdownSend();
        } catch (const Poco::Exception&) {
        }
        connection.close();
    }

    void WorkerLoop() {
        for (;;) {
            Poco::Net::StreamSocket connection;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !queue_.empty() || !running_; });
                if (queue_.empty()) return;  // stopping
                connection = std::move(queue_.front());
                queue_.pop_front();
                active_.insert(&connection);
                ++busyWorkers_;
            }
            try {
                Poco::Net::HTTPServerConnection http(connection, params_, factory_);
                http.run();  // serves the connection's requests until it closes
            } catch (...) {
                // A broken connection ends here; the worker goes on with the next one.
            }
            std::lock_guard lock(mutex_);
            active_.erase(&connection);
            --busyWorkers_;
        }
    }

    HostOptions options_;
    std::shared_ptr<EngineLog> log_;
    WebModulePool pool_;
    Poco::SharedPtr<HandlerFactory> factory_;
    Poco::Net::HTTPServerParams::Ptr params_;
    Poco::Net::ServerSocket socket_;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Poco::Net::StreamSocket> queue_;
    std::set<Poco::Net::StreamSocket*> active_;
    std::size_t busyWorkers_ = 0;
    int workerCount_ = 1;
};

Host::Host(HostOptions options, WebModuleFactory moduleFactory, std::shared_ptr<EngineLog> log)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(moduleFactory), std::move(log))) {}
Host::~Host() = default;
void Host::Start() { impl_->Start(); }
void Host::Stop() { impl_->Stop(); }
int Host::Port() const { return impl_->Port(); }

}  // namespace web
