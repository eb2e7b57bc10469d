// The routes: which answer a request gets, as plain functions from a
// request's method, target and content headers to a reply, with no socket
// in sight. GET / (the web page and its files), /healthz, /v1/info,
// /v1/lookup?number=, /v1/cities, /v1/openapi.json and /metrics are
// answered whole here; a POST to /v1/lookup is checked here
// and handed back as a plan for the session to stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/records.h"
#include "serve/dataset.h"
#include "serve/lookup_stream.h"
#include "serve/metrics.h"
#include "serve/replies.h"

namespace serve {

// kOther: a method HTTP defines that the service allows nowhere (405);
// kUnknown: one HTTP does not define (501).
enum class Method : std::uint8_t { kGet, kHead, kPost, kOther, kUnknown };

struct RouteRequest {
  Method method = Method::kGet;
  std::string_view target;        // origin or absolute form for any known path
  std::string_view content_type;  // read for a POST only
  std::string_view accept;        // read for a POST only
  bool info_shows_path = false;   // the operator's --info-shows-path
};

// A POST /v1/lookup that passed its checks: the data it reads (held for
// the whole stream) and how its body is read and answered.
struct PostPlan {
  std::shared_ptr<const Dataset> data;
  BodyKind kind = BodyKind::kLines;
  zorvane::Format format = zorvane::Format::kJsonl;
  zorvane::LookupOptions options;
};

struct Routed {
  Endpoint endpoint = Endpoint::kOther;
  Reply reply;                   // the whole answer, when there is no plan
  std::optional<PostPlan> post;  // a lookup whose body is streamed
  bool ends_connection = false;  // a POST refused with its body unread
  std::uint64_t numbers = 0;     // looked up for this answer
};

// The data is taken from the slot once per request; the metrics count the
// numbers a GET looks up and render GET /metrics.
Routed Route(const RouteRequest& request, const DataSlot& data, Metrics& metrics);

}  // namespace serve
