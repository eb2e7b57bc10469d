// A line redrawn in place on standard error, the batch's progress: each
// drawing goes back to the line's start and covers what the one before left.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "os/os.h"

class ProgressLine {
 public:
  explicit ProgressLine(os::LineErase erase) : erase_(erase) {}

  // The bytes that draw text (one line of ASCII, a column a byte) over the
  // last drawing.
  std::string Draw(std::string_view text);
  // The bytes that leave the line empty, the cursor at its start.
  std::string Clear();

 private:
  os::LineErase erase_;
  std::size_t width_ = 0;  // of the last drawing
};
