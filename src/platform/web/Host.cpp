#include "platform/web/Host.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/String.h>
#include <Poco/Timestamp.h>

#include "platform/web/Engine.h"
#include "platform/web/ErrorDocument.h"
#include "platform/web/Metrics.h"
#include "platform/web/RequestHead.h"

namespace web {

namespace {

using Clock = std::chrono::steady_clock;

// How long a refused or finished connection is read and dropped before it is
// closed: closing on unread bytes resets the connection, and the client may
// lose the answer it has not read yet.
constexpr auto kLingerTime = std::chrono::seconds(2);

// How long a worker that has just answered waits for the same client's next request.
constexpr int kQuickWaitMilliseconds = 2;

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

std::string FormatMilliseconds(Clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fms", std::chrono::duration<double, std::milli>(elapsed).count());
    return text;
}

// The client went away, stalled past its time, or sent a body we cannot frame:
// the connection ends without (another) answer.
class ConnectionLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A request body that cannot be accepted; answered with `status`, then closed.
class BodyRefused : public std::runtime_error {
public:
    BodyRefused(int status, const std::string& message) : std::runtime_error(message), status(status) {}
    int status;
};

// One client connection. The event loop owns it while it waits for a request
// head (or lingers before closing); a worker owns it while its request runs.
struct Connection {
    enum class State { WaitingHead, Idle, Lingering };

    explicit Connection(int descriptor, std::string clientAddress)
        : fd(descriptor), address(std::move(clientAddress)) {}
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd;
    std::string address;
    std::string buffer;  // received and not consumed yet (a pipelined request may wait here)
    State state = State::WaitingHead;
    Clock::time_point deadline;
    bool counted = false;  // holds a place in the per-address count
    bool sendingDone = false;  // the client has shut down its side
    RequestHead head;      // the request a worker is to run
    Clock::time_point headCompleted;
};

// Sends everything, waiting while the client's window is full but never
// longer than `stall` without progress.
void SendAll(int fd, const char* data, std::size_t size, std::chrono::milliseconds stall) {
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            int polled = ::poll(&ready, 1, static_cast<int>(stall.count()));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) throw ConnectionLost("the client does not take the answer");
            continue;
        }
        throw ConnectionLost("the connection broke while answering");
    }
}

// Sends a short answer from the event loop without waiting; false when it did not all fit.
bool SendNow(int fd, const std::string& bytes) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(bytes.size());
}

std::string StatusLine(int minorVersion, int status, const std::string& reason) {
    return "HTTP/1." + std::to_string(minorVersion) + " " + std::to_string(status) + " " + reason + "\r\n";
}

// A complete answer with an error document, written by the host itself.
std::string HostAnswer(int minorVersion, int status, const std::string& reason, const std::string& body,
                       bool keepAlive, bool retryAfter = false) {
    std::string answer = StatusLine(minorVersion, status, reason);
    if (retryAfter) answer += "Retry-After: 1\r\n";
    answer += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    answer += keepAlive ? "Connection: Keep-Alive\r\n\r\n" : "Connection: Close\r\n\r\n";
    return answer + body;
}

// Reads the body of a request: what the event loop already buffered, then the
// socket. The whole body must come within `allowed`, so a client trickling its
// body holds a worker no longer than that.
class BodyReader {
public:
    BodyReader(Connection& connection, std::chrono::milliseconds allowed)
        : connection_(connection), deadline_(Clock::now() + allowed) {}

    std::string ReadLength(std::uint64_t length) {
        std::string body;
        while (connection_.buffer.size() < length) Fill();
        body = connection_.buffer.substr(0, length);
        connection_.buffer.erase(0, length);
        return body;
    }

