// The answers that are whole before they are sent: a single lookup, a
// reverse lookup, the data's description, the health check and the errors. All are JSON, one
// object ended by a newline.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "serve/dataset.h"
#include "serve/query.h"
#include "serve/record_writer.h"

namespace serve {

struct Reply {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::string_view allow = {};  // the Allow header of a 405
  // A page's Content-Security-Policy (enforced, and report-only) and
  // Cache-Control headers.
  std::string_view security_policy = {};
  std::string_view security_policy_report_only = {};
  std::string_view cache_control = {};
};

// A JSON string, quoted; ill-formed UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view text);

// {"status":N,"error":"message"}
Reply ErrorReply(unsigned status, std::string_view message);

// GET /v1/lookup: the text's jsonl record, as the batch writes it (with its
// newline). The writer counts it.
Reply LookupReply(std::string_view number, RecordWriter* writer);

// GET /v1/cities: {"cities":[{"area_code":..,"province":..,"city":..,
// "zip":..}, ...]}, in the library's order; for a name, each city also has
// "blocks":{"CARRIER":N, ...}, most first. A key that names no city is an
// answer too: an empty list.
Reply CitiesReply(const zorvane::LocationData& db, const CitiesQuery& query);

// GET /v1/info: data version, rows, load time, source, versions, and with
// show_path the database's path.
Reply InfoReply(const Dataset& data, bool show_path);

// GET /healthz: 200 once data is loaded, else 503.
Reply HealthReply(const Dataset* data);

// RFC 3339 in UTC, with milliseconds: 2025-02-01T08:30:00.123Z.
std::string UtcText(std::chrono::system_clock::time_point when);

// HTTP's date (RFC 9110 §5.6.7): Sat, 01 Feb 2025 08:30:00 GMT.
std::string HttpDate(std::chrono::system_clock::time_point when);

}  // namespace serve
