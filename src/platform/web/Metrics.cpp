/*
 * Counts requests, latencies and report phases for the whole process and renders them in the
 * Prometheus text format. Threads look up a route's series through the registry under its mutex,
 * then record into relaxed atomics without taking that lock. Exposition copies the route pointers
 * and collectors under the same mutex, releases it, and passes one ExpositionWriter through the
 * built-in families and then the collectors. Because recording goes on meanwhile, the output is
 * not one consistent instant across metrics.
 */
#include "platform/web/Metrics.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>

namespace web {

// ---- the text writer ----

namespace {

// Backslash and line feed always; the double quote inside label values only.
std::string Escape(std::string_view text, bool quote) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so a backslash added by escaping is never escaped again.
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '"' && quote) out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

}  // namespace

std::string ExpositionWriter::EscapeLabelValue(std::string_view value) { return Escape(value, true); }

std::string ExpositionWriter::EscapeHelp(std::string_view help) { return Escape(help, false); }

std::string ExpositionWriter::FormatValue(double value) {
    // to_chars would write "nan" and "inf"; the text format's spellings are set here instead.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[32];
    // Shortest text that reads back as the same double, independent of locale: 0.1 gives "0.1" and
    // 3.0 gives "3". It writes no terminating zero, so the string is built from the end pointer.
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "NaN";
}

// Must be called once per metric name, before that name's samples, because the format expects HELP
// and TYPE ahead of them and does not allow them twice.
void ExpositionWriter::Family(std::string_view name, std::string_view type, std::string_view help) {
    text_.append("# HELP ").append(name).append(" ").append(EscapeHelp(help)).append("\n");
    text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// The separator starts as the opening brace and becomes a comma after the first label, so without
// labels and extraName no braces appear. Name x_bucket, label route="a", extra le="0.5" and value
// 3 give x_bucket{route="a",le="0.5"} 3.
void ExpositionWriter::Line(std::string_view name, Labels labels, std::string_view extraName,
                            std::string_view extraValue, double value) {
    text_.append(name);
    if (labels.size() > 0 || !extraName.empty()) {
        char separator = '{';
        for (const auto& [label, labelValue] : labels) {
            text_ += separator;
            text_.append(label).append("=\"").append(EscapeLabelValue(labelValue)).append("\"");
            separator = ',';
        }
        if (!extraName.empty()) {
            text_ += separator;
            text_.append(extraName).append("=\"").append(EscapeLabelValue(extraValue)).append("\"");
        }
        text_ += '}';
    }
    text_.append(" ").append(FormatValue(value)).append("\n");
}

void ExpositionWriter::Sample(std::string_view name, Labels labels, double value) {
    Line(name, labels, {}, {}, value);
}

// Expects counts that are already cumulative, one more than the bounds, the last being the total.
// Bounds 0.1 and 1 with counts 2, 5, 6 give buckets 2 and 5, then 6 for both +Inf and _count,
// which must agree. Empty counts give a total of 0.
void ExpositionWriter::Histogram(std::string_view name, Labels labels, std::span<const double> bounds,
                                 std::span<const std::uint64_t> cumulativeCounts, double sum) {
    const std::string base(name);
    const std::string bucket = base + "_bucket";
    for (std::size_t i = 0; i < bounds.size() && i < cumulativeCounts.size(); ++i)
        Line(bucket, labels, "le", FormatValue(bounds[i]), static_cast<double>(cumulativeCounts[i]));
    const double count = cumulativeCounts.empty() ? 0 : static_cast<double>(cumulativeCounts.back());
    Line(bucket, labels, "le", "+Inf", count);
    Line(base + "_sum", labels, {}, {}, sum);
    Line(base + "_count", labels, {}, {}, count);
}

// ---- histograms and route series ----

void LatencyHistogram::Observe(double seconds) {
    // The negated test also catches NaN, for which every ordered comparison is false; a single NaN
    // would otherwise turn the running sum into NaN for good.
    if (!(seconds >= 0)) seconds = 0;  // a clock step back or NaN counts as instant
    // A value equal to a bound stays in that bucket, as "le" means less than or equal. A value
    // above the last bound ends at index kDefaultBounds.size(), the overflow bucket.
    std::size_t bucket = 0;
    while (bucket < kDefaultBounds.size() && seconds > kDefaultBounds[bucket]) ++bucket;
    buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(seconds, std::memory_order_relaxed);
}

// Turns the separate bucket counts into running totals: 2, 3, 1 becomes 2, 5, 6. Observations
// arriving during the loop may be missed, but the totals still never decrease.
std::array<std::uint64_t, LatencyHistogram::kDefaultBounds.size() + 1> LatencyHistogram::Cumulative() const {
    std::array<std::uint64_t, kDefaultBounds.size() + 1> cumulative{};
    std::uint64_t running = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        running += buckets_[i].load(std::memory_order_relaxed);
        cumulative[i] = running;
    }
    return cumulative;
}

void LatencyHistogram::Write(ExpositionWriter& out, std::string_view name, ExpositionWriter::Labels labels) const {
    const auto cumulative = Cumulative();
    out.Histogram(name, labels, kDefaultBounds, cumulative, Sum());
}

// Slot 0 collects the statuses outside the range, so kFirstStatus maps to slot 1. Exposition
// reverses this mapping, and the two must change together.
std::size_t RouteMetrics::Slot(int status) {
    return status >= kFirstStatus && status <= kLastStatus ? static_cast<std::size_t>(status - kFirstStatus + 1) : 0;
}

