// The request target of the service: its path, and the queries of a lookup
// (number, normalize, all_numbers) and of a reverse lookup (area_code, name
// or zip), decoded as a form (percent escapes, '+' a blank).
#pragma once

#include <cstdint>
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

// The path and query of an origin-form target, or of an absolute-form one
// ("http://host/path?query", which RFC 9112 §3.2.2 has a server accept):
// its scheme and authority are dropped, as the service answers by whatever
// name it is reached. Nothing for any other form.
std::optional<Target> TargetOf(std::string_view target);

// Percent-decodes a query component into *out, '+' standing for a blank.
// False when a '%' is not followed by two hex digits.
bool DecodeComponent(std::string_view text, std::string* out);

struct LookupQuery {
  std::optional<std::string> number;  // decoded, as given
  bool normalize = false;
  bool all_numbers = false;
};

// Reads a lookup's query: number (at most once), normalize and all_numbers
// (each at most once: 1, true, yes, or no value for on; 0, false, no for
// off). Any other parameter, or a bad escape, is an error: returns its
// message, or nothing when the query is good.
std::optional<std::string> ParseLookupQuery(std::string_view query, LookupQuery* out);

// The cities of an area code, of a name or of a postal code.
enum class CitiesKey : std::uint8_t { kAreaCode, kName, kZip };

struct CitiesQuery {
  CitiesKey key = CitiesKey::kAreaCode;
  std::string value;  // decoded, as given
};

// Reads a reverse lookup's query: exactly one of area_code, name and zip.
// None, two, an unknown parameter or a bad escape is an error, as above.
std::optional<std::string> ParseCitiesQuery(std::string_view query, CitiesQuery* out);

}  // namespace serve
