// Content types: what a POST body holds (Content-Type) and which record
// format the client wants back (Accept).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "serve/lookup_stream.h"

namespace serve {

// text/plain (also without a Content-Type) holds lines; application/json an
// array of strings. A charset, when given, must be UTF-8 (or US-ASCII).
// Anything else gives nothing and *error says why.
std::optional<BodyKind> BodyKindOf(std::string_view content_type, std::string* error);

// The format the Accept header ranks highest among text/csv,
// text/tab-separated-values and application/x-ndjson, quality values
// honoured, a tie going to JSON Lines, then CSV. JSON Lines when the header
// is absent or names none of them (wildcards included).
zorvane::Format ChooseFormat(std::string_view accept);

std::string_view ContentTypeOf(zorvane::Format format);

// The Accept header names text/html with a quality above 0: a browser
// showing what it gets to a person.
bool WantsHtml(std::string_view accept);

}  // namespace serve
