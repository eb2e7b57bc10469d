#include "serve/response.h"

#include <boost/beast/http/write.hpp>
#include <chrono>
#include <sstream>
#include <utility>

namespace serve {

namespace http = boost::beast::http;

void SetCommonHeaders(http::fields& fields) {
  fields.set(http::field::server, "zorvane-serve");
  fields.set(http::field::date, HttpDate(std::chrono::system_clock::now()));
  fields.set("X-Content-Type-Options", "nosniff");
  // Every answer, not the pages alone: a JSON or CSV answer opened in a
  // browser, or framed by another site, runs nothing, loads nothing and
  // tells no one where it came from. A page replaces the policy with its
  // own.
  fields.set("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
  fields.set("Referrer-Policy", "no-referrer");
}

Response ResponseOf(Reply reply, unsigned version, bool keep_alive, bool head) {
  Response response;
  response.version(version);
  response.result(reply.status);
  SetCommonHeaders(response);
  response.set(http::field::content_type, reply.content_type);
  if (!reply.allow.empty()) response.set(http::field::allow, reply.allow);
  if (!reply.security_policy.empty()) {
    response.set("Content-Security-Policy", reply.security_policy);
  }
  if (!reply.security_policy_report_only.empty()) {
    response.set("Content-Security-Policy-Report-Only", reply.security_policy_report_only);
  }
  if (!reply.cache_control.empty()) response.set(http::field::cache_control, reply.cache_control);
  if (reply.status == 503) response.set(http::field::retry_after, "1");
  response.keep_alive(keep_alive);
  if (head) {
    response.content_length(reply.body.size());
  } else {
    response.body() = std::move(reply.body);
    response.prepare_payload();
  }
  return response;
}

std::string ResponseBytes(const Response& response) {
  std::ostringstream bytes;
  bytes << response;
  return std::move(bytes).str();
}

}  // namespace serve
