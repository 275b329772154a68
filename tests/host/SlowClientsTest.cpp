// 256 clients trickling their request heads (one byte every 5 s) beside normal
// traffic: /ping stays fast, a report still answers, and the trickling
// connections are closed once the head time-out (10 s) has passed.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "ServiceSuite.h"

using namespace testing_support;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// True when the server has closed the connection (an orderly close or a reset).
bool ClosedByServer(int fd) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 0) <= 0) return false;
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace

TEST(HostSlowClients, TricklingHeadsHoldNoWorker) {
    SuiteStandIn standIn;
    const fs::path database = standIn.Folder() / "fixture.fdb";
    CreateFixtureDatabase(database);
    Installation installation(SetupJson(standIn.BaseUrl(), database));
    ServiceProcess service(installation);  // default options: 64 workers, 10 s head time-out
    const std::string authorization = "Bearer " + standIn.MintToken("Ana Souza");

    const std::string head = "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<int> slow;
    for (int i = 0; i < 256; ++i) {
        int fd = ConnectLoopback(service.Port());
        ASSERT_GE(fd, 0);
        slow.push_back(fd);
    }
    const auto started = Clock::now();
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (std::size_t byte = 0; byte < head.size() && !done; ++byte) {
            for (int fd : slow) send(fd, &head[byte], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int tick = 0; tick < 50 && !done; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // /ping on fresh connections for 9 s (before the time-out frees anything),
    // and one report half-way.
    std::vector<double> latencies;
    HttpAnswer report;
    bool reportAsked = false;
    while (Clock::now() - started < std::chrono::seconds(9)) {
        if (!reportAsked && Clock::now() - started > std::chrono::seconds(4)) {
            reportAsked = true;
            report = Get(service.Port(), "/analises/assuntos/-1", {{"Authorization", authorization}});
        }
        const auto sent = Clock::now();
        HttpAnswer ping = Get(service.Port(), "/ping");
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        EXPECT_EQ(ping.status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(report.status, 200) << report.body;
    EXPECT_EQ(report.body.rfind("%PDF-", 0), 0u);
    std::sort(latencies.begin(), latencies.end());
    ASSERT_GT(latencies.size(), 100u);
    const double p99 = latencies[latencies.size() * 99 / 100];
    std::printf("/ping beside 256 trickling heads: %zu requests, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                latencies.size(), latencies[latencies.size() / 2], p99, latencies.back());
    // The p99 target is the bench's (bench/ping/slow-clients.sh); here only the
    // fault: with workers held by trickling heads a ping waits for seconds.
    EXPECT_LT(latencies.back(), 2000.0);

    // None of them completed its head: each is closed once its 10 s are over.
    for (int fd : slow) EXPECT_FALSE(ClosedByServer(fd)) << "closed before its time-out";
    std::this_thread::sleep_for(std::chrono::seconds(10) + std::chrono::milliseconds(1500) - (Clock::now() - started));
    int closed = 0;
    for (int fd : slow) closed += ClosedByServer(fd) ? 1 : 0;
    EXPECT_EQ(closed, 256);
    done = true;
    trickle.join();
    for (int fd : slow) close(fd);
}