void RouteMetrics::Record(int status, double seconds) {
    byStatus_[Slot(status)].fetch_add(1, std::memory_order_relaxed);
    latency_.Observe(seconds);
}

// Out-of-range statuses share one slot, so asking for one of them returns their combined count.
std::uint64_t RouteMetrics::Requests(int status) const {
    return byStatus_[Slot(status)].load(std::memory_order_relaxed);
}

// ---- the registry ----

namespace {

// The order must follow the values of ReportPhase: ObservePhase uses the enum value as index into
// phases_, and Exposition picks the name by that same index.
constexpr std::array<const char*, 5> kPhaseNames{"auth", "layout", "sql", "preparation", "export"};

}  // namespace

Metrics::Metrics() {
    unmatched_ = &Route(kUnmatched);
    unrouted_ = &Route(kUnrouted);
}

Metrics& Metrics::Instance() {
    static Metrics instance;  // thread-safe initialisation
    return instance;
}

// Creates the series on first use. The map holds it through a unique_ptr, so the reference stays
// valid as other routes are added, and callers may keep it and record without the lock. Each
// distinct string adds a lasting series, so pass the template, not the requested path.
RouteMetrics& Metrics::Route(const std::string& routeTemplate) {
    std::lock_guard lock(mutex_);
    auto& slot = routes_[routeTemplate];
    if (!slot) slot = std::make_unique<RouteMetrics>(routeTemplate);
    return *slot;
}

void Metrics::ObservePhase(ReportPhase phase, double seconds) {
    phases_[static_cast<std::size_t>(phase)].Observe(seconds);
}

// Setting an existing name replaces its collector, and an empty function removes it. An Exposition
// already under way works on its own copies, so it may still call a collector just removed; what
// that collector captures must live long enough.
void Metrics::SetCollector(const std::string& name, Collector collector) {
    std::lock_guard lock(mutex_);
    if (collector) collectors_[name] = std::move(collector);
    else collectors_.erase(name);
}

std::string Metrics::Exposition() const {
    ExpositionWriter out;
    std::vector<const RouteMetrics*> routes;
    std::vector<Collector> collectors;
    {
        // Only the copying happens under the lock. Collectors later run without it, so they may
        // call Route or SetCollector themselves, and a slow one does not hold up route lookups.
        std::lock_guard lock(mutex_);
        for (const auto& [name, route] : routes_) routes.push_back(route.get());
        for (const auto& [name, collector] : collectors_) collectors.push_back(collector);
    }

    out.Family("corvexa_http_requests_total", "counter",
               "Requests answered, by route template and status (status 0: out of range).");
    for (const RouteMetrics* route : routes) {
        for (std::size_t slot = 0; slot < route->byStatus_.size(); ++slot) {
            const std::uint64_t count = route->byStatus_[slot].load(std::memory_order_relaxed);
            // Unused statuses are left out to keep the output small; a status first appears with
            // its first request. The histograms below are written even when empty.
            if (count == 0) continue;
            const std::string status =
                slot == 0 ? "0" : std::to_string(RouteMetrics::kFirstStatus + static_cast<int>(slot) - 1);
            out.Sample("corvexa_http_requests_total", {{"route", route->Template()}, {"status", status}},
                       static_cast<double>(count));
        }
    }
    out.Family("corvexa_http_request_duration_seconds", "histogram",
               "Seconds from a complete request head to the answer sent, by route template.");
    for (const RouteMetrics* route : routes)
        route->Latency().Write(out, "corvexa_http_request_duration_seconds", {{"route", route->Template()}});

    out.Family("corvexa_http_response_bytes_total", "counter", "Body bytes answered.");
    out.Sample("corvexa_http_response_bytes_total", {},
               static_cast<double>(responseBytes_.load(std::memory_order_relaxed)));
    out.Family("corvexa_workers_busy", "gauge", "Worker threads running a request.");
    out.Sample("corvexa_workers_busy", {}, static_cast<double>(busyWorkers_.load(std::memory_order_relaxed)));
    out.Family("corvexa_queue_depth", "gauge", "Complete requests waiting for a worker.");
    out.Sample("corvexa_queue_depth", {}, static_cast<double>(queueDepth_.load(std::memory_order_relaxed)));

    out.Family("corvexa_report_phase_duration_seconds", "histogram",
               "Seconds each report spent per phase: auth, layout, sql, preparation, export.");
    for (std::size_t phase = 0; phase < phases_.size(); ++phase)
        phases_[phase].Write(out, "corvexa_report_phase_duration_seconds", {{"phase", kPhaseNames[phase]}});
    out.Family("corvexa_report_pages_total", "counter", "Pages of the reports answered.");
    out.Sample("corvexa_report_pages_total", {}, static_cast<double>(reportPages_.load(std::memory_order_relaxed)));

    // Collectors run on the calling thread and write their own families, whose names must differ
    // from the ones written here. An exception from one ends the whole exposition.
    for (const Collector& collector : collectors) collector(out);

    out.Family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
    out.Sample("process_resident_memory_bytes", {}, static_cast<double>(ResidentMemoryBytes()));
    return out.Text();
}

// The first two fields of statm are total and resident size in pages, hence the multiplication:
// 2500 pages of 4096 bytes are 10240000 bytes. An unreadable file gives 0.
std::uint64_t ResidentMemoryBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return resident * static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096);
}

}  // namespace web
