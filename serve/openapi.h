// GET /v1/openapi.json: the service's description, OpenAPI 3.1, as it is
// (serve/openapi.json, compiled in).
#pragma once

#include "serve/replies.h"

namespace serve {

Reply OpenApiReply();

}  // namespace serve
