/*
 * Counts requests, numbers and reloads into the fixed atomic arrays of Metrics and renders them
 * all as Prometheus text. CountRequest maps a status code to its slot in kCodes, with one last
 * slot for every other code, and a duration to the first bucket whose bound it does not exceed.
 * Render reads each counter on its own with relaxed loads, so the lines of one scrape need not
 * agree exactly with each other.
 */
#include "serve/metrics.h"

#include <chrono>
#include <cstdio>
#include <string_view>

namespace serve {
namespace {

// In the order of Endpoint's enumerators; these become the endpoint labels.
constexpr const char* kEndpointNames[kEndpointCount] = {"lookup_get", "lookup_post", "info",
                                                        "healthz",    "metrics",     "cities",
                                                        "page",       "openapi",     "other"};

template <typename... Parts>
void Add(std::string* text, const Parts&... parts) {
  (text->append(std::string_view(parts)), ...);
}

std::string Number(double value) {
  char text[32];
  // %.9g keeps the bucket bounds short, with no trailing zeros: 0.00025 prints as 0.00025 and 1 as
  // 1.
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

void Metrics::CountRequest(Endpoint endpoint, unsigned code, double seconds) {
  const auto e = static_cast<std::size_t>(endpoint);
  std::size_t c = 0;
  while (c < std::size(kCodes) && kCodes[c] != code) ++c;
  requests_[e][c].fetch_add(1, std::memory_order_relaxed);
  std::size_t b = 0;
  while (b < std::size(kBuckets) && seconds > kBuckets[b]) ++b;
  Latency& latency = latency_[e];
  latency.buckets[b].fetch_add(1, std::memory_order_relaxed);
  latency.count.fetch_add(1, std::memory_order_relaxed);
  // Kept as whole nanoseconds so that the sum can be added atomically; anything below a nanosecond
  // is dropped.
  latency.nanoseconds.fetch_add(static_cast<std::uint64_t>(seconds * 1e9),
                                std::memory_order_relaxed);
}

void Metrics::CountNumbers(const std::array<std::uint64_t, zorvane::kAllStatusCount>& counts) {
  for (std::size_t s = 0; s < counts.size(); ++s) {
    // Statuses with no numbers in this batch are skipped.
    if (counts[s] != 0) numbers_[s].fetch_add(counts[s], std::memory_order_relaxed);
  }
}

void Metrics::CountReload(bool done) {
  (done ? reloads_ : reload_failures_).fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::Render(const Dataset* data) const {
  std::string text;
  // Relaxed loads: each counter is read on its own, not as part of a snapshot.
  auto load = [](const auto& counter) { return counter.load(std::memory_order_relaxed); };
  // One metric's help and type lines.
  auto describe = [&](std::string_view name, std::string_view type, std::string_view help) {
    Add(&text, "# HELP ", name, " ", help, "\n# TYPE ", name, " ", type, "\n");
  };

  describe("zorvane_http_requests_total", "counter",
           "HTTP requests answered, by endpoint and status code.");
  for (std::size_t e = 0; e < kEndpointCount; ++e) {
    for (std::size_t c = 0; c < kCodeCount; ++c) {
      const std::uint64_t n = load(requests_[e][c]);
      // Endpoint and code pairs never seen are left out, unlike the histogram below, which prints
      // every endpoint.
      if (n == 0) continue;
      const std::string code = c < std::size(kCodes) ? std::to_string(kCodes[c]) : "other";
      Add(&text, "zorvane_http_requests_total{endpoint=\"", kEndpointNames[e], "\",code=\"", code,
          "\"} ", std::to_string(n), "\n");
    }
  }

  describe("zorvane_http_request_duration_seconds", "histogram",
           "Time from a request's header read to its answer sent.");
  for (std::size_t e = 0; e < kEndpointCount; ++e) {
    const Latency& latency = latency_[e];
    const std::string_view endpoint = kEndpointNames[e];
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b < kBucketCount; ++b) {
      // Buckets are stored apart and summed here, since each le line must count everything at or
      // below its bound: stored counts 3, 1, 0 print as 3, 4, 4.
      cumulative += load(latency.buckets[b]);
      const std::string le = b < std::size(kBuckets) ? Number(kBuckets[b]) : "+Inf";
      Add(&text, "zorvane_http_request_duration_seconds_bucket{endpoint=\"", endpoint, "\",le=\"",
          le, "\"} ", std::to_string(cumulative), "\n");
    }
    Add(&text, "zorvane_http_request_duration_seconds_sum{endpoint=\"", endpoint, "\"} ",
        Number(static_cast<double>(load(latency.nanoseconds)) / 1e9), "\n");
    Add(&text, "zorvane_http_request_duration_seconds_count{endpoint=\"", endpoint, "\"} ",
        std::to_string(load(latency.count)), "\n");
  }

  describe("zorvane_numbers_total", "counter", "Numbers looked up, by status.");
  // Every status is printed, zeros included.
  for (std::size_t s = 0; s < zorvane::kAllStatusCount; ++s) {
    Add(&text, "zorvane_numbers_total{status=\"",
        zorvane::StatusName(static_cast<zorvane::Status>(s)), "\"} ",
        std::to_string(load(numbers_[s])), "\n");
  }

  // The three data metrics are always described; their samples appear only when data is in force.
  describe("zorvane_data_info", "gauge", "The data in force: 1, with its data version.");
  describe("zorvane_data_rows", "gauge", "Rows of the data in force.");
  describe("zorvane_data_loaded_timestamp_seconds", "gauge", "When the data in force was loaded.");
  if (data != nullptr) {
    // A data version is printable ASCII without blanks; quotes and
    // backslashes are escaped all the same.
    std::string version;
    for (char c : data->database->data_version()) {
      if (c == '"' || c == '\\') version += '\\';
      version += c;
    }
    Add(&text, "zorvane_data_info{data_version=\"", version, "\"} 1\n");
    Add(&text, "zorvane_data_rows ", std::to_string(data->database->row_count()), "\n");
    // The load time is printed as seconds with three decimals: 12345 ms prints as 12.345.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(data->loaded_at.time_since_epoch())
            .count();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    Add(&text, "zorvane_data_loaded_timestamp_seconds ", seconds, "\n");
  }

  describe("zorvane_reloads_total", "counter", "Reloads that swapped new data in.");
  // The single counters and gauges follow, each read once.
  Add(&text, "zorvane_reloads_total ", std::to_string(load(reloads_)), "\n");
  describe("zorvane_reload_failures_total", "counter", "Reloads refused; the old data went on.");
  Add(&text, "zorvane_reload_failures_total ", std::to_string(load(reload_failures_)), "\n");
  describe("zorvane_connections_open", "gauge", "Connections open now.");
  Add(&text, "zorvane_connections_open ", std::to_string(load(open_)), "\n");
  describe("zorvane_connections_refused_total", "counter", "Connections refused past the cap.");
  Add(&text, "zorvane_connections_refused_total ", std::to_string(load(refused_)), "\n");
  describe("zorvane_connection_failures_total", "counter",
           "Connections ended by a failure of their own, such as memory that could not be had.");
  Add(&text, "zorvane_connection_failures_total ", std::to_string(load(failures_)), "\n");
  describe("zorvane_spool_bytes", "gauge",
           "Bytes of answers on disk, waiting for clients that do not read yet.");
  // spool.used is the public budget's counter, which the spools change directly; it is read like
  // the private counters.
  Add(&text, "zorvane_spool_bytes ", std::to_string(load(spool.used)), "\n");
  describe("zorvane_log_lines_dropped_total", "counter",
           "Access-log lines dropped because the log could not keep up.");
  Add(&text, "zorvane_log_lines_dropped_total ", std::to_string(load(log_dropped_)), "\n");
  return text;
}

}  // namespace serve
