// The service's counters, in the Prometheus text format at /metrics:
//
//   zorvane_http_requests_total{endpoint,code}       requests, by the status
//                                                    sent ("other" when none
//                                                    was)
//   zorvane_http_request_duration_seconds{endpoint}  latency histogram, from
//                                                    the request's header read
//                                                    to its answer sent
//   zorvane_numbers_total{status}                    numbers looked up (landline
//                                                    and service only with
//                                                    all_numbers)
//   zorvane_data_info{data_version}                  1 for the data in force
//   zorvane_data_rows, zorvane_data_loaded_timestamp_seconds
//   zorvane_reloads_total, zorvane_reload_failures_total
//   zorvane_connections_open, zorvane_connections_refused_total
//   zorvane_connection_failures_total                connections ended by a
//                                                    failure of their own
//                                                    (memory, say)
//   zorvane_spool_bytes                              answers on disk waiting
//                                                    for their clients
//   zorvane_log_lines_dropped_total                  access-log lines the log
//                                                    could not keep up with
//
// Counting is lock-free (relaxed atomics): the counters are read together
// only for /metrics, where a request counted a moment late does no harm.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/judge.h"
#include "serve/dataset.h"

namespace serve {

enum class Endpoint : std::uint8_t {
  kLookupGet,
  kLookupPost,
  kInfo,
  kHealth,
  kMetrics,
  kCities,
  kPage,     // the web page and its script and style
  kOpenApi,  // the service's description
  kOther,    // unknown paths, and requests that could not be read
};
inline constexpr std::size_t kEndpointCount = 9;

// The disk that the spools of all connections (spool.h) may hold at once,
// and what they hold now.
struct SpoolBudget {
  std::uint64_t limit = std::uint64_t{4} << 30;
  std::atomic<std::uint64_t> used{0};
};

class Metrics {
 public:
  SpoolBudget spool;

  void CountRequest(Endpoint endpoint, unsigned code, double seconds);
  void CountNumbers(const std::array<std::uint64_t, zorvane::kAllStatusCount>& counts);
  void CountReload(bool done);
  void CountConnection(int delta) { open_.fetch_add(delta, std::memory_order_relaxed); }
  void CountRefused() { refused_.fetch_add(1, std::memory_order_relaxed); }
  void CountConnectionFailure() { failures_.fetch_add(1, std::memory_order_relaxed); }
  void CountLogLineDropped() { log_dropped_.fetch_add(1, std::memory_order_relaxed); }

  std::int64_t open_connections() const { return open_.load(std::memory_order_relaxed); }

  // The text format, with the data in force (null: none).
  std::string Render(const Dataset* data) const;

 private:
  // The status codes the service gives; any other is counted as "other".
  static constexpr unsigned kCodes[] = {100, 200, 400, 404, 405, 408, 411,
                                        413, 414, 421, 431, 500, 501, 503};
  static constexpr std::size_t kCodeCount = std::size(kCodes) + 1;
  static constexpr double kBuckets[] = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                        0.05,   0.1,     0.25,   0.5,   1,      2.5,   5,    10};
  static constexpr std::size_t kBucketCount = std::size(kBuckets) + 1;  // and +Inf

  struct Latency {
    std::array<std::atomic<std::uint64_t>, kBucketCount> buckets{};  // not cumulative
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> nanoseconds{0};
  };

  std::array<std::array<std::atomic<std::uint64_t>, kCodeCount>, kEndpointCount> requests_{};
  std::array<Latency, kEndpointCount> latency_{};
  std::array<std::atomic<std::uint64_t>, zorvane::kAllStatusCount> numbers_{};
  std::atomic<std::uint64_t> reloads_{0};
  std::atomic<std::uint64_t> reload_failures_{0};
  std::atomic<std::int64_t> open_{0};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::uint64_t> failures_{0};
  std::atomic<std::uint64_t> log_dropped_{0};
};

}  // namespace serve
