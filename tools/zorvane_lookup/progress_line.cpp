/*
 * Builds the bytes that redraw or blank one status line, erasing by escape code where available,
 * else by blank padding to the last width.
 */
#include "tools/zorvane_lookup/progress_line.h"

namespace {

constexpr std::string_view kEraseToEnd = "\x1b[K";

}  // namespace

std::string ProgressLine::Draw(std::string_view text) {
  std::string out = "\r";
  out += text;
  if (erase_ == os::LineErase::kEscape) {
    out += kEraseToEnd;
  } else if (text.size() < width_) {
    // "12/40" after "100/400" gets 7 − 5 = 2 blanks.
    out.append(width_ - text.size(), ' ');
  }
  width_ = text.size();
  return out;
}

std::string ProgressLine::Clear() {
  std::string out = "\r";
  if (erase_ == os::LineErase::kEscape) {
    out += kEraseToEnd;
  } else if (width_ > 0) {
    out.append(width_, ' ');
    out += '\r';
  }
  width_ = 0;
  return out;
}
