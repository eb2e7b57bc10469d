/*
 * Serves the compiled-in OpenAPI description as a 200 JSON reply.
 */
#include "serve/openapi.h"

#include <string>

namespace zorvane_embedded {
extern const std::string_view kOpenApiJson;
}

namespace serve {

Reply OpenApiReply() {
  // The text is copied into each reply.
  return Reply{200, "application/json", std::string(zorvane_embedded::kOpenApiJson)};
}

}  // namespace serve
