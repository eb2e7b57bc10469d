/*
 * Maps a request's method, target and headers to a Routed result, with no socket involved. Route
 * checks the method, then the target's form, then the path: /v1/lookup, the page and its assets, a
 * fixed table of GET-only endpoints, and otherwise a 404. Each branch reads the data slot at most
 * once. A POST is only checked here; its plan comes back holding the dataset for the session to
 * stream.
 */
#include "serve/routes.h"

#include <optional>
#include <string>
#include <utility>

#include "serve/media.h"
#include "serve/openapi.h"
#include "serve/query.h"
#include "serve/record_writer.h"
#include "serve/web_page.h"

namespace serve {

namespace {

Reply MethodNotAllowed(std::string_view allow) {
  Reply reply = ErrorReply(405, "the method is not allowed here; allowed: " + std::string(allow));
  reply.allow = allow;
  return reply;
}

Reply NoData() { return ErrorReply(503, "no data loaded"); }

zorvane::LookupOptions OptionsOf(const LookupQuery& query) {
  return {.normalize = query.normalize, .all_numbers = query.all_numbers};
}

// Fills only endpoint and reply, leaving post empty, ends_connection false and numbers 0, so the
// caller sends the reply whole.
Routed Whole(Endpoint endpoint, Reply reply) {
  Routed routed;
  routed.endpoint = endpoint;
  routed.reply = std::move(reply);
  return routed;
}

Routed GetLookup(std::string_view query, const DataSlot& slot, Metrics& metrics) {
  LookupQuery parsed;
  // The query is checked before the slot is read, so a bad query gets 400 even when no data is
  // loaded.
  if (const std::optional<std::string> error = ParseLookupQuery(query, &parsed)) {
    return Whole(Endpoint::kLookupGet, ErrorReply(400, *error));
  }
  if (!parsed.number) {
    return Whole(Endpoint::kLookupGet, ErrorReply(400, "the number parameter is missing"));
  }
  const std::shared_ptr<const Dataset> data = slot.Get();
  if (!data) return Whole(Endpoint::kLookupGet, NoData());
  // A fresh writer per request, so its counts cover just this one number when they go to the
  // metrics.
  RecordWriter writer(*data, zorvane::Format::kJsonl, OptionsOf(parsed));
  Routed routed = Whole(Endpoint::kLookupGet, LookupReply(*parsed.number, &writer));
  metrics.CountNumbers(writer.counts());
  routed.numbers = 1;
  return routed;
}

// A POST's checks, all before its body is read: a refusal leaves the body
// unread, so the connection cannot go on after it.
Routed PostLookup(const RouteRequest& request, std::string_view query, const DataSlot& slot) {
  auto refuse = [](Reply reply) {
    Routed routed = Whole(Endpoint::kLookupPost, std::move(reply));
    routed.ends_connection = true;
    return routed;
  };
  LookupQuery parsed;
  if (const std::optional<std::string> error = ParseLookupQuery(query, &parsed)) {
    return refuse(ErrorReply(400, *error));
  }
  if (parsed.number) {
    return refuse(ErrorReply(400, "a POST takes its numbers in the body, not in number="));
  }
  std::string error;
  const std::optional<BodyKind> kind = BodyKindOf(request.content_type, &error);
  if (!kind) return refuse(ErrorReply(400, error));
  // Taken once and moved into the plan, so the stream reads the same data even if a reload swaps
  // the slot midway.
  std::shared_ptr<const Dataset> data = slot.Get();
  if (!data) return refuse(NoData());
  Routed routed;
  routed.endpoint = Endpoint::kLookupPost;
  routed.post = PostPlan{std::move(data), *kind, ChooseFormat(request.accept), OptionsOf(parsed)};
  return routed;
}

Reply GetCities(std::string_view query, const Dataset* data) {
  CitiesQuery parsed;
  if (const std::optional<std::string> error = ParseCitiesQuery(query, &parsed)) {
    return ErrorReply(400, *error);
  }
  // As in GetLookup, a bad query is answered 400 before a missing dataset is answered 503.
  if (!data) return NoData();
  return CitiesReply(*data->database, parsed);
}

}  // namespace

Routed Route(const RouteRequest& request, const DataSlot& slot, Metrics& metrics) {
  // Unknown methods get 501 before the target is read. A known but unallowed method gets 405 from
  // the branch of any path the service answers.
  if (request.method == Method::kUnknown) {
    return Whole(Endpoint::kOther, ErrorReply(501, "the method is not implemented"));
  }
  const std::optional<Target> target = TargetOf(request.target);
  if (!target) return Whole(Endpoint::kOther, ErrorReply(400, "the target must be a path"));
  const Target split = *target;
  // HEAD takes the same branches as GET.
  const bool get = request.method == Method::kGet || request.method == Method::kHead;
  if (split.path == "/v1/lookup") {
    if (request.method == Method::kPost) return PostLookup(request, split.query, slot);
    if (get) return GetLookup(split.query, slot, metrics);
    return Whole(Endpoint::kOther, MethodNotAllowed("GET, HEAD, POST"));
  }
  // Only "/" reads the data; asset files are answered without it.
  if (split.path == "/" || IsAsset(split.path)) {
    if (!get) return Whole(Endpoint::kOther, MethodNotAllowed("GET, HEAD"));
    if (split.path != "/") return Whole(Endpoint::kPage, AssetReply(split.path));
    const std::shared_ptr<const Dataset> data = slot.Get();
    return Whole(Endpoint::kPage, PageReply(split.query, data.get()));
  }
  struct Page {
    std::string_view path;
    Endpoint endpoint;
  };
  // Every path here allows only GET and HEAD. The switch below has no case for kMetrics, which
  // falls to default.
  static constexpr Page kPages[] = {{"/v1/cities", Endpoint::kCities},
                                    {"/v1/openapi.json", Endpoint::kOpenApi},
                                    {"/v1/info", Endpoint::kInfo},
                                    {"/healthz", Endpoint::kHealth},
                                    {"/metrics", Endpoint::kMetrics}};
  for (const Page& page : kPages) {
    if (split.path != page.path) continue;
    if (!get) return Whole(Endpoint::kOther, MethodNotAllowed("GET, HEAD"));
    const std::shared_ptr<const Dataset> data = slot.Get();
    switch (page.endpoint) {
      case Endpoint::kCities:
        return Whole(page.endpoint, GetCities(split.query, data.get()));
      case Endpoint::kInfo:
        return Whole(page.endpoint, data ? InfoReply(*data, request.info_shows_path) : NoData());
      case Endpoint::kHealth:
        return Whole(page.endpoint, HealthReply(data.get()));
      case Endpoint::kOpenApi:
        return Whole(page.endpoint, OpenApiReply());
      // Only kMetrics reaches here, given the table above.
      default:
        return Whole(page.endpoint, Reply{200, "text/plain; version=0.0.4; charset=utf-8",
                                          metrics.Render(data.get())});
    }
  }
  // A person who followed a bad link sees the page, with the error on it.
  if (get && WantsHtml(request.accept)) {
    // Any other method, or an Accept that WantsHtml turns down, gets the JSON 404 below.
    return Whole(Endpoint::kOther, ErrorPage(404, "没有这个地址；查询页面就是这一页"));
  }
  return Whole(Endpoint::kOther,
               ErrorReply(404,
                          "no such path; the service answers /, /v1/lookup, /v1/cities, "
                          "/v1/info, /v1/openapi.json, /healthz and /metrics"));
}

}  // namespace serve