    // chunked = *chunk last-chunk trailer-section CRLF; extensions and trailers are dropped.
    std::string ReadChunked(std::size_t limit) {
        std::string body;
        for (;;) {
            std::string sizeLine = ReadLine();
            std::size_t extension = sizeLine.find(';');
            if (extension != std::string::npos) sizeLine.erase(extension);
            while (!sizeLine.empty() && (sizeLine.back() == ' ' || sizeLine.back() == '\t')) sizeLine.pop_back();
            if (sizeLine.empty() || sizeLine.size() > 16) throw BodyRefused(400, "Malformed chunk size");
            std::uint64_t size = 0;
            for (char c : sizeLine) {
                int digit = c >= '0' && c <= '9' ? c - '0'
                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : -1;
                if (digit < 0) throw BodyRefused(400, "Malformed chunk size");
                size = size * 16 + static_cast<std::uint64_t>(digit);
            }
            if (size == 0) break;
            if (size > limit - body.size()) throw BodyRefused(413, "Request entity too large");
            body += ReadLength(size);
            if (!ReadLine().empty()) throw BodyRefused(400, "Malformed chunk");
        }
        for (std::size_t trailers = 0; !ReadLine().empty();)
            if (++trailers > 100) throw BodyRefused(400, "Too many trailer fields");
        return body;
    }

private:
    std::string ReadLine() {
        std::size_t newline;
        while ((newline = connection_.buffer.find('\n')) == std::string::npos) {
            if (connection_.buffer.size() > 8192) throw BodyRefused(400, "Malformed chunk");
            Fill();
        }
        std::string line = connection_.buffer.substr(0, newline);
        connection_.buffer.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

    void Fill() {
        char chunk[65536];
        for (;;) {
            ssize_t received = ::recv(connection_.fd, chunk, sizeof chunk, 0);
            if (received > 0) {
                connection_.buffer.append(chunk, static_cast<std::size_t>(received));
                return;
            }
            if (received == 0) throw ConnectionLost("the client closed the connection during the body");
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) throw ConnectionLost("the connection broke during the body");
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) throw ConnectionLost("the client did not send the body in time");
            pollfd ready{connection_.fd, POLLIN, 0};
            int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) throw ConnectionLost("the client did not send the body in time");
        }
    }

    Connection& connection_;
    Clock::time_point deadline_;
};

}  // namespace

class Host::Impl {
public:
    Impl(HostOptions options, WebModuleFactory moduleFactory, std::shared_ptr<EngineLog> log)
        : options_(std::move(options)),
          log_(std::move(log)),
          pool_(std::move(moduleFactory),
                std::min<std::size_t>(WebModulePool::kMaxModules, std::max(1, options_.threads))) {}

    ~Impl() { Stop(); }

    void Start() {
        Poco::Net::SocketAddress address(options_.bindAddress, static_cast<Poco::UInt16>(options_.port));
        // SO_REUSEADDR only: with SO_REUSEPORT a second instance on the same port
        // would start and silently take a share of the connections.
        socket_.bind(address, true, false);
        socket_.listen(1024);
        socket_.setBlocking(false);
        port_ = socket_.address().port();
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (epoll_ < 0 || wake_ < 0) throw std::runtime_error("Cannot create the event loop");
        Watch(socket_.impl()->sockfd());
        Watch(wake_);
        running_ = true;
        workerCount_ = std::max(1, std::min(options_.threads, static_cast<int>(WebModulePool::kMaxModules)));
        for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
        loop_ = std::thread([this] { EventLoop(); });
    }

    void Stop() {
        if (!running_.exchange(false)) return;
        Wake();
        // The loop closes the listening socket and every connection waiting for
        // a head; requests already queued or running still answer.
        if (loop_.joinable()) loop_.join();
        ready_.notify_all();
        for (auto& worker : workers_)
            if (worker.joinable()) worker.join();
        workers_.clear();
        socket_.close();
        if (epoll_ >= 0) ::close(epoll_);
        if (wake_ >= 0) ::close(wake_);
        epoll_ = wake_ = -1;
    }

    int Port() const { return port_; }

private:
    // ---- the event loop: accepting, reading heads, lingering closes ----

