// How a stream of lines is read, the same for zorvane-lookup --batch and the
// service's text bodies, so that both give a line the same record:
//
//   - a UTF-8 byte-order mark at the start of the stream is not part of its
//     first line (where the stream is UTF-8);
//   - a line ends at LF, and a trailing CR is not part of it;
//   - a line is cut to its first kMaxLineBytes bytes;
//   - a line of nothing but blanks (space, tab, CR, VT, FF) has no record.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// The longest line kept: a longer line is judged and shown by its first
// kMaxLineBytes bytes, and the rest of it is read past. The window takes 11
// bytes of a text, which even in four-byte characters come from its first 44
// bytes, so the cut never changes a verdict; it bounds the memory a line
// without end could take.
inline constexpr std::size_t kMaxLineBytes = 1024;

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text of a line without its newline: its trailing CR dropped, cut to
// kMaxLineBytes; nothing for a blank line.
std::optional<std::string_view> LineText(std::string_view line);

// Calls f with the text of every line of a run of whole lines (the last may
// lack its newline) that has one.
template <class F>
void ForEachLineText(std::string_view lines, F&& f) {
  while (!lines.empty()) {
    const void* nl = std::memchr(lines.data(), '\n', lines.size());
    const std::size_t end =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - lines.data())
                      : lines.size();
    if (const std::optional<std::string_view> text = LineText(lines.substr(0, end))) f(*text);
    lines.remove_prefix(nl != nullptr ? end + 1 : end);
  }
}

// Cuts a stream, arriving in pieces of any size, into runs of whole lines,
// each line ended by its LF. The lines of a piece are handed back as views of
// the piece itself; only a line begun in an earlier piece is held here, cut to
// its first kMaxLineBytes + 1 bytes (enough to tell a trailing CR within the
// cut; the rest is read past), so the memory held is bounded whatever the
// stream.
class LineSplitter {
 public:
  explicit LineSplitter(bool skip_byte_order_mark = true) : mark_done_(!skip_byte_order_mark) {}

  // The whole lines a piece completes: the line begun before it (held here),
  // then a run of lines that lies in the piece. Views valid until the next
  // call.
  struct Lines {
    std::string_view held;
    std::string_view run;
  };
  Lines Feed(std::string_view piece);
  // The stream has ended: its last line when it has no LF (without one),
  // else nothing. Valid until the next call.
  std::string_view Finish();

  // The most that Lines::held takes, its LF included.
  static constexpr std::size_t kMaxHeld = kMaxLineBytes + 2;

 private:
  void Hold(std::string_view bytes);

  std::size_t mark_matched_ = 0;  // bytes of a byte-order mark seen at the start
  bool mark_done_;
  std::string held_;  // the start of a line whose LF has not come
  std::string out_;   // the held line handed out
};

}  // namespace zorvane
