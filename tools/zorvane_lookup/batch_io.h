// Input and output of the batch lookup, built for millions of short lines.
//
// System calls and first touches of fresh memory pages cost more here than
// the lookups, so input and output go through buffers allocated once and
// reused, read and written with plain read() and write() calls of a few
// hundred kilobytes. An input is read into the buffer of the thread that
// looks the piece up, and that thread writes the records from its own
// buffer: no byte is copied between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "libzorvane/records.h"
#include "tools/zorvane_lookup/batch_turns.h"

namespace batch {

// The output buffer. It holds whole records only and writes them with
// write(); a record is never split between two writes of its own making.
// After a failed write, whatever part of the failed write reached a regular
// file is cut off again, so the file ends with a whole record.
class Output {
 public:
  // Each write() has a cost of its own besides the bytes it moves, so the
  // buffer is large enough that the calls are few; and small enough that
  // its records are still in the core's own cache when written.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;

  explicit Output(int fd, std::size_t capacity = kDefaultCapacity);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The records from here to EndPiece are those of the piece of input with
  // this ticket: every write of them waits for its turn.
  void BeginPiece(Turns* turns, std::uint64_t ticket);
  // Writes the rest of the piece's records in its turn and passes the turn
  // on. False on a write error, or when the turns stopped.
  bool EndPiece();

  // Room for one record of at most n bytes, plus zorvane::kSlack bytes of scratch
  // after it; null once a write has failed or the turns stopped.
  char* Reserve(std::size_t n) {
    if (capacity_ - used_ >= n + zorvane::kSlack) return buffer_.get() + used_;
    return ReserveSlow(n);
  }
  // The record written at the place Reserve gave is complete up to end.
  void Commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

  bool Append(std::string_view text);
  // Writes every buffered record (inside a piece, in its turn). False on a
  // write error, or when the turns stopped.
  bool Flush();

  // Why a write failed, e.g. "No space left on device"; empty when none did.
  const std::string& error() const { return error_; }

 private:
  char* ReserveSlow(std::size_t n);
  bool AwaitTurn();

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool broken_ = false;  // a write failed or the turns stopped: nothing more goes out
  std::string error_;
  Turns* turns_ = nullptr;
  std::uint64_t ticket_ = 0;
  bool in_turn_ = false;
};

// The longest line the batch keeps: a longer line is judged and shown by
// its first kMaxLineBytes bytes, and the rest of it is read past. The window
// takes 11 bytes of a text, which even in four-byte characters come from its
// first 44 bytes, so the cut never changes a verdict; it bounds the memory a
// line without end could take.
inline constexpr std::size_t kMaxLineBytes = 1024;

// One input: a file, or standard input for "-", read piece by piece into
// buffers its reader gives, so that memory stays the same however large the
// input or long its lines.
class Input {
 public:
  // The least room a piece's buffer needs: a line cut to kMaxLineBytes and
  // its newline, carried over from the previous piece, and as much to read.
  static constexpr std::size_t kMinBuffer = 2 * (kMaxLineBytes + 1);

  // The file is opened at once; on failure returns null with a one-line
  // reason in *error. With skip_bom, a UTF-8 byte-order mark at its start is
  // not part of its first line.
  static std::unique_ptr<Input> Open(const std::string& name, bool skip_bom, std::string* error);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The name for messages: the file name, or "standard input".
  const std::string& name() const { return name_; }
  // The bytes still to come when known in advance (a regular file), else -1.
  std::int64_t size() const { return size_; }
  // Bytes read so far.
  std::int64_t consumed() const { return consumed_; }

  // Reads the next piece of whole lines into buffer (capacity >= kMinBuffer
  // bytes); only the input's last line can come without its newline. A line
  // longer than kMaxLineBytes whose end is not in the buffer comes cut to
  // its first kMaxLineBytes bytes, ended by a newline of its own, and the
  // rest of it is read past (the line processor cuts every longer line so).
  // The start of a line that the buffer could not complete is kept for the
  // next piece. False at the end, and on a read error (then error() says
  // why).
  bool Next(char* buffer, std::size_t capacity, std::string_view* piece);
  const std::string& error() const { return error_; }

 private:
  Input(std::string name, int fd, bool owned, std::int64_t size, bool skip_bom);
  // Reads more into buffer after its filled bytes, past the rest of a cut
  // line; false on a read error.
  bool Read(char* buffer, std::size_t capacity, std::size_t* filled);
  // Keeps the start of the next line, which the piece did not complete.
  void Carry(std::string_view start);

  std::string name_;
  int fd_;
  bool owned_;
  std::int64_t size_;
  std::int64_t consumed_ = 0;
  std::string error_;
  std::string carry_;
  bool skip_bom_;  // the first bytes may still turn out to be a byte-order mark
  bool eof_ = false;
  bool skipping_ = false;  // the rest of a cut line comes next
};

}  // namespace batch
