// The request target of the service: its path, and the query of a lookup
// (number and normalize), decoded as a form (percent escapes, '+' a blank).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace serve {

struct Target {
  std::string_view path;
  std::string_view query;  // after '?', without it; empty when none
};

// Splits an origin-form target ("/path?query"); a fragment has no business
// in a request and is left in the query, where it fails as any bad byte.
Target SplitTarget(std::string_view target);

// Percent-decodes a query component into *out, '+' standing for a blank.
// False when a '%' is not followed by two hex digits.
bool DecodeComponent(std::string_view text, std::string* out);

struct LookupQuery {
  std::optional<std::string> number;  // decoded, as given
  bool normalize = false;
};

// Reads a lookup's query: number (at most once) and normalize (1, true, yes,
// or no value for on; 0, false, no for off). Any other parameter, or a bad
// escape, is an error: returns its message, or nothing when the query is
// good.
std::optional<std::string> ParseLookupQuery(std::string_view query, LookupQuery* out);

}  // namespace serve
