/*
 * Builds the answers that are complete before they are sent, writing JSON by hand through one
 * quoting helper. It also formats times, once for the body's RFC 3339 text and once for HTTP's
 * Date header. Bodies assembled here by appending end with a newline.
 */
#include "serve/replies.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "base/utf.h"
#include "serve/body_split.h"

namespace serve {

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Sanitized first, so the loop sees only well-formed UTF-8 and copies multibyte sequences
  // unchanged: bytes 0x80 and up are never escaped.
  const std::string valid = base::SanitizeUtf8(text);
  std::string quoted = "\"";
  for (char c : valid) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20) {
      quoted += "\\u00";
      quoted += kHex[u >> 4];
      quoted += kHex[u & 0xF];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

Reply ErrorReply(unsigned status, std::string_view message) {
  return {status, "application/json",
          "{\"status\":" + std::to_string(status) + ",\"error\":" + JsonString(message) + "}\n"};
}

Reply LookupReply(std::string_view number, RecordWriter* writer) {
  OutBuffer out;
  // The text is cut to kMaxNumberBytes here as well. Flush is required because the writer may hold
  // a record back.
  writer->Write(number.substr(0, kMaxNumberBytes), &out);
  writer->Flush(&out);
  return {200, "application/json", std::string(out.view())};
}

Reply CitiesReply(const zorvane::LocationData& db, const CitiesQuery& query) {
  std::vector<zorvane::City> cities;
  switch (query.key) {
    case CitiesKey::kAreaCode:
      cities = db.area_codes().OfCode(query.value);
      break;
    case CitiesKey::kName:
      cities = db.area_codes().Named(query.value);
      break;
    case CitiesKey::kZip:
      cities = db.area_codes().OfZip(query.value);
      break;
  }
  std::string body = "{\"cities\":[";
  for (const zorvane::City& c : cities) {
    // A comma goes before every object but the first; the body ends in '[' only until the first
    // city is added.
    if (body.back() != '[') body += ',';
    body += "{\"area_code\":" + JsonString(c.area_code);
    body += ",\"province\":" + JsonString(c.province);
    body += ",\"city\":" + JsonString(c.city);
    body += ",\"zip\":" + JsonString(c.zip);
    // Per-carrier block counts are added only for a name lookup, in the order BlocksOf gives them.
    if (query.key == CitiesKey::kName) {
      body += ",\"blocks\":{";
      for (const zorvane::CarrierBlocks& b : db.BlocksOf(c)) {
        if (body.back() != '{') body += ',';
        body += JsonString(b.carrier) + ":" + std::to_string(b.blocks);
      }
      body += '}';
    }
    body += '}';
  }
  body += "]}\n";
  return {200, "application/json", std::move(body)};
}

Reply InfoReply(const Dataset& data, bool show_path) {
  const zorvane::LocationData& db = *data.database;
  const auto loaded_at =
      std::chrono::duration_cast<std::chrono::seconds>(data.loaded_at.time_since_epoch()).count();
  std::string body = "{\"data_version\":" + JsonString(db.data_version());
  body += ",\"rows\":" + std::to_string(db.row_count());
  body += ",\"loaded_at\":" + JsonString(UtcText(data.loaded_at));
  body += ",\"loaded_at_unix\":" + std::to_string(loaded_at);
  if (show_path) body += ",\"database\":" + JsonString(db.path());
  // Where the answers come from: the file's lookup image, or its table
  // when the image is missing or stale (the notice says which).
  body += ",\"source\":";
  body += db.notice().empty() ? "\"image\"" : "\"table\"";
  body += ",\"library_version\":" + JsonString(zorvane::Version());
  body += "}\n";
  return {200, "application/json", std::move(body)};
}

// A null dataset means nothing is loaded yet, so the check answers 503 rather than 200.
Reply HealthReply(const Dataset* data) {
  if (data == nullptr) return ErrorReply(503, "no data loaded");
  return {
      200, "application/json",
      "{\"status\":\"ok\",\"data_version\":" + JsonString(data->database->data_version()) + "}\n"};
}

std::string UtcText(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Floored, not rounded, then split at midnight: 08:30:00.1239 becomes 08:30:00.123. floor<days>
  // keeps times before 1970 on the right day.
  const auto ms = floor<milliseconds>(when);
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss time{ms - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

std::string HttpDate(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Whole seconds only, since HTTP dates carry no fraction.
  const auto s = floor<seconds>(when);
  const auto day = floor<days>(s);
  const year_month_day date{day};
  const hh_mm_ss time{s - day};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                kDays[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace serve
