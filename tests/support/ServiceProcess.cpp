/*
 * Lays out a throw-away copy of the service, runs its host program as a child process and talks to
 * it over plain loopback sockets. An Installation has to exist first, because ServiceProcess takes
 * the program's path from it and learns the port from the first line the child prints. Get only
 * builds the request text; SendRaw connects, sends and collects the reply, and ParseAnswer splits
 * it. A positive process id stands for a child that still has to be reaped, and Stop is what
 * resets it.
 */
#include "ServiceProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>
#include <tuple>

#ifndef CORVEXA_STAGE_MODULE_DIR
#error "CORVEXA_STAGE_MODULE_DIR must name the build's module folder"
#endif

namespace fs = std::filesystem;

namespace testing_support {

fs::path StageModuleDir() { return CORVEXA_STAGE_MODULE_DIR; }

Installation::Installation(const std::string& setupJson) {
    std::random_device random;
    // The process id plus a random number keeps test programs that run side by side out of each
    // other's folders.
    root_ = fs::temp_directory_path() / ("corvexa-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    fs::create_directories(root_ / "reports");
    fs::create_directories(root_ / "files");
    for (const char* file : {"corvexa-reports", "libcorvexa_reports.so"})
        fs::copy_file(StageModuleDir() / file, root_ / "reports" / file, fs::copy_options::overwrite_existing);
    WriteSetup(setupJson);
}

Installation::~Installation() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

// Truncates, so a later call replaces the setup whole. The text goes out unchecked, which lets a
// test supply one that is not valid JSON.
void Installation::WriteSetup(const std::string& setupJson) const {
    std::ofstream(root_ / "files" / "setup.json", std::ios::binary | std::ios::trunc) << setupJson;
}

std::pair<pid_t, std::string> SpawnReadingFirstLine(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        // The pointers borrow from args, which lives until execv replaces the process; execv needs
        // the null pointer as end mark.
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit skips the exit handlers copied from the parent,
        // and the closing pipe gives the parent an empty line.
        _exit(127);
    }
    // With its own write end still open, the parent would get no end of file from a child that
    // dies silently and would wait out the poll below.
    close(out[1]);
    std::string line;
    char c;
    // The 20 s apply to the wait for each byte, not to the whole line.
    pollfd wait{out[0], POLLIN, 0};
    while (poll(&wait, 1, 20000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    return {pid, line};
}

ServiceProcess::ServiceProcess(const Installation& installation, std::vector<std::string> extraArgs) {
    const std::string program = (installation.ModuleDir() / "corvexa-reports").string();
    std::vector<std::string> args{program, "--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::string line;
    std::tie(pid_, line) = SpawnReadingFirstLine(args);
    // The port follows the last colon, so earlier ones do no harm, and stoi stops at the first
    // non-digit: "listening on host:40123/" gives 40123.
    auto at = line.rfind(':');
    if (line.find("listening on") == std::string::npos || at == std::string::npos) {
        // A constructor that throws gets no destructor call, so the child is ended and reaped
        // here.
        Stop(std::chrono::milliseconds(100));
        throw std::runtime_error("the service did not start: " + line);
    }
    port_ = std::stoi(line.substr(at + 1));
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0) Stop();
}

// waitpid has no time limit of its own, hence the WNOHANG rounds every 20 ms until the deadline.
// Resetting pid_ after the reaping keeps a second call, or the destructor, from signalling a
// number the system may have given to another process. The answer is -1 also when nothing runs or
// a signal ended the child.
int ServiceProcess::Stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

// An absent header and an empty one both give an empty string; HasHeader tells them apart.
std::string HttpAnswer::Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

// Bytes that do not begin with "HTTP/" or lack the blank line after the headers, nothing at all
// included, leave the answer at status 0.
HttpAnswer ParseAnswer(const std::string& raw) {
    HttpAnswer answer;
    auto headerEnd = raw.find("\r\n\r\n");
    if (raw.compare(0, 5, "HTTP/") != 0 || headerEnd == std::string::npos) return answer;
    std::string head = raw.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string statusLine = head.substr(0, lineEnd);
    auto firstBlank = statusLine.find(' ');
    // In "HTTP/1.1 404 Not Found" the first blank is at 8, the status takes the three characters
    // from 9, and the reason starts at 13.
    answer.status = std::stoi(statusLine.substr(firstBlank + 1, 3));
    if (statusLine.size() > firstBlank + 5) answer.reason = statusLine.substr(firstBlank + 5);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            std::string value = line.substr(colon + 1);
            // For a value of blanks only, find_first_not_of gives npos and erase empties it.
            value.erase(0, value.find_first_not_of(' '));
            answer.headers.emplace(name, value);
        }
        pos = end + 2;
    }
    std::string body = raw.substr(headerEnd + 4);
    // Each chunk is a hexadecimal size, a line break, the data and another line break. With "4",
    // "Wiki" and "0" the size line ends at 1, the data starts at 3 and the next size is read at 1
    // + 2 + 4 + 2 = 9. Size 0 ends the body; one cut short keeps what arrived.
    if (answer.Header("transfer-encoding") == "chunked") {
        std::string decoded;
        std::size_t at = 0;
        while (at < body.size()) {
            std::size_t end = body.find("\r\n", at);
            if (end == std::string::npos) break;
            std::size_t size = std::stoul(body.substr(at, end - at), nullptr, 16);
            if (size == 0) break;
            decoded += body.substr(end + 2, size);
            at = end + 2 + size + 2;
        }
        body = decoded;
    }
    answer.body = body;
    return answer;
}

}  // namespace

int ConnectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

HttpAnswer SendRaw(int port, const std::string& bytes, std::chrono::milliseconds timeout) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
    signal(SIGPIPE, SIG_IGN);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close early (413, 400)
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Each poll gets only what is left of the one deadline. Leaving at zero also keeps a
        // negative number from poll, which would take it as no limit.
        if (left.count() <= 0) break;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ParseAnswer(raw);
}

HttpAnswer Get(int port, const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers,
               const std::string& method, const std::string& body) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    // A POST without a body still announces a length of 0.
    if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    return SendRaw(port, request);
}

}  // namespace testing_support
