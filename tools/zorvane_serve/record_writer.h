// One record per text, byte for byte the record that zorvane-lookup --batch
// writes for the same line: the text is judged by the library's judgement
// and the record is put together from the library's record pieces.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "libzorvane/judge.h"
#include "libzorvane/records.h"
#include "tools/zorvane_serve/dataset.h"
#include "tools/zorvane_serve/out_buffer.h"

namespace serve {

class RecordWriter {
 public:
  // The dataset must outlive the writer. With options.all_numbers the records
  // are those of zorvane-lookup --batch --all-numbers.
  RecordWriter(const Dataset& data, zorvane::Format format, zorvane::LookupOptions options);

  // The header line of tsv and csv; empty for jsonl.
  std::string_view header() const { return format_.header(); }

  // Writes the record of a text (cut to kMaxNumberBytes, as the caller
  // has already done for lines). The records of common texts may be held
  // back until the next Flush, which must come before the output is used.
  void Write(std::string_view text, OutBuffer* out);
  void Flush(OutBuffer* out);

  // Records written, by zorvane::Status.
  const std::array<std::uint64_t, zorvane::kAllStatusCount>& counts() const { return counts_; }

 private:
  const zorvane::Database& database_;
  const zorvane::LookupImage& image_;
  const zorvane::RecordFormat& format_;
  zorvane::LookupOptions options_;
  std::array<std::uint64_t, zorvane::kAllStatusCount> counts_{};
  std::size_t fast_record_size_;
  // Common texts waiting for their records: their places are looked up
  // together, so that the misses in the block table overlap instead of
  // queueing behind each other.
  static constexpr std::size_t kRun = 32;
  struct Pending {
    char digits[12];
    std::uint32_t block;
  };
  std::array<Pending, kRun> pending_;
  std::size_t pending_count_ = 0;
  std::string shown_;
  std::string scratch_;
};

}  // namespace serve
