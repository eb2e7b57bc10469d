// Input and output of the batch lookup, built for millions of short lines.
//
// System calls and first touches of fresh memory pages cost more here than
// the lookups, so input and output each go through one buffer, allocated
// once and reused, read and written with plain read() and write() calls of a
// few megabytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "libzorvane/records.h"

namespace batch {

// The output buffer. It holds whole records only and writes them with
// write(); a record is never split between two writes of its own making.
// After a failed write, whatever part of the failed write reached a regular
// file is cut off again, so the file ends with a whole record.
class Output {
 public:
  // Each write() has a cost of its own besides the bytes it moves, so the
  // buffer is large enough that the calls are few.
  static constexpr std::size_t kDefaultCapacity = 1 << 20;

  explicit Output(int fd, std::size_t capacity = kDefaultCapacity);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Room for one record of at most n bytes, plus zorvane::kSlack bytes of scratch
  // after it; null once a write has failed.
  char* Reserve(std::size_t n) {
    if (capacity_ - used_ >= n + zorvane::kSlack) return buffer_.get() + used_;
    return ReserveSlow(n);
  }
  // The record written at the place Reserve gave is complete up to end.
  void Commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

  bool Append(std::string_view text);
  // Writes every buffered record. False on a write error.
  bool Flush();

  bool failed() const { return !error_.empty(); }
  // Why the output failed, e.g. "No space left on device".
  const std::string& error() const { return error_; }

 private:
  char* ReserveSlow(std::size_t n);

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::string error_;
};

// The longest line the batch keeps: a longer line is judged and shown by
// its first kMaxLineBytes bytes, and the rest of it is read past. The window
// takes 11 bytes of a text, which even in four-byte characters come from its
// first 44 bytes, so the cut never changes a verdict; it bounds the memory a
// line without end could take.
inline constexpr std::size_t kMaxLineBytes = 1024;

// One input: a file, or standard input for "-", read through one buffer of
// fixed size, so that memory stays the same however large the input or long
// its lines.
class Input {
 public:
  static constexpr std::size_t kBuffer = std::size_t{4} << 20;

  // The file is opened at once; on failure returns null with a one-line
  // reason in *error.
  static std::unique_ptr<Input> Open(const std::string& name, std::string* error);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The name for messages: the file name, or "standard input".
  const std::string& name() const { return name_; }
  // The bytes still to come when known in advance (a regular file), else -1.
  std::int64_t size() const { return size_; }
  // Bytes read so far.
  std::int64_t consumed() const { return consumed_; }

  // The next piece of whole lines; only the input's last line can come
  // without its newline. A line longer than kMaxLineBytes whose end is not
  // in the buffer yet comes cut to its first kMaxLineBytes bytes, ended by a
  // newline of its own, and the rest of it is read past (the line processor
  // cuts every longer line so). A piece stays valid until the next call.
  // False at the end, and on a read error (then error() says why).
  bool Next(std::string_view* piece);
  const std::string& error() const { return error_; }

 private:
  Input(std::string name, int fd, bool owned, std::int64_t size);
  bool Hand(std::size_t end, std::string_view* piece);
  // Reads more after the filled bytes; false on a read error.
  bool Fill();
  // Reads past the rest of a cut line, up to and without its newline.
  bool SkipRestOfLine();

  std::string name_;
  int fd_;
  bool owned_;
  std::int64_t size_;
  std::int64_t consumed_ = 0;
  std::string error_;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;   // where the bytes not yet handed out begin
  std::size_t filled_ = 0;  // bytes in the buffer
  bool eof_ = false;
  bool skipping_ = false;  // the last piece ended with a cut line
};

}  // namespace batch
