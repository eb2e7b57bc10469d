#include "serve/framing.h"

#include <algorithm>
#include <cctype>

namespace serve {
namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The codings of every field line, lower-cased, their parameters dropped.
// Empty list elements are no codings (RFC 9110 §5.6.1).
std::vector<std::string> CodingsOf(const std::vector<std::string_view>& values) {
  std::vector<std::string> codings;
  for (std::string_view value : values) {
    while (true) {
      const std::size_t comma = value.find(',');
      std::string_view element = value.substr(0, comma);
      element = Trim(element.substr(0, element.find(';')));
      if (!element.empty()) {
        std::string coding(element);
        std::transform(coding.begin(), coding.end(), coding.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        codings.push_back(std::move(coding));
      }
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  }
  return codings;
}

// What a client may see of its own header: printable ASCII, and not too much.
std::string Shown(std::string_view coding) {
  std::string shown;
  for (char c : coding.substr(0, 40)) shown += (c > ' ' && c < 0x7f) ? c : '?';
  return shown;
}

}  // namespace

std::optional<FramingFault> CheckFraming(unsigned version,
                                         const std::vector<std::string_view>& transfer_encodings) {
  if (transfer_encodings.empty()) return std::nullopt;
  // HTTP/1.0 has no transfer codings: a proxy of that version frames the
  // message by its length or its end, whatever this field says.
  if (version < 11) return FramingFault{400, "Transfer-Encoding in an HTTP/1.0 request"};
  const std::vector<std::string> codings = CodingsOf(transfer_encodings);
  if (codings.empty() || codings.back() != "chunked") {
    return FramingFault{400, "the last transfer coding must be chunked"};
  }
  const auto last = codings.end() - 1;
  const auto other = std::find_if(codings.begin(), last,
                                  [](const std::string& coding) { return coding != "chunked"; });
  if (other != last) {
    return FramingFault{501, "the transfer coding " + Shown(*other) + " is not implemented"};
  }
  if (codings.size() > 1) return FramingFault{400, "chunked is applied more than once"};
  return std::nullopt;
}

}  // namespace serve
