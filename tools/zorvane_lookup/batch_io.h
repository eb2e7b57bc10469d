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

#include "core/line_rules.h"
#include "core/record_writer.h"
#include "core/records.h"
#include "os/os.h"
#include "tools/zorvane_lookup/batch_turns.h"

namespace batch {

// The output buffer. It holds whole records only and writes them with
// one write; a record is never split between two writes of its own making.
// After a failed write, whatever part of the failed write reached a regular
// file is cut off again, so the file ends with a whole record.
class Output final : public zorvane::RecordSink {
 public:
  // Each write() has a cost of its own besides the bytes it moves, so the
  // buffer is large enough that the calls are few; and small enough that
  // its records are still in the core's own cache when written.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;

  explicit Output(os::File file, std::size_t capacity = kDefaultCapacity);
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
  char* Reserve(std::size_t n) override {
    if (capacity_ - used_ >= n + zorvane::kSlack) return buffer_.get() + used_;
    return ReserveSlow(n);
  }
  // The record written at the place Reserve gave is complete up to end.
  void Commit(char* end) override { used_ = static_cast<std::size_t>(end - buffer_.get()); }

  bool Append(std::string_view text);
  // Writes every buffered record (inside a piece, in its turn). False on a
  // write error, or when the turns stopped.
  bool Flush();

  // Why a write failed, e.g. "No space left on device"; empty when none did.
  const std::string& error() const { return error_; }

 private:
  char* ReserveSlow(std::size_t n);
  bool AwaitTurn();

  os::File file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool broken_ = false;  // a write failed or the turns stopped: nothing more goes out
  std::string error_;
  Turns* turns_ = nullptr;
  std::uint64_t ticket_ = 0;
  bool in_turn_ = false;
};

// One input: a file, or standard input for "-", read piece by piece into
// buffers its reader gives, so that memory stays the same however large the
// input or long its lines. Its lines are cut by the library's line rules
// (line_rules.h), as the service cuts a body's.
class Input {
 public:
  // The least room a piece's buffer needs: the line held over from the
  // previous piece, and at least as much to read.
  static constexpr std::size_t kMinBuffer =
      zorvane::LineSplitter::kMaxHeld + zorvane::kMaxLineBytes;

  // The file is opened at once; on failure returns null with a one-line
  // reason in *error. With skip_bom, a UTF-8 byte-order mark at its start is
  // not part of its first line.
  static std::unique_ptr<Input> Open(const std::string& name, bool skip_bom, std::string* error);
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
  // begun in an earlier read comes cut to its first kMaxLineBytes + 1 bytes,
  // ended by its newline, and the rest of it is read past (the line
  // processor cuts every longer line to kMaxLineBytes). False at the end,
  // and on a read error (then error() says why).
  bool Next(char* buffer, std::size_t capacity, std::string_view* piece);
  const std::string& error() const { return error_; }

 private:
  Input(std::string name, os::File file, std::int64_t size, bool skip_bom);
  // Reads what comes next into buffer; false on a read error.
  bool Read(char* buffer, std::size_t capacity, std::size_t* got);

  std::string name_;
  os::File file_;
  std::int64_t size_;
  std::int64_t consumed_ = 0;
  std::string error_;
  zorvane::LineSplitter lines_;
  bool eof_ = false;
  bool finished_ = false;  // the last line, without its newline, is handed out
};

}  // namespace batch
