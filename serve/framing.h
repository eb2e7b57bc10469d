// A request's Transfer-Encoding, judged before anything reads its body.
//
// A proxy in front of the service and the service must agree where a body
// ends, or the bytes of one client's body become another's request (request
// smuggling). So only the framing that every reader agrees on passes: no
// Transfer-Encoding at all, or "chunked" alone as the last and only coding of
// an HTTP/1.1 request (RFC 9112 §6.1, §6.3). Everything else is refused and
// its connection closed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serve {

struct FramingFault {
  unsigned status;  // 400 for framing no reader can trust, 501 for a coding not implemented
  std::string message;
};

// `version` as Beast gives it (10, 11); `transfer_encodings` holds the
// values of every Transfer-Encoding field line, in order (none: no field).
std::optional<FramingFault> CheckFraming(unsigned version,
                                         const std::vector<std::string_view>& transfer_encodings);

}  // namespace serve
