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

#include "platform/base/Cancellation.h"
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

// A client may shut down its sending side as soon as its request is out and
// still wait for the answer. A close that comes this long after the request
// means the client gave up: its request is stopped.
constexpr auto kHalfCloseGrace = std::chrono::milliseconds(500);

// The status written in the log for a request whose client went away before
// its answer (no answer is sent).
constexpr int kClientClosedRequest = 499;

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
// head and body (or lingers before closing); a worker owns it while its
// request runs, and the loop then only watches for the client going away.
struct Connection {
    enum class State { WaitingHead, ReadingBody, Idle, Lingering };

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
    std::string body;      // its body, read whole by the loop
    Clock::time_point headCompleted;
    // Raised by the loop when the client goes away while the request waits or runs.
    std::shared_ptr<corvexa::Cancellation> cancellation;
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

// Decodes the chunked body at the start of `bytes` into `body`: answers the
// bytes it took, or npos when it has not all arrived yet (called again with
// more). chunked = *chunk last-chunk trailer-section CRLF; extensions and
// trailers are dropped.
std::size_t DecodeChunked(std::string_view bytes, std::size_t limit, std::string& body) {
    constexpr std::size_t kLongestLine = 8192;
    body.clear();
    std::size_t at = 0;
    auto nextLine = [&](std::string_view& line) {
        const std::size_t newline = bytes.find('\n', at);
        if (newline == std::string_view::npos) {
            if (bytes.size() - at > kLongestLine) throw BodyRefused(400, "Malformed chunk");
            return false;
        }
        if (newline - at > kLongestLine) throw BodyRefused(400, "Malformed chunk");
        line = bytes.substr(at, newline - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = newline + 1;
        return true;
    };
    std::string_view line;
    for (;;) {
        if (!nextLine(line)) return std::string_view::npos;
        std::string_view sizeText = line.substr(0, line.find(';'));
        while (!sizeText.empty() && (sizeText.back() == ' ' || sizeText.back() == '\t')) sizeText.remove_suffix(1);
        if (sizeText.empty() || sizeText.size() > 16) throw BodyRefused(400, "Malformed chunk size");
        std::uint64_t size = 0;
        for (char c : sizeText) {
            int digit = c >= '0' && c <= '9' ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) throw BodyRefused(400, "Malformed chunk size");
            size = size * 16 + static_cast<std::uint64_t>(digit);
        }
        if (size == 0) break;
        if (size > limit - body.size()) throw BodyRefused(413, "Request entity too large");
        if (bytes.size() - at < size) return std::string_view::npos;
        body.append(bytes.substr(at, static_cast<std::size_t>(size)));
        at += static_cast<std::size_t>(size);
        if (!nextLine(line)) return std::string_view::npos;
        if (!line.empty()) throw BodyRefused(400, "Malformed chunk");
    }
    for (std::size_t trailers = 0;;) {
        if (!nextLine(line)) return std::string_view::npos;
        if (line.empty()) return at;
        if (++trailers > 100) throw BodyRefused(400, "Too many trailer fields");
    }
}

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
                } else if (connections_.count(fd)) {
                    OnReadable(fd);
                } else {
                    OnWatchedClosing(fd);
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
                // Never hold more than one head's (or body's) worth; the rest waits in the socket.
                if (connection.buffer.size() > BufferCap(connection)) break;
                continue;
            }
            if (received < 0 && errno == EINTR) continue;
            if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (received < 0 || (connection.state != Connection::State::WaitingHead &&
                                 connection.state != Connection::State::ReadingBody)) {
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
        if (connection.state == Connection::State::ReadingBody ||
            (connection.state != Connection::State::Lingering &&
             (newLine || connection.buffer.size() > headLimits_.maxHead)))
            Dispatch(connection);
    }

    // Bytes a connection may have buffered: a head, or a body in its framing
    // (chunk sizes and line ends around small chunks can double it).
    std::size_t BufferCap(const Connection& connection) const {
        if (connection.state == Connection::State::ReadingBody) return 2 * options_.maxBodyBytes + 16 * 1024;
        return headLimits_.maxHead;
    }

    // The client of a request that waits for a worker or runs has shut down
    // its side, or the connection broke: the request is stopped. A shutdown
    // right after the request, or with more requests still unread, is a
    // client that has sent everything and still waits for its answers.
    void OnWatchedClosing(int fd) {
        std::shared_ptr<corvexa::Cancellation> cancellation;
        bool gaveUp = false;
        {
            std::lock_guard lock(mutex_);
            auto found = watched_.find(fd);
            if (found == watched_.end()) return;  // already back from its worker: handled when taken
            char byte;
            const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            // A reset connection is gone whenever it happens.
            const bool broken = peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            const bool moreRequests = peeked > 0;
            gaveUp = broken || (!moreRequests && Clock::now() - found->second.since >= kHalfCloseGrace);
            cancellation = found->second.cancellation;
            watched_.erase(found);
        }
        // Not watched any more: a closed peer would be reported again at every turn.
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        if (gaveUp) cancellation->Cancel();
    }

    // Hands a complete request to the workers, answers one that is refused, or waits for more.
    void Dispatch(Connection& connection) {
        while (connection.state != Connection::State::Lingering) {
            if (connection.state == Connection::State::ReadingBody) {
                if (!BodyComplete(connection)) return;
                if (!TryQueue(connection)) continue;
                return;
            }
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
                Refuse(connection, refused.Status(), refused.what(), refused.ClassName(), "a request head");
                return;
            }
            connection.head = std::move(head);
            connection.body.clear();
            if (connection.head.HasBody()) {
                // Every route is GET: a body is read here, under the head's
                // deadline, and only a small one; no worker ever waits for one.
                if (connection.head.contentLength && *connection.head.contentLength > options_.maxBodyBytes) {
                    Refuse(connection, 413, "Request entity too large", "EMVCException", "a request body");
                    return;
                }
                connection.state = Connection::State::ReadingBody;
                if (connection.head.expectContinue) SendNow(connection.fd, StatusLine(1, 100, "Continue") + "\r\n");
                continue;
            }
            if (!TryQueue(connection)) continue;
            return;
        }
    }

    // True when the body of the connection's head has all arrived (it is
    // then in connection.body); refuses a malformed or too large one.
    bool BodyComplete(Connection& connection) {
        try {
            if (connection.head.chunked) {
                const std::size_t used = DecodeChunked(connection.buffer, options_.maxBodyBytes, connection.body);
                if (used == std::string::npos) {
                    if (connection.buffer.size() > BufferCap(connection))
                        throw BodyRefused(413, "Request entity too large");
                    return false;
                }
                connection.buffer.erase(0, used);
            } else {
                const auto length = static_cast<std::size_t>(*connection.head.contentLength);
                if (connection.buffer.size() < length) return false;
                connection.body = connection.buffer.substr(0, length);
                connection.buffer.erase(0, length);
            }
        } catch (const BodyRefused& refused) {
            Refuse(connection, refused.status, refused.what(), "EMVCException", "a request body");
            return false;
        }
        connection.state = Connection::State::WaitingHead;
        return true;
    }

    // Answers a head or body that cannot be accepted, then closes: the bytes
    // after it cannot be trusted to start a request.
    void Refuse(Connection& connection, int status, const std::string& message, const char* className,
                const char* what) {
        log_->Info(std::string("Refused ") + what + " from " + connection.address + ": " + message + " (" +
                   std::to_string(status) + ")");
        const auto code = static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status);
        const std::string reason =
            status == 413 ? "Request Entity Too Large" : Poco::Net::HTTPResponse::getReasonForStatus(code);
        SendNow(connection.fd, HostAnswer(1, status, reason, ErrorDocument(message, className), false));
        Metrics::Instance().Unrouted().Record(status, 0);
        BeginLinger(connection);
    }

    // Queues the connection's complete request for a worker; answers 503 when
    // the queue is full. False when the connection stays with the loop
    // (another request may follow).
    bool TryQueue(Connection& connection) {
        std::unique_lock lock(mutex_);
        // Room for one request per worker plus the queue.
        if (busyWorkers_ + queue_.size() >=
            static_cast<std::size_t>(workerCount_) + static_cast<std::size_t>(std::max(0, options_.queue))) {
            lock.unlock();
            const RequestHead& head = connection.head;
            // The body, if any, has been read: the connection can serve the next request.
            const bool keepAlive = head.keepAlive && !connection.sendingDone;
            SendNow(connection.fd, BusyAnswer(head.minorVersion, keepAlive));
            Metrics::Instance().Unrouted().Record(503, 0);
            log_->Info(head.method + " " + PathOf(head.target) + " 503 busy");
            connection.body.clear();
            if (!keepAlive) {
                BeginLinger(connection);
                return true;
            }
            BeginIdle(connection);
            return false;
        }
        if (connection.sendingDone) connection.head.keepAlive = false;
        connection.headCompleted = Clock::now();
        connection.cancellation = std::make_shared<corvexa::Cancellation>();
        // From here on the loop only watches for the client going away; a
        // client that has already shut its side down is not watched.
        if (connection.sendingDone) {
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection.fd, nullptr);
        } else {
            epoll_event event{};
            event.events = EPOLLRDHUP;
            event.data.fd = connection.fd;
            ::epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.fd, &event);
            watched_[connection.fd] = Watched{connection.cancellation, connection.headCompleted};
        }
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
            // Still registered when it was watched while its request ran.
            if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event) != 0) ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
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
        RequestHead head;
        std::size_t end;
        try {
            end = FindRequestHeadEnd(connection.buffer, headLimits_);
            if (end == std::string::npos) return false;
            head = ParseRequestHead(std::string_view(connection.buffer).substr(0, end), headLimits_);
        } catch (const BadRequestHead&) {
            return false;  // the loop finds the same fault and answers it
        }
        if (head.HasBody()) return false;  // bodies are the loop's to read
        connection.buffer.erase(0, end);
        connection.head = std::move(head);
        connection.body.clear();
        connection.headCompleted = Clock::now();
        connection.cancellation = std::make_shared<corvexa::Cancellation>();
        std::lock_guard lock(mutex_);
        // A connection no longer watched (its client shut its side down) stays so.
        auto watched = watched_.find(connection.fd);
        if (watched != watched_.end()) watched->second = Watched{connection.cancellation, connection.headCompleted};
        return true;
    }

    // Called with the mutex held.
    void PublishLoad() { Metrics::Instance().SetWorkers(busyWorkers_, queue_.size()); }

    // Called with the mutex held.
    void ReturnToLoop(std::unique_ptr<Connection> connection, bool keepAlive) {
        watched_.erase(connection->fd);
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

        request.body = std::move(connection.body);
        connection.body.clear();
        request.cancellation = connection.cancellation;
        const corvexa::Cancellation* cancellation = connection.cancellation.get();
        auto clientGone = [&] { return cancellation && cancellation->Requested(); };

        bool keepAlive = head.keepAlive && running_;
        std::optional<WebModulePool::Lease> module;
        if (!clientGone()) {
            try {
                module.emplace(pool_.Acquire());
            } catch (const std::exception& error) {
                // No web module could be built (its settings failed): nothing can route.
                response.status = 500;
                response.contentType = "application/json";
                response.SetBody(ErrorDocument(error));
                keepAlive = false;
            }
        }
        if (module) {
            Engine& engine = (*module)->GetEngine();
            if (request.body.size() > engine.MaxRequestSize()) {
                response.status = 413;
                response.reason = "Request Entity Too Large";
                response.contentType = "application/json";
                response.SetBody(ErrorDocument("Request entity too large", "EMVCException"));
            } else {
                WebContext context(request, response, log_.get());
                engine.Handle(context);
            }
        }
        // The client went away while the request waited or ran: nobody takes
        // an answer, and the log says so the way proxies write it.
        bool answered = false;
        if (!clientGone()) {
            try {
                Send(connection, head, response, keepAlive, stall);
                answered = true;
            } catch (const ConnectionLost&) {
                // Logged below as not delivered; the connection ends.
            }
        }
        const int loggedStatus = answered ? response.status : kClientClosedRequest;
        RouteMetrics& route = request.route ? *request.route : Metrics::Instance().Unrouted();
        route.Record(loggedStatus, std::chrono::duration<double>(Clock::now() - started).count());
        if (answered && head.method != "HEAD") Metrics::Instance().AddResponseBytes(response.BodySize());
        log_->Info(request.method + " " + path + " " + std::to_string(loggedStatus) + " " +
                   FormatMilliseconds(Clock::now() - started));
        if (!answered) throw ConnectionLost("the client went away before its answer");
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
    std::deque<std::unique_ptr<Connection>> queue_;      // complete requests waiting for a worker
    // The connections of requests waiting or running, by descriptor: the
    // loop raises their cancellation when the client goes away.
    struct Watched {
        std::shared_ptr<corvexa::Cancellation> cancellation;
        Clock::time_point since;  // when the request was complete
    };
    std::unordered_map<int, Watched> watched_;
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
