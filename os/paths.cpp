// Paths to and from UTF-8, the same on every system: through char8_t, which
// std::filesystem converts as UTF-8 whatever the locale or code page.
#include "os/os.h"

namespace os {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace os
