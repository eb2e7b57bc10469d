/*
 * Keeps the service's counters in relaxed atomics and renders them as Prometheus text exposition.
 * Requests are counted per endpoint and status code with a latency histogram, numbers per lookup
 * status, and reloads, reload failures and connections singly. Render loads each counter
 * separately, so a scrape taken during traffic may combine counts from slightly different moments.
 */
#include "tools/zorvane_serve/metrics.h"

#include <chrono>
#include <cstdio>

namespace serve {
namespace {

// Render names index e by this table while CountRequest indexes by the Endpoint value, so its
// order must follow that enum.
constexpr const char* kEndpointNames[kEndpointCount] = {"lookup_get", "lookup_post", "info",
                                                        "healthz",    "metrics",     "other"};

// %.9g gives at most nine significant digits, so 0.005 prints as "0.005" rather than a long binary
// expansion.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

void Metrics::CountRequest(Endpoint endpoint, unsigned code, double seconds) {
  const auto e = static_cast<std::size_t>(endpoint);
  // An unlisted code leaves c at std::size(kCodes), the extra slot that renders as "other"; this
  // relies on kCodeCount exceeding the list.
  std::size_t c = 0;
  while (c < std::size(kCodes) && kCodes[c] != code) ++c;
  requests_[e][c].fetch_add(1, std::memory_order_relaxed);
  // b ends at the first bucket whose bound is at least seconds; past every bound it lands in the
  // last slot, rendered as +Inf. With bounds 0.1 and 0.5, for instance, 0.3 s lands in b = 1.
  std::size_t b = 0;
  while (b < std::size(kBuckets) && seconds > kBuckets[b]) ++b;
  Latency& latency = latency_[e];
  latency.buckets[b].fetch_add(1, std::memory_order_relaxed);
  latency.count.fetch_add(1, std::memory_order_relaxed);
  // The sum is kept as integer nanoseconds so it can be added atomically; fractions below a
  // nanosecond are dropped by the cast.
  latency.nanoseconds.fetch_add(static_cast<std::uint64_t>(seconds * 1e9),
                                std::memory_order_relaxed);
}

void Metrics::CountNumbers(const std::array<std::uint64_t, zorvane::kStatusCount>& counts) {
  for (std::size_t s = 0; s < counts.size(); ++s) {
    // Zero counts are skipped to spare an atomic add.
    if (counts[s] != 0) numbers_[s].fetch_add(counts[s], std::memory_order_relaxed);
  }
}

void Metrics::CountReload(bool done) {
  (done ? reloads_ : reload_failures_).fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::Render(const Dataset* data) const {
  std::string text;
  auto load = [](const auto& counter) { return counter.load(std::memory_order_relaxed); };

  text +=
      "# HELP zorvane_http_requests_total HTTP requests answered, by endpoint and status code.\n";
  text += "# TYPE zorvane_http_requests_total counter\n";
  for (std::size_t e = 0; e < kEndpointCount; ++e) {
    for (std::size_t c = 0; c < kCodeCount; ++c) {
      const std::uint64_t n = load(requests_[e][c]);
      // Endpoint and code pairs never seen are left out rather than printed as zero.
      if (n == 0) continue;
      const std::string code = c < std::size(kCodes) ? std::to_string(kCodes[c]) : "other";
      text += "zorvane_http_requests_total{endpoint=\"";
      text += kEndpointNames[e];
      text += "\",code=\"" + code + "\"} " + std::to_string(n) + "\n";
    }
  }

  text +=
      "# HELP zorvane_http_request_duration_seconds Time from a request's header read to "
      "its answer sent.\n";
  text += "# TYPE zorvane_http_request_duration_seconds histogram\n";
  for (std::size_t e = 0; e < kEndpointCount; ++e) {
    const Latency& latency = latency_[e];
    const std::string label = std::string("endpoint=\"") + kEndpointNames[e] + "\"";
    std::uint64_t cumulative = 0;
    // Slots are stored singly but printed cumulatively as the histogram format requires, so the
    // +Inf line sums all slots.
    for (std::size_t b = 0; b < kBucketCount; ++b) {
      cumulative += load(latency.buckets[b]);
      const std::string le = b < std::size(kBuckets) ? Number(kBuckets[b]) : "+Inf";
      text += "zorvane_http_request_duration_seconds_bucket{" + label + ",le=\"" + le + "\"} " +
              std::to_string(cumulative) + "\n";
    }
    text += "zorvane_http_request_duration_seconds_sum{" + label + "} " +
            Number(static_cast<double>(load(latency.nanoseconds)) / 1e9) + "\n";
    text += "zorvane_http_request_duration_seconds_count{" + label + "} " +
            std::to_string(load(latency.count)) + "\n";
  }

  text += "# HELP zorvane_numbers_total Numbers looked up, by status.\n";
  text += "# TYPE zorvane_numbers_total counter\n";
  // Every status is printed, zero or not, unlike the request counters.
  for (std::size_t s = 0; s < zorvane::kStatusCount; ++s) {
    text += "zorvane_numbers_total{status=\"";
    text += zorvane::StatusName(static_cast<zorvane::Status>(s));
    text += "\"} " + std::to_string(load(numbers_[s])) + "\n";
  }

  text += "# HELP zorvane_data_info The data in force: 1, with its data version.\n";
  text += "# TYPE zorvane_data_info gauge\n";
  text += "# HELP zorvane_data_rows Rows of the data in force.\n";
  text += "# TYPE zorvane_data_rows gauge\n";
  text += "# HELP zorvane_data_loaded_timestamp_seconds When the data in force was loaded.\n";
  text += "# TYPE zorvane_data_loaded_timestamp_seconds gauge\n";
  // Without data in force only the HELP and TYPE lines of the three data metrics appear.
  if (data != nullptr) {
    // A data version is printable ASCII without blanks; quotes and
    // backslashes are escaped all the same.
    std::string version;
    for (char c : data->database->data_version()) {
      if (c == '"' || c == '\\') version += '\\';
      version += c;
    }
    text += "zorvane_data_info{data_version=\"" + version + "\"} 1\n";
    text += "zorvane_data_rows " + std::to_string(data->database->row_count()) + "\n";
    // The load time prints as seconds with three decimals from whole milliseconds, so 12345 ms
    // becomes "12.345".
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(data->loaded_at.time_since_epoch())
            .count();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    text += "zorvane_data_loaded_timestamp_seconds " + std::string(seconds) + "\n";
  }

  text += "# HELP zorvane_reloads_total Reloads that swapped new data in.\n";
  text += "# TYPE zorvane_reloads_total counter\n";
  text += "zorvane_reloads_total " + std::to_string(load(reloads_)) + "\n";
  text += "# HELP zorvane_reload_failures_total Reloads refused; the old data went on.\n";
  text += "# TYPE zorvane_reload_failures_total counter\n";
  text += "zorvane_reload_failures_total " + std::to_string(load(reload_failures_)) + "\n";
  text += "# HELP zorvane_connections_open Connections open now.\n";
  text += "# TYPE zorvane_connections_open gauge\n";
  text += "zorvane_connections_open " + std::to_string(load(open_)) + "\n";
  text += "# HELP zorvane_connections_refused_total Connections refused past the cap.\n";
  text += "# TYPE zorvane_connections_refused_total counter\n";
  text += "zorvane_connections_refused_total " + std::to_string(load(refused_)) + "\n";
  return text;
}

}  // namespace serve
