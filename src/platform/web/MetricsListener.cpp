/*
 * Serves the process's metrics over plain HTTP from one background thread. Start binds the socket
 * and launches Run, a poll loop over a wake-up descriptor, the listening socket and the open
 * clients. A client passes from Accept to Read, which gathers bytes until the head is complete and
 * builds the answer, and then to Write, which sends it and has the connection closed. The client
 * list is local to the loop, so it needs no lock; Stop reaches the thread only through the atomic
 * running_ and the wake-up descriptor, and joins it before the descriptors are closed.
 */
#include "platform/web/MetricsListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include "platform/base/WholeNumber.h"
#include "platform/web/Metrics.h"
#include "platform/web/RequestHead.h"

namespace web {

namespace {

// `whole` serves only the error message, so the user sees the full address rather than the port
// part. Port 0 is accepted: the system then picks a free port, which Port() reports after Start.
int ParsePort(std::string_view text, std::string_view whole) {
    const std::optional<int> port = corvexa::ReadWholeNumber<int>(text);
    if (!port || *port < 0 || *port > 65535)
        throw std::invalid_argument("Not a port in the listen address \"" + std::string(whole) + "\"");
    return *port;
}

constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace

// Splits at the last colon, so "[::1]:9464" gives host "[::1]", stored as "::1", and port 9464.
// Digits alone, as in "9464", are a port on 127.0.0.1. The host text itself is not checked here;
// one that cannot be bound fails in Start.
ListenAddress ParseListenAddress(std::string_view text) {
    const std::string whole(text);
    if (text.find_first_not_of("0123456789") == std::string_view::npos) return {"127.0.0.1", ParsePort(text, whole)};
    const std::size_t colon = text.rfind(':');
    // ":9464" is refused rather than read as every interface; binding wider than loopback has to
    // be spelled out.
    if (colon == std::string_view::npos || colon == 0)
        throw std::invalid_argument("The listen address \"" + whole + "\" is not ADDR:PORT or PORT");
    std::string_view host = text.substr(0, colon);
    if (host.front() == '[') {
        // "[::1]" without a port also ends here: its last colon lies inside the brackets, which
        // leaves "[:" as the host.
        if (host.size() < 3 || host.back() != ']')
            throw std::invalid_argument("The listen address \"" + whole + "\" has an unclosed bracket");
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        // Without brackets, "::1:9464" could be an address alone or an address and a port, so it
        // is refused and the message shows the bracketed form.
        throw std::invalid_argument("An IPv6 listen address goes in brackets: \"[" + std::string(host) + "]:PORT\"");
    }
    return {std::string(host), ParsePort(text.substr(colon + 1), whole)};
}

// One thread serves the listener: it accepts, reads each request head
// without blocking through the host's head reader, answers and closes. Every
// connection must have sent its head and taken its answer within
// kRequestDeadline, so clients trickling their head lines cannot hold the
// listener; at most kMaxClients are served at once, the others wait in the
// listen backlog.
class MetricsListener::Impl {
public:
    Impl(ListenAddress address, std::function<std::string()> exposition)
        : address_(std::move(address)), exposition_(std::move(exposition)) {
        if (!exposition_) exposition_ = [] { return Metrics::Instance().Exposition(); };
        // A scrape needs only a short head, so the request line and the whole head get tighter
        // limits than the defaults of 64 and 128 KiB. They also bound how much Client::received
        // can grow.
        limits_.maxRequestLine = 8 * 1024;
        limits_.maxFieldLine = 8 * 1024;
        limits_.maxHead = 16 * 1024;
    }
    // The thread uses this object's members, and destroying a joinable std::thread ends the
    // process, so it must be joined before any member goes.
    ~Impl() { Stop(); }

    void Start() {
        try {
            socket_.bind(Poco::Net::SocketAddress(address_.host, static_cast<Poco::UInt16>(address_.port)),
                         true, false);  // no SO_REUSEPORT: a port in use is an error, not a shared port
            socket_.listen(64);
            // Accept calls accept4 until it fails; on a blocking socket the last call would stall
            // the only thread and every client with it.
            socket_.setBlocking(false);
        } catch (const Poco::Exception& error) {
            throw std::runtime_error("Cannot listen for metrics on " + address_.host + ":" +
                                     std::to_string(address_.port) + ": " + error.displayText());
        }
        // Read back from the bound socket, since the configured port may be 0.
        port_ = socket_.address().port();
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) throw std::runtime_error("Cannot start the metrics listener");
        // Set before the thread starts, or Run could find it false and return at once.
        running_ = true;
        thread_ = std::thread([this] { Run(); });
    }

    // The exchange lets one call do the teardown; later calls, and a Stop without a successful
    // Start, return at once. The flag falls before the wake-up is written, so the loop it wakes
    // sees false. The join comes before the closes because Run polls both descriptors.
    void Stop() {
        if (!running_.exchange(false)) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
        socket_.close();
        ::close(wake_);
        wake_ = -1;
    }

    int Port() const { return port_; }

private:
    static constexpr std::size_t kMaxClients = 64;
    static constexpr auto kRequestDeadline = std::chrono::seconds(5);
    using Clock = std::chrono::steady_clock;

    // Holds a bare descriptor with no destructor to close it: Run closes each one exactly once. An
    // empty `answer` means the head is still being read; a built answer is never empty, as it
    // starts with a status line.
    struct Client {
        int fd = -1;
        Clock::time_point deadline;
        std::string received;
        std::string answer;  // filled once the head is read
        std::size_t sent = 0;
    };

