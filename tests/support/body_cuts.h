// Every way a streamed body can arrive: in two pieces cut at each byte, and
// byte by byte. For the tests of what reads a body piece by piece.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zorvane_test {

inline std::vector<std::vector<std::string_view>> Cuts(std::string_view body) {
  std::vector<std::vector<std::string_view>> cuts;
  for (std::size_t at = 0; at <= body.size(); ++at) {
    cuts.push_back({body.substr(0, at), body.substr(at)});
  }
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < body.size(); ++i) bytes.push_back(body.substr(i, 1));
  cuts.push_back(bytes);
  return cuts;
}

}  // namespace zorvane_test
