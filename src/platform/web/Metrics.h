#pragma once
// The process's metrics, answered in the Prometheus text exposition format
// (version 0.0.4) by the metrics listener.
//
//   web::Metrics& metrics = web::Metrics::Instance();
//   web::RouteMetrics& route = metrics.Route("/analises/assunto/($id)");  // once, when routes are built
//   route.Record(200, 0.042);                                            // per answered request
//   metrics.ObservePhase(web::ReportPhase::Sql, 0.013);
//   metrics.SetCollector("pools", [](web::ExpositionWriter& out) { ... });  // gauges read at each scrape
//   std::string text = metrics.Exposition();
//
// Like the status document and the connection pools, the registry is
// process-wide: one process answers one exposition, and the report phases are
// observed deep in the report services, which hold no handle on the host.
// Counting is lock-free (relaxed atomics); series are created only when routes
// are registered, never per request. Label values come from the route table,
// status codes and fixed words, never from a request's path, query or headers.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// Writes metric families in the text exposition format.
class ExpositionWriter {
public:
    using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

    // "# HELP" and "# TYPE" lines of a family; its samples follow.
    void Family(std::string_view name, std::string_view type, std::string_view help);
    void Sample(std::string_view name, Labels labels, double value);
    // The _bucket lines (cumulative, ending with le="+Inf"), _sum and _count of one histogram.
    void Histogram(std::string_view name, Labels labels, std::span<const double> bounds,
                   std::span<const std::uint64_t> cumulativeCounts, double sum);

    const std::string& Text() const { return text_; }

    // Label values escape backslash, double quote and line feed; help texts
    // backslash and line feed.
    static std::string EscapeLabelValue(std::string_view value);
    static std::string EscapeHelp(std::string_view help);
    // The shortest text that reads back as the same number; "+Inf", "-Inf", "NaN".
    static std::string FormatValue(double value);

private:
    void Line(std::string_view name, Labels labels, std::string_view extraName, std::string_view extraValue,
              double value);
    std::string text_;
};

// Counts of a fixed set of buckets (upper bounds in seconds) and their sum.
class LatencyHistogram {
public:
    // The default bounds suit both a ping (a millisecond) and a long report (minutes).
    static constexpr std::array<double, 15> kDefaultBounds{0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5,
                                                            1,     2.5,   5,    10,    30,   60,  120};

    void Observe(double seconds);
    // Cumulative counts, one per bound plus the +Inf bucket (the count).
    std::array<std::uint64_t, kDefaultBounds.size() + 1> Cumulative() const;
    double Sum() const { return sum_.load(std::memory_order_relaxed); }
    void Write(ExpositionWriter& out, std::string_view name, ExpositionWriter::Labels labels) const;

private:
    std::array<std::atomic<std::uint64_t>, kDefaultBounds.size() + 1> buckets_{};
    std::atomic<double> sum_{0};
};

// The series of one route template: answers by status and their latency.
class RouteMetrics {
public:
    explicit RouteMetrics(std::string routeTemplate) : template_(std::move(routeTemplate)) {}

    // One answered request: its status and the seconds from its complete head to its answer.
    void Record(int status, double seconds);
    const std::string& Template() const { return template_; }
    std::uint64_t Requests(int status) const;
    const LatencyHistogram& Latency() const { return latency_; }

private:
    friend class Metrics;
    static constexpr int kFirstStatus = 100, kLastStatus = 599;
    static std::size_t Slot(int status);
    std::string template_;
    // Statuses out of range count as 0 ("no valid status"), so nothing is lost.
    std::array<std::atomic<std::uint64_t>, kLastStatus - kFirstStatus + 2> byStatus_{};
    LatencyHistogram latency_;
};

enum class ReportPhase { Authentication, Layout, Sql, Preparation, Export };

class Metrics {
public:
    static Metrics& Instance();

    // Label value of requests no route matched, and of those answered before
    // routing (refused heads and bodies, a full queue, preflights).
    static constexpr const char* kUnmatched = "unmatched";
    static constexpr const char* kUnrouted = "unrouted";

    // The series of a route template; the same object for the same template,
    // valid for the process's life.
    RouteMetrics& Route(const std::string& routeTemplate);
    RouteMetrics& Unmatched() { return *unmatched_; }
    RouteMetrics& Unrouted() { return *unrouted_; }

    void SetWorkers(std::size_t busy, std::size_t queued) {
        busyWorkers_.store(busy, std::memory_order_relaxed);
        queueDepth_.store(queued, std::memory_order_relaxed);
    }
    void ObservePhase(ReportPhase phase, double seconds);
    const LatencyHistogram& Phase(ReportPhase phase) const { return phases_[static_cast<std::size_t>(phase)]; }
    void AddReportPages(std::uint64_t pages) { reportPages_.fetch_add(pages, std::memory_order_relaxed); }
    void AddResponseBytes(std::uint64_t bytes) { responseBytes_.fetch_add(bytes, std::memory_order_relaxed); }

    // Families read at each scrape from elsewhere (the database pools). A
    // collector replaces the one of the same name; an empty one removes it.
    using Collector = std::function<void(ExpositionWriter&)>;
    void SetCollector(const std::string& name, Collector collector);

    // The whole exposition, in the text format.
    std::string Exposition() const;

    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

private:
    Metrics();

    mutable std::mutex mutex_;  // guards the maps, never the counting
    std::map<std::string, std::unique_ptr<RouteMetrics>> routes_;
    std::map<std::string, Collector> collectors_;
    RouteMetrics* unmatched_;
    RouteMetrics* unrouted_;
    std::atomic<std::size_t> busyWorkers_{0};
    std::atomic<std::size_t> queueDepth_{0};
    std::array<LatencyHistogram, 5> phases_;
    std::atomic<std::uint64_t> reportPages_{0};
    std::atomic<std::uint64_t> responseBytes_{0};
};

// Resident memory of this process in bytes (from /proc/self/statm); 0 when unreadable.
std::uint64_t ResidentMemoryBytes();

}  // namespace web