    void Run() {
        const int listener = socket_.impl()->sockfd();
        std::vector<Client> clients;
        std::vector<pollfd> polled;
        while (running_) {
            polled.clear();
            polled.push_back({wake_, POLLIN, 0});
            // With a full house the listener is polled for nothing. Asking for POLLIN would make
            // poll return at once, again and again, while connections wait that cannot be
            // accepted.
            polled.push_back({listener, static_cast<short>(clients.size() < kMaxClients ? POLLIN : 0), 0});
            auto now = Clock::now();
            auto next = now + std::chrono::seconds(1);
            for (const Client& client : clients) {
                polled.push_back({client.fd, static_cast<short>(client.answer.empty() ? POLLIN : POLLOUT), 0});
                next = std::min(next, client.deadline);
            }
            // The cast drops the fraction of a millisecond, so one is added: 2.7 ms left becomes 2
            // + 1 = 3, and poll does not wake just before the deadline and spin. An overdue
            // deadline gives 1, an idle round 1001.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
            if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(0, wait) + 1)) < 0 &&
                errno != EINTR)
                break;
            now = Clock::now();
            // Clients first: their slots in `polled` follow the two fixed ones.
            std::vector<Client> kept;
            for (std::size_t i = 0; i < clients.size(); ++i) {
                Client& client = clients[i];
                const short events = polled[i + 2].revents;
                // The deadline is checked before the events, so an expired client is closed even
                // when it has bytes ready. Errors and hang-ups also count as events; the recv or
                // send that follows reports them.
                bool open = client.deadline > now;
                if (open && events) open = client.answer.empty() ? Read(client) : Write(client);
                if (open) kept.push_back(std::move(client));
                else ::close(client.fd);
            }
            clients.swap(kept);
            // Runs after the swap, so places freed in this round can be filled. New clients join
            // `polled` in the next round, which keeps the index offset above valid.
            if (polled[1].revents & POLLIN) Accept(listener, clients, now);
        }
        for (Client& client : clients) ::close(client.fd);
    }

    void Accept(int listener, std::vector<Client>& clients, Clock::time_point now) {
        while (clients.size() < kMaxClients) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            Client client;
            client.fd = fd;
            // Set once and never extended, so it covers reading and writing together.
            client.deadline = now + kRequestDeadline;
            clients.push_back(std::move(client));
        }
    }

    // Reads what has come; false when the connection is to be closed.
    bool Read(Client& client) {
        char chunk[4096];
        // One recv per round keeps a fast sender from holding up the others; poll reports any
        // remaining bytes again.
        const ssize_t received = ::recv(client.fd, chunk, sizeof chunk, 0);
        if (received == 0) return false;
        if (received < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        client.received.append(chunk, static_cast<std::size_t>(received));
        try {
            const std::size_t end = FindRequestHeadEnd(client.received, limits_);
            if (end == std::string::npos) return true;
            // Only the head is parsed; bytes after it, such as a body, are ignored because the
            // connection closes after one answer.
            client.answer = Answer(ParseRequestHead(std::string_view(client.received).substr(0, end), limits_));
        } catch (const BadRequestHead& refused) {
            client.answer = AnswerText(refused.Status(), "text/plain; charset=utf-8",
                                       std::string(refused.what()) + "\n", true, "");
        }
        // Tried at once, since the socket can usually take the answer without another poll round.
        return Write(client);
    }

    // Sends what the socket takes; false once everything is sent (or it broke).
    bool Write(Client& client) {
        while (client.sent < client.answer.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which
            // would by default end the process. `sent` keeps the position: if 30000 of 50000 bytes
            // go out, the next call resumes at byte 30000.
            const ssize_t sent = ::send(client.fd, client.answer.data() + client.sent,
                                        client.answer.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                client.sent += static_cast<std::size_t>(sent);
                continue;
            }
            return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
        ::shutdown(client.fd, SHUT_WR);
        return false;
    }

    std::string Answer(const RequestHead& head) const {
        // The query is dropped, so "/metrics?x=1" matches; without a '?' find gives npos and
        // substr keeps the whole target.
        const std::string path = head.target.substr(0, head.target.find('?'));
        if (path != "/metrics") return AnswerText(404, "text/plain; charset=utf-8", "Not Found\n", true, "");
        const bool onlyHead = head.method == "HEAD";
        if (head.method != "GET" && !onlyHead)
            return AnswerText(405, "text/plain; charset=utf-8", "Method Not Allowed\n", true, "Allow: GET, HEAD\r\n");
        return AnswerText(200, kContentType, exposition_(), !onlyHead, "");
    }

    // `extraFields` is inserted as is, so each field in it must bring its own CRLF. Content-Length
    // gives the body's size even when the body is left out, as a HEAD answer should.
    static std::string AnswerText(int status, const char* contentType, const std::string& body, bool withBody,
                                  const std::string& extraFields) {
        const auto code = static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status);
        std::string text = "HTTP/1.1 " + std::to_string(status) + " " +
                           Poco::Net::HTTPResponse::getReasonForStatus(code) + "\r\nContent-Type: " + contentType +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraFields +
                           "Connection: close\r\n\r\n";
        if (withBody) text += body;
        return text;
    }

    ListenAddress address_;
    std::function<std::string()> exposition_;
    RequestHeadLimits limits_;
    Poco::Net::ServerSocket socket_;
    int port_ = 0;
    int wake_ = -1;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

MetricsListener::MetricsListener(ListenAddress address, std::function<std::string()> exposition)
    : impl_(std::make_unique<Impl>(std::move(address), std::move(exposition))) {}
// Defined here, where Impl is complete, as unique_ptr needs to delete it; this also stops a
// running listener.
MetricsListener::~MetricsListener() = default;
void MetricsListener::Start() { impl_->Start(); }
void MetricsListener::Stop() { impl_->Stop(); }
int MetricsListener::Port() const { return impl_->Port(); }

}  // namespace web
