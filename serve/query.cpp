/*
 * Splits a request target into its path and query, accepts absolute targets with an http or https
 * scheme, and percent-decodes query components. ForEachParameter walks the '&'-separated pairs,
 * decodes each name and value with DecodeComponent and hands them to a visitor, stopping at the
 * first error message. ParseLookupQuery and ParseCitiesQuery are such visitors: they fill their
 * structs and refuse unknown or repeated parameters. Client text that goes into an error message
 * passes through Shown first.
 */
#include "serve/query.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace serve {
namespace {

// A hex digit of either case gives its value; any other character gives -1, which DecodeComponent
// takes as a bad escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name for a message: as decoded, with anything but printable ASCII as
// \xHH, and cut, since it comes from a client.
std::string Shown(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (char c : name.substr(0, 64)) {
    const auto u = static_cast<unsigned char>(c);
    // A backslash is escaped as well, so a literal "\x" can't pass for an escape; byte 0x0A shows
    // as "\x0a". Only the first 64 bytes are shown.
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[u >> 4];
      shown += kHex[u & 0xF];
    }
  }
  if (name.size() > 64) shown += "...";
  return shown;
}

// Calls visit(name, has_value, value) for each parameter of a query, decoded,
// in order; stops at the first error, a bad escape or one that visit returns.
template <typename Visit>
std::optional<std::string> ForEachParameter(std::string_view query, Visit visit) {
  std::string name;
  std::string value;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // With no '&' left, amp is npos: the pair is the whole rest and all of it is removed, which
    // ends the loop.
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    if (pair.empty()) continue;  // "a=1&&b=2", a trailing '&'
    const std::size_t eq = pair.find('=');
    // A pair without '=' ("normalize") has no value and decodes an empty one; substr(0, npos)
    // makes the whole pair its name.
    const bool has_value = eq != std::string_view::npos;
    if (!DecodeComponent(pair.substr(0, eq), &name) ||
        !DecodeComponent(has_value ? pair.substr(eq + 1) : std::string_view(), &value)) {
      return "a bad percent escape in the query (a '%' takes two hex digits)";
    }
    if (std::optional<std::string> error = visit(name, has_value, value)) return error;
  }
  return std::nullopt;
}

// An on/off parameter, given at most once.
std::optional<std::string> ReadSwitch(const std::string& name, bool has_value,
                                      const std::string& value, bool* seen, bool* out) {
  if (*seen) return name + " is given twice";
  *seen = true;
  // A bare switch, given without '=', counts as on.
  if (!has_value || value == "1" || value == "true" || value == "yes") {
    *out = true;
  } else if (value == "0" || value == "false" || value == "no") {
    *out = false;
  } else {
    return name + " takes 1 or 0, not " + Shown(value);
  }
  return std::nullopt;
}

}  // namespace

Target SplitTarget(std::string_view target) {
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return {target, {}};
  return {target.substr(0, q), target.substr(q + 1)};
}

std::optional<Target> TargetOf(std::string_view target) {
  for (const std::string_view scheme :
       {std::string_view("http://"), std::string_view("https://")}) {
    // The scheme matches in any case: each target character is lowercased before it is compared
    // with the lowercase scheme.
    const bool same = target.size() >= scheme.size() &&
                      std::equal(scheme.begin(), scheme.end(), target.begin(), [](char a, char b) {
                        return a == std::tolower(static_cast<unsigned char>(b));
                      });
    if (!same) continue;
    const std::size_t path = target.find_first_of("/?", scheme.size());
    if (path == std::string_view::npos) return Target{"/", {}};
    if (target[path] == '?') return Target{"/", target.substr(path + 1)};
    target.remove_prefix(path);
    break;
  }
  // A target that is neither absolute nor starts with '/' (for example "*") is refused.
  if (target.empty() || target.front() != '/') return std::nullopt;
  return SplitTarget(target);
}

bool DecodeComponent(std::string_view text, std::string* out) {
  out->clear();
  out->reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // '+' becomes a space, so a literal plus must arrive as %2B.
    if (c == '+') {
      *out += ' ';
    } else if (c != '%') {
      *out += c;
    } else {
      // A '%' needs two characters after it: "%4" at the end fails, and "a%2Bb" decodes to "a+b".
      if (text.size() - i < 3) return false;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      *out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return true;
}

std::optional<std::string> ParseLookupQuery(std::string_view query, LookupQuery* out) {
  *out = {};
  bool normalize_seen = false;
  bool all_numbers_seen = false;
  return ForEachParameter(
      query,
      [&](const std::string& name, bool has_value,
          const std::string& value) -> std::optional<std::string> {
        if (name == "number") {
          // A second number is refused even when it equals the first.
          if (out->number) return std::string("give one number; POST a list to /v1/lookup");
          out->number = value;
          return std::nullopt;
        }
        if (name == "normalize") {
          return ReadSwitch(name, has_value, value, &normalize_seen, &out->normalize);
        }
        if (name == "all_numbers") {
          return ReadSwitch(name, has_value, value, &all_numbers_seen, &out->all_numbers);
        }
        return "unknown parameter " + Shown(name) +
               " (number, normalize and all_numbers are known)";
      });
}

std::optional<std::string> ParseCitiesQuery(std::string_view query, CitiesQuery* out) {
  *out = {};
  static constexpr std::string_view kKeys[] = {"area_code", "name", "zip"};
  bool seen = false;
  std::optional<std::string> error = ForEachParameter(
      query,
      [&](const std::string& name, bool, const std::string& value) -> std::optional<std::string> {
        const auto key = std::find(std::begin(kKeys), std::end(kKeys), name);
        // Unknown names are checked before repeats, so an unknown parameter is reported even after
        // a valid key.
        if (key == std::end(kKeys)) {
          return "unknown parameter " + Shown(name) + " (area_code, name and zip are known)";
        }
        if (seen) return std::string("give one of area_code, name and zip, once");
        seen = true;
        // The key's position in kKeys is cast to CitiesKey, so the order of kKeys and the enum
        // must agree.
        out->key = static_cast<CitiesKey>(key - std::begin(kKeys));
        out->value = value;
        return std::nullopt;
      });
  // An empty query, or one holding only '&', reaches here without a key and is refused.
  if (!error && !seen) error = "give one of area_code, name and zip";
  return error;
}

}  // namespace serve
