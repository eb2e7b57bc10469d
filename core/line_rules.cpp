/*
 * Cuts a byte stream into lines: a line inside one piece is returned as a view of that piece, only
 * a line spanning pieces is copied into held_, and a byte-order mark is matched across calls
 * before any line is cut.
 */
#include "core/line_rules.h"

#include <algorithm>

namespace zorvane {

std::optional<std::string_view> LineText(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = line.substr(0, kMaxLineBytes);
  // An empty line also has no record, since find_first_not_of finds nothing in it.
  if (line.find_first_not_of(" \t\r\v\f") == std::string_view::npos) return std::nullopt;
  return line;
}

void LineSplitter::Hold(std::string_view bytes) {
  // The min stops the subtraction wrapping once held_ is full, so the line's later bytes are
  // dropped.
  const std::size_t room = kMaxLineBytes + 1 - std::min(kMaxLineBytes + 1, held_.size());
  held_.append(bytes.substr(0, room));
}

LineSplitter::Lines LineSplitter::Feed(std::string_view piece) {
  if (!mark_done_) {
    while (!piece.empty() && mark_matched_ < kByteOrderMark.size() &&
           piece.front() == kByteOrderMark[mark_matched_]) {
      ++mark_matched_;
      piece.remove_prefix(1);
    }
    if (mark_matched_ == kByteOrderMark.size()) {
      mark_done_ = true;
    } else if (!piece.empty()) {
      // Not a byte-order mark after all: its first bytes are the line's.
      mark_done_ = true;
      Hold(kByteOrderMark.substr(0, mark_matched_));
    } else {
      // The piece was all mark bytes, so the next piece decides whether they form a mark.
      return {};
    }
  }
  Lines lines;
  const void* first = std::memchr(piece.data(), '\n', piece.size());
  if (first == nullptr) {
    Hold(piece);
    return lines;
  }
  std::size_t at = 0;
  if (!held_.empty()) {
    at = static_cast<std::size_t>(static_cast<const char*>(first) - piece.data());
    Hold(piece.substr(0, at));
    // Swapping into out_ frees held_ for the piece's tail while lines.held still views the
    // finished line.
    out_.swap(held_);
    held_.clear();
    out_ += '\n';
    lines.held = out_;
    ++at;
  }
  if (const std::size_t last = piece.rfind('\n'); last != std::string_view::npos && last >= at) {
    const std::size_t end = last + 1;
    lines.run = piece.substr(at, end - at);
    at = end;
  }
  Hold(piece.substr(at));
  return lines;
}

std::string_view LineSplitter::Finish() {
  if (!mark_done_) {
    mark_done_ = true;
    Hold(kByteOrderMark.substr(0, mark_matched_));
  }
  out_.swap(held_);
  held_.clear();
  return out_;
}

}  // namespace zorvane