    void Watch(int fd) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) throw std::runtime_error("Cannot watch a socket");
    }

    void Wake() {
        if (wake_ < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
    }

    void EventLoop() {
        const int listener = socket_.impl()->sockfd();
        bool accepting = true;
        Clock::time_point resumeAccepting;
        Clock::time_point nextSweep = Clock::now();
        std::vector<epoll_event> events(256);
        while (running_) {
            int count = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
            if (count < 0 && errno != EINTR) break;
            for (int i = 0; i < count; ++i) {
                const int fd = events[static_cast<std::size_t>(i)].data.fd;
                if (fd == listener) {
                    if (!AcceptAll(listener)) {
                        // Out of descriptors: stop listening for a moment instead of spinning.
                        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listener, nullptr);
                        accepting = false;
                        resumeAccepting = Clock::now() + std::chrono::milliseconds(100);
                    }
                } else if (fd == wake_) {
                    std::uint64_t ignored;
                    while (::read(wake_, &ignored, sizeof ignored) > 0) {
                    }
                    TakeReturned();
                } else {
                    OnReadable(fd);
                }
            }
            const auto now = Clock::now();
            if (!accepting && now >= resumeAccepting) {
                Watch(listener);
                accepting = true;
            }
            if (now >= nextSweep) {
                CloseExpired(now);
                nextSweep = now + std::chrono::milliseconds(100);
            }
        }
        // Stopping: no more connections, and none of those waiting for a head is served.
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listener, nullptr);
        std::lock_guard lock(mutex_);
        loopStopped_ = true;
        returned_.clear();
        connections_.clear();
    }

    // Accepts every pending connection; false when out of descriptors.
    bool AcceptAll(int listener) {
        for (;;) {
            sockaddr_storage peer{};
            socklen_t peerSize = sizeof peer;
            int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
            }
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::string address =
                Poco::Net::SocketAddress(reinterpret_cast<sockaddr*>(&peer), peerSize).host().toString();
            auto connection = std::make_unique<Connection>(fd, std::move(address));
            if (options_.maxConnectionsPerAddress > 0 &&
                perAddress_[connection->address] >= options_.maxConnectionsPerAddress) {
                SendNow(fd, BusyAnswer(1, false));
                Metrics::Instance().Unrouted().Record(503, 0);
                BeginLinger(*connection);
            } else {
                ++perAddress_[connection->address];
                connection->counted = true;
                connection->state = Connection::State::WaitingHead;
                connection->deadline = Clock::now() + std::chrono::seconds(options_.headerTimeoutSeconds);
            }
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.fd = fd;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
            connections_[fd] = std::move(connection);
        }
    }

    void OnReadable(int fd) {
        auto found = connections_.find(fd);
        if (found == connections_.end()) return;
        Connection& connection = *found->second;
        char chunk[16384];
        bool newLine = false;
        // A bounded number of reads per wake-up keeps one fast sender from
        // starving the others; the rest is read on the next turn.
        for (int reads = 0; reads < 64; ++reads) {
            ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
            if (received > 0) {
                if (connection.state == Connection::State::Lingering) continue;  // dropped
                if (connection.state == Connection::State::Idle) {
                    connection.state = Connection::State::WaitingHead;
                    connection.deadline = Clock::now() + std::chrono::seconds(options_.headerTimeoutSeconds);
                }
                newLine = newLine || std::memchr(chunk, '\n', static_cast<std::size_t>(received)) != nullptr;
                connection.buffer.append(chunk, static_cast<std::size_t>(received));
                // Never hold more than one head's worth; the rest waits in the socket.
                if (connection.buffer.size() > headLimits_.maxHead) break;
                continue;
            }
            if (received < 0 && errno == EINTR) continue;
            if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (received < 0 || connection.state != Connection::State::WaitingHead) {
                Close(fd);  // broken, or closed by the client with nothing pending
                return;
            }
            // The client has finished sending; a complete request it sent first
            // is still answered (on a connection that ends after it).
            connection.sendingDone = true;
            Dispatch(connection);
            if (connections_.count(fd)) Close(fd);
            return;
        }
        if (connection.state != Connection::State::Lingering &&
            (newLine || connection.buffer.size() > headLimits_.maxHead))
            Dispatch(connection);
    }

    // Hands a complete head to the workers, answers one that is refused, or waits for more.
    void Dispatch(Connection& connection) {
        while (connection.state != Connection::State::Lingering) {
            connection.buffer.erase(0, LeadingBlankLines(connection.buffer));
            if (connection.buffer.empty()) return;
            if (connection.state == Connection::State::Idle) {
                connection.state = Connection::State::WaitingHead;
                connection.deadline = Clock::now() + std::chrono::seconds(options_.headerTimeoutSeconds);
            }
            RequestHead head;
            try {
                const std::size_t end = FindRequestHeadEnd(connection.buffer, headLimits_);
                if (end == std::string::npos) return;
                head = ParseRequestHead(std::string_view(connection.buffer).substr(0, end), headLimits_);
                connection.buffer.erase(0, end);
            } catch (const BadRequestHead& refused) {
                RefuseHead(connection, refused);
                return;
            }
            if (!TryQueue(connection, std::move(head))) continue;
            return;
        }
    }

    void RefuseHead(Connection& connection, const BadRequestHead& refused) {
        log_->Info("Refused a request head from " + connection.address + ": " + refused.what() + " (" +
                   std::to_string(refused.Status()) + ")");
        const auto status = static_cast<Poco::Net::HTTPResponse::HTTPStatus>(refused.Status());
        SendNow(connection.fd, HostAnswer(1, refused.Status(), Poco::Net::HTTPResponse::getReasonForStatus(status),
                                          ErrorDocument(refused.what(), refused.ClassName()), false));
        Metrics::Instance().Unrouted().Record(refused.Status(), 0);
        BeginLinger(connection);
    }

    // Queues the request for a worker; answers 503 when the queue is full.
    // False when the connection stays with the loop (another head may follow).
    bool TryQueue(Connection& connection, RequestHead head) {
        std::unique_lock lock(mutex_);
        // Room for one request per worker plus the queue.
        if (busyWorkers_ + queue_.size() >=
            static_cast<std::size_t>(workerCount_) + static_cast<std::size_t>(std::max(0, options_.queue))) {
            lock.unlock();
            // Without a body the connection can serve the next request; a body
            // would have to be read first, so that connection ends.
            const bool keepAlive = head.keepAlive && !head.HasBody();
            SendNow(connection.fd, BusyAnswer(head.minorVersion, keepAlive));
            Metrics::Instance().Unrouted().Record(503, 0);
            log_->Info(head.method + " " + PathOf(head.target) + " 503 busy");
            if (!keepAlive) {
                BeginLinger(connection);
                return true;
            }
            BeginIdle(connection);
            return false;
        }
        connection.head = std::move(head);
        if (connection.sendingDone) connection.head.keepAlive = false;
        connection.headCompleted = Clock::now();
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection.fd, nullptr);
        auto owned = connections_.extract(connection.fd);
        queue_.push_back(std::move(owned.mapped()));
        PublishLoad();
        lock.unlock();
        ready_.notify_one();
        return true;
    }

    static std::string BusyAnswer(int minorVersion, bool keepAlive) {
        return HostAnswer(minorVersion, 503, "Service Unavailable",
                          ErrorDocument("Service Unavailable", "EMVCException"), keepAlive, true);
    }

    static std::string PathOf(const std::string& target) {
        std::string path, query;
        SplitTarget(target, path, query);
        return path;
    }

    void BeginIdle(Connection& connection) {
        connection.state = Connection::State::Idle;
        connection.deadline = Clock::now() + std::chrono::seconds(options_.keepAliveSeconds);
    }

    void BeginLinger(Connection& connection) {
        ::shutdown(connection.fd, SHUT_WR);
        connection.state = Connection::State::Lingering;
        connection.deadline = Clock::now() + kLingerTime;
        connection.buffer.clear();
    }

    void Close(int fd) {
        auto found = connections_.find(fd);
        if (found == connections_.end()) return;
        if (found->second->counted) {
            auto count = perAddress_.find(found->second->address);
            if (count != perAddress_.end() && --count->second <= 0) perAddress_.erase(count);
        }
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        connections_.erase(found);
    }

    // Heads not complete in time, idle kept-alive connections, lingering ones.
    void CloseExpired(Clock::time_point now) {
        std::vector<int> expired;
        for (const auto& [fd, connection] : connections_)
            if (connection->deadline <= now) expired.push_back(fd);
        for (int fd : expired) Close(fd);
    }

    // Connections the workers are done with: kept alive, or to be closed.
    void TakeReturned() {
        std::vector<std::unique_ptr<Connection>> returned;
        {
            std::lock_guard lock(mutex_);
            returned.swap(returned_);
        }
        for (auto& connection : returned) {
            const int fd = connection->fd;
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.fd = fd;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
            Connection& kept = *connection;
            connections_[fd] = std::move(connection);
            // A pipelined request may already be waiting in the buffer.
            if (kept.state == Connection::State::Idle && !kept.buffer.empty()) Dispatch(kept);
        }
    }

    // ---- the workers ----

    void WorkerLoop() {
        for (;;) {
            std::unique_ptr<Connection> connection;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !queue_.empty() || !running_; });
                if (queue_.empty()) return;  // stopping, nothing left to answer
                connection = std::move(queue_.front());
                queue_.pop_front();
                ++busyWorkers_;
                PublishLoad();
            }
            bool keepAlive = false;
            try {
                do {
                    keepAlive = Serve(*connection);
                } while (keepAlive && NextRequestArrived(*connection));
            } catch (const ConnectionLost&) {
                // The client is gone or stalled; nothing more to say on this connection.
            } catch (const std::exception& error) {
                log_->Error(std::string("The host could not answer a request: ") + error.what());
            }
            bool idle = false;
            {
                std::lock_guard lock(mutex_);
                --busyWorkers_;
                idle = busyWorkers_ == 0 && queue_.empty();
                PublishLoad();
                ReturnToLoop(std::move(connection), keepAlive);
            }
            if (idle) GiveBackFreedMemory();
        }
    }

    // The allocator keeps what large requests freed in the arenas of the
    // threads that ran them; when no request is left running, free pages
    // held beyond a margin go back to the system, so that an idle service
    // does not keep the peak of its busiest moment.
    static void GiveBackFreedMemory() {
#if defined(__GLIBC__)
        constexpr std::size_t kKeptFreeBytes = 32u << 20;
        if (mallinfo2().fordblks > kKeptFreeBytes) malloc_trim(0);
#endif
    }

    // A client that sends its next request as soon as it has the answer is
    // served by the same worker, sparing two hand-overs between threads. The
    // worker waits for it only a moment, and only while no other request
    // waits for a worker; anything else (a head not complete yet, one to be
    // refused, silence) goes back to the event loop.
    bool NextRequestArrived(Connection& connection) {
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty() || !running_) return false;
        }
        connection.buffer.erase(0, LeadingBlankLines(connection.buffer));
        if (connection.buffer.find('\n') == std::string::npos) {
            pollfd ready{connection.fd, POLLIN, 0};
            if (::poll(&ready, 1, kQuickWaitMilliseconds) <= 0) return false;
            char chunk[16384];
            ssize_t received = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (received <= 0) return false;  // an end of stream stays readable for the loop
            connection.buffer.append(chunk, static_cast<std::size_t>(received));
            connection.buffer.erase(0, LeadingBlankLines(connection.buffer));
        }
        try {
            const std::size_t end = FindRequestHeadEnd(connection.buffer, headLimits_);
            if (end == std::string::npos) return false;
            connection.head = ParseRequestHead(std::string_view(connection.buffer).substr(0, end), headLimits_);
            connection.buffer.erase(0, end);
        } catch (const BadRequestHead&) {
            return false;  // the loop finds the same fault and answers it
        }
        connection.headCompleted = Clock::now();
        return true;
    }

    // Called with the mutex held.
    void PublishLoad() { Metrics::Instance().SetWorkers(busyWorkers_, queue_.size()); }

    // Called with the mutex held.
    void ReturnToLoop(std::unique_ptr<Connection> connection, bool keepAlive) {
        if (loopStopped_ || !running_) {
            ::shutdown(connection->fd, SHUT_RDWR);
            return;  // closed by the destructor; the loop no longer counts it
        }
        if (keepAlive) {
            BeginIdle(*connection);
        } else {
            BeginLinger(*connection);
        }
        returned_.push_back(std::move(connection));
        Wake();
    }

    // Runs one request; answers whether the connection may serve another.
    bool Serve(Connection& connection) {
        const auto started = connection.headCompleted;
        const RequestHead& head = connection.head;
        const std::chrono::milliseconds stall(std::chrono::seconds(std::max(1, options_.receiveTimeoutSeconds)));
        Request request;
        Response response;
        request.method = head.method;
        std::string path;
        SplitTarget(head.target, path, request.rawQuery);
        request.path = path;
        request.remoteAddress = connection.address;
        Poco::Net::NameValueCollection cookies;
        for (const auto& [name, value] : head.fields) {
            request.headers.Add(name, value);
            if (Poco::icompare(name, "Cookie") == 0)
                Poco::Net::MessageHeader::splitParameters(value.begin(), value.end(), cookies);
        }
        for (const auto& [name, value] : cookies) request.cookies.emplace(name, value);

        bool keepAlive = head.keepAlive && running_;
        std::optional<WebModulePool::Lease> module;
        try {
            module.emplace(pool_.Acquire());
        } catch (const std::exception& error) {
            // No web module could be built (its settings failed): nothing can route.
            response.status = 500;
            response.contentType = "application/json";
            response.SetBody(ErrorDocument(error));
            keepAlive = false;  // the body, if any, was not read
        }
        if (module) {
            Engine& engine = (*module)->GetEngine();
            const std::size_t limit = engine.MaxRequestSize();
            bool bodyRead = false;
            try {
                if (head.contentLength && *head.contentLength > limit) throw BodyRefused(413, "Request entity too large");
                if (head.HasBody() && head.expectContinue) {
                    const std::string proceed = StatusLine(1, 100, "Continue") + "\r\n";
                    SendAll(connection.fd, proceed.data(), proceed.size(), stall);
                }
                BodyReader reader(connection, stall);
                if (head.chunked) request.body = reader.ReadChunked(limit);
                else if (head.contentLength) request.body = reader.ReadLength(*head.contentLength);
                bodyRead = true;
            } catch (const BodyRefused& refused) {
                response.status = refused.status;
                if (refused.status == 413) response.reason = "Request Entity Too Large";
                response.contentType = "application/json";
                response.SetBody(ErrorDocument(refused.what(), "EMVCException"));
                keepAlive = false;  // the unread body must not be taken for the next request
            }
            if (bodyRead) {
                WebContext context(request, response, log_.get());
                engine.Handle(context);
            }
        }
        Send(connection, head, response, keepAlive, stall);
        RouteMetrics& route = request.route ? *request.route : Metrics::Instance().Unrouted();
        route.Record(response.status, std::chrono::duration<double>(Clock::now() - started).count());
        if (head.method != "HEAD") Metrics::Instance().AddResponseBytes(response.BodySize());
        log_->Info(request.method + " " + path + " " + std::to_string(response.status) + " " +
                   FormatMilliseconds(Clock::now() - started));
        return keepAlive;
    }

    static void Send(Connection& connection, const RequestHead& head, Response& response, bool keepAlive,
                     std::chrono::milliseconds stall) {
        Poco::Net::HTTPResponse out;
        out.setVersion(head.minorVersion == 0 ? Poco::Net::HTTPMessage::HTTP_1_0 : Poco::Net::HTTPMessage::HTTP_1_1);
        auto status = static_cast<Poco::Net::HTTPResponse::HTTPStatus>(response.status);
        if (response.reason.empty()) out.setStatusAndReason(status);
        else out.setStatusAndReason(status, response.reason);
        out.setDate(Poco::Timestamp());
        for (const auto& [name, value] : response.headers.Items()) out.add(name, value);
        for (const auto& cookie : response.setCookies) out.add("Set-Cookie", cookie);
        if (!response.contentType.empty()) out.setContentType(response.contentType);
        out.setContentLength64(static_cast<Poco::Int64>(response.BodySize()));
        out.setKeepAlive(keepAlive);
        std::ostringstream headText;
        out.write(headText);
        std::string headBytes = headText.str();
        const bool withBody = head.method != "HEAD";
        if (withBody && !response.HasBodyStream()) {
            headBytes += response.Body();  // one write, one packet for small answers
            SendAll(connection.fd, headBytes.data(), headBytes.size(), stall);
            return;
        }
        SendAll(connection.fd, headBytes.data(), headBytes.size(), stall);
        if (!withBody) return;
        {
            std::istream& body = *response.BodyStream();
            std::vector<char> chunk(65536);
            std::streamsize left = response.BodyStreamLength();
            while (left > 0 && body) {
                body.read(chunk.data(), std::min<std::streamsize>(left, static_cast<std::streamsize>(chunk.size())));
                const std::streamsize got = body.gcount();
                if (got <= 0) break;
                SendAll(connection.fd, chunk.data(), static_cast<std::size_t>(got), stall);
                left -= got;
            }
            // A stream shorter than announced would leave the client waiting for bytes.
            if (left > 0) throw ConnectionLost("the answer's stream ended early");
        }
    }

    HostOptions options_;
    std::shared_ptr<EngineLog> log_;
    WebModulePool pool_;
    RequestHeadLimits headLimits_;
    Poco::Net::ServerSocket socket_;
    int port_ = 0;
    int epoll_ = -1;
    int wake_ = -1;
    std::atomic<bool> running_{false};
    std::thread loop_;
    std::vector<std::thread> workers_;
    int workerCount_ = 1;

    // Only the loop thread touches these.
    std::unordered_map<int, std::unique_ptr<Connection>> connections_;
    std::unordered_map<std::string, int> perAddress_;

    // Shared between the loop and the workers.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::unique_ptr<Connection>> queue_;      // complete heads waiting for a worker
    std::vector<std::unique_ptr<Connection>> returned_;  // back from the workers
    std::size_t busyWorkers_ = 0;
    bool loopStopped_ = false;
};

Host::Host(HostOptions options, WebModuleFactory moduleFactory, std::shared_ptr<EngineLog> log)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(moduleFactory), std::move(log))) {}
Host::~Host() = default;
void Host::Start() { impl_->Start(); }
void Host::Stop() { impl_->Stop(); }
int Host::Port() const { return impl_->Port(); }

}  // namespace web
