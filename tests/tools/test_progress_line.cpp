// The batch's progress line redrawn in place: a console that reads the
// erase-in-line sequence gets it; one that would print it as text gets
// blanks over what the longer drawing before left, and no escape at all.
#include "tools/zorvane_lookup/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  os::LineErase erase;
  std::vector<std::string> drawings;  // then the line is cleared
  std::vector<std::string> bytes;     // of each drawing, then of the clearing
};

TEST(ProgressLine, CoversWhatTheDrawingBeforeLeft) {
  const os::LineErase escape = os::LineErase::kEscape;
  const os::LineErase blanks = os::LineErase::kBlanks;
  const Case cases[] = {
      {escape, {}, {"\r\x1b[K"}},
      {escape, {"10%", "100%", "9%"}, {"\r10%\x1b[K", "\r100%\x1b[K", "\r9%\x1b[K", "\r\x1b[K"}},
      // Nothing drawn: nothing to cover.
      {blanks, {}, {"\r"}},
      // Longer, the same, shorter, empty: each covers the last one's width.
      {blanks,
       {"10%", "100%", "100%", "9%", ""},
       {"\r10%", "\r100%", "\r100%", "\r9%  ", "\r  ", "\r"}},
      {blanks, {"1:05 elapsed"}, {"\r1:05 elapsed", "\r            \r"}},
  };
  for (const Case& c : cases) {
    ProgressLine line(c.erase);
    std::vector<std::string> bytes;
    for (const std::string& text : c.drawings) bytes.push_back(line.Draw(text));
    bytes.push_back(line.Clear());
    EXPECT_EQ(bytes, c.bytes) << "drawings: " << ::testing::PrintToString(c.drawings);
    if (c.erase == blanks) {
      for (const std::string& b : bytes) EXPECT_EQ(b.find('\x1b'), std::string::npos);
    }
  }
}

}  // namespace
