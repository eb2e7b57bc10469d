// The batch's work on two threads that take turns. Each takes the next
// piece of input, looks its lines up into an output buffer of its own and
// writes that buffer in the piece's turn, once the pieces before it are
// written. So one thread's lookups go on while the other's records are
// written, in input order, and records are written from the cache of the
// core that made them instead of crossing to another core first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/lookup_image.h"
#include "core/records.h"
#include "tools/zorvane_lookup/batch_io.h"
#include "tools/zorvane_lookup/batch_lines.h"
#include "tools/zorvane_lookup/batch_turns.h"

namespace batch {

class Relay {
 public:
  // Input bytes a thread takes at a time: their records fit its output
  // buffer, which is written at once, and both fit the core's own cache.
  static constexpr std::size_t kPieceBytes = std::size_t{128} << 10;

  // Told the records so far and the input bytes read so far, after every
  // piece; called by one thread at a time.
  using Progress = std::function<void(std::uint64_t records, std::int64_t bytes)>;

  // The records go to `output`, which both threads write in turns.
  Relay(std::vector<std::unique_ptr<Input>> inputs, os::File output,
        const zorvane::LookupImage& image, const zorvane::RecordFormat& format,
        const LineOptions& options);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Bytes to write before the header (a byte-order mark).
  void StartWith(std::string bytes) { preamble_ = std::move(bytes); }

  // Writes the header, then a record for every line of the inputs, read in
  // turn. False when an input could not be read (the records of the lines
  // before are written) or the output could not be written (nothing is
  // written after the failed write); both threads have ended on return.
  bool Run(const Progress& progress);

  // Why Run stopped early: "cannot read NAME: reason", and the reason a
  // write failed; empty when it did not.
  const std::string& read_error() const { return read_error_; }
  const std::string& write_error() const { return write_error_; }
  // After Run: the counts of every line.
  const LineProcessor& counts() const;

 private:
  struct Worker;
  void Work(Worker* worker);
  // Reads the next piece into buffer and numbers it; false at the end of the
  // last input, after an error, or on a read error.
  bool Take(char* buffer, std::string_view* piece, std::uint64_t* ticket);
  // A piece of this many records is written.
  void Done(std::uint64_t records);
  void WriteFailed(const std::string& error);

  const zorvane::LookupImage& image_;
  const zorvane::RecordFormat& format_;
  const LineOptions options_;
  const os::File output_;
  const Progress* progress_ = nullptr;
  std::string preamble_;
  Turns turns_;
  std::vector<std::unique_ptr<Worker>> workers_;

  std::mutex mutex_;  // guards what follows
  std::vector<std::unique_ptr<Input>> inputs_;
  std::size_t current_ = 0;        // the input being read
  std::int64_t bytes_before_ = 0;  // the bytes of the inputs before it
  std::uint64_t next_ticket_ = 0;
  std::uint64_t records_ = 0;  // written so far
  bool stopped_ = false;
  std::string read_error_;
  std::string write_error_;
};

}  // namespace batch
