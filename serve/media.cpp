/*
 * Parses the Content-Type and Accept headers by hand. A header is cut at commas into ranges, each
 * range at its first ';' into a media type and its parameters, with blanks and tabs trimmed and
 * names and values lower-cased. BodyKindOf and ChooseFormat then compare the type against fixed
 * lower-case names, and WantsHtml looks only at the first text/html range it meets.
 */
#include "serve/media.h"

#include <cstdlib>

namespace serve {
namespace {

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  // An all-blank text gives an empty view rather than a substring with a negative length.
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::string Lower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

// Splits "type/subtype; a=b; c=d" at its first ';'.
std::string_view TakeMediaType(std::string_view* rest) {
  const std::size_t semi = rest->find(';');
  const std::string_view type = Trim(rest->substr(0, semi));
  // Without a ';' the rest is left empty; otherwise it starts just after the ';'.
  rest->remove_prefix(semi == std::string_view::npos ? rest->size() : semi + 1);
  return type;
}

// The value of a parameter "name=value" or name="value", lower-cased.
std::optional<std::string> Parameter(std::string_view params, std::string_view name) {
  while (!params.empty()) {
    const std::size_t semi = params.find(';');
    const std::string_view param = Trim(params.substr(0, semi));
    params.remove_prefix(semi == std::string_view::npos ? params.size() : semi + 1);
    const std::size_t eq = param.find('=');
    // A parameter without '=' or with another name is skipped; the name is compared lower-cased,
    // so the name asked for must be given in lower case.
    if (eq == std::string_view::npos || Lower(Trim(param.substr(0, eq))) != name) continue;
    std::string_view value = Trim(param.substr(eq + 1));
    // Quotes come off only as a matching pair; backslash escapes inside are left as they are.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return Lower(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<BodyKind> BodyKindOf(std::string_view content_type, std::string* error) {
  std::string_view params = content_type;
  const std::string type = Lower(TakeMediaType(&params));
  std::optional<BodyKind> kind;
  // An absent header gives an empty type, which is read as text lines.
  if (type.empty() || type == "text/plain") {
    kind = BodyKind::kLines;
  } else if (type == "application/json") {
    kind = BodyKind::kJsonArray;
  } else {
    *error =
        "the body must be text/plain (one number per line) or application/json (an array "
        "of strings), not " +
        std::string(content_type.substr(0, 100));
    // The echoed header is cut to its first 100 bytes.
    return std::nullopt;
  }
  const std::optional<std::string> charset = Parameter(params, "charset");
  // A missing charset is accepted; a given one is compared lower-cased, with its quotes taken off.
  if (charset && *charset != "utf-8" && *charset != "utf8" && *charset != "us-ascii") {
    *error = "the body must be UTF-8, not " + charset->substr(0, 40);
    return std::nullopt;
  }
  return kind;
}

zorvane::Format ChooseFormat(std::string_view accept) {
  struct Choice {
    std::string_view type;
    zorvane::Format format;
  };
  // In the order that wins a tie.
  static constexpr Choice kChoices[] = {
      {"application/x-ndjson", zorvane::Format::kJsonl},
      {"text/csv", zorvane::Format::kCsv},
      {"text/tab-separated-values", zorvane::Format::kTsv},
  };
  // Indexed like kChoices; a type named twice keeps the q of its last range.
  double best_q[3] = {-1, -1, -1};  // the quality each choice is given, -1 none
  std::string_view rest = accept;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view range = rest.substr(0, comma);
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    const std::string type = Lower(TakeMediaType(&range));
    double q = 1;
    if (const std::optional<std::string> value = Parameter(range, "q")) {
      // strtod reads what digits it can, so an unreadable q becomes 0 and counts as a refusal.
      q = std::strtod(value->c_str(), nullptr);
    }
    for (std::size_t i = 0; i < std::size(kChoices); ++i) {
      // An exact name outranks a wildcard; a wildcard gives no format of
      // its own, so the default stands.
      if (type == kChoices[i].type) best_q[i] = q;
    }
  }
  // Only a strictly higher q wins, so a tie stays with the earlier choice: text/csv;q=0.5 and
  // application/x-ndjson;q=0.5 give JSON Lines.
  std::size_t best = 0;
  for (std::size_t i = 1; i < std::size(kChoices); ++i) {
    if (best_q[i] > best_q[best]) best = i;
  }
  // When nothing was named, or the best has q 0, the default stands: text/csv;q=0 gives JSON
  // Lines.
  return best_q[best] > 0 ? kChoices[best].format : zorvane::Format::kJsonl;
}

std::string_view ContentTypeOf(zorvane::Format format) {
  switch (format) {
    case zorvane::Format::kTsv:
      return "text/tab-separated-values; charset=utf-8";
    case zorvane::Format::kCsv:
      return "text/csv; charset=utf-8; header=present";
    case zorvane::Format::kJsonl:
      return "application/x-ndjson";
  }
  // Reached only for a value outside the enumerators.
  return "application/x-ndjson";
}

bool WantsHtml(std::string_view accept) {
  while (!accept.empty()) {
    const std::size_t comma = accept.find(',');
    std::string_view range = accept.substr(0, comma);
    accept.remove_prefix(comma == std::string_view::npos ? accept.size() : comma + 1);
    if (Lower(TakeMediaType(&range)) != "text/html") continue;
    const std::optional<std::string> q = Parameter(range, "q");
    // A q made only of zeros and dots is a refusal; any other, such as q=0.5, accepts.
    return !q || q->find_first_not_of("0.") != std::string::npos;  // not q=0 or q=0.000
  }
  return false;
}

}  // namespace serve
