// The records of texts, for zorvane-lookup --batch and the service alike:
// each text judged in the library's one order (LocationData::Judge) and
// its record put together from the record pieces (records.h), so the two
// programs write the same bytes for the same line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/location_data.h"
#include "core/lookup_image.h"
#include "core/records.h"
#include "zorvane/database.h"

namespace zorvane {

// Where records are written, in place: room is reserved for a record (or a
// run of them), filled, and committed.
class RecordSink {
 public:
  virtual ~RecordSink() = default;

  // Room for n bytes and kSlack bytes of scratch after them; null once the
  // output has failed.
  virtual char* Reserve(std::size_t n) = 0;
  // What was written at the place Reserve gave ends at end.
  virtual void Commit(char* end) = 0;

 protected:
  RecordSink() = default;
  RecordSink(const RecordSink&) = default;
  RecordSink& operator=(const RecordSink&) = default;
};

enum class InputEncoding : std::uint8_t { kUtf8, kGbk };

struct WriterOptions {
  // The texts' encoding; a record always shows UTF-8.
  InputEncoding encoding = InputEncoding::kUtf8;
  bool normalize = false;
  // A text that the mobile judgement rejects is also read as a landline or
  // a service number of this database (the one the image and format are
  // of); null without all numbers.
  const LocationData* all_numbers = nullptr;
  // Off only in the tests that compare the fast path with the general one.
  bool fast_path = true;
};

class RecordWriter {
 public:
  RecordWriter(const LookupImage& image, const RecordFormat& format, const WriterOptions& options);

  // The records of every line of a run of whole lines (the last may lack its
  // LF), read by the line rules (line_rules.h). Any record held back by
  // WriteText goes first. False once the sink has failed.
  bool WriteLines(std::string_view lines, RecordSink* out);
  // The record of one text as it stands (cut to kMaxLineBytes; blank or
  // empty, it has a record too). A common text's record may be held back
  // until the next call or Flush, which must come before the output is used.
  bool WriteText(std::string_view text, RecordSink* out);
  bool Flush(RecordSink* out);

  std::uint64_t records() const;
  std::uint64_t count(Status status) const;
  // Records per place of the image: [0] the not_found ones, [p] the ok ones
  // of place p.
  const std::vector<std::uint64_t>& place_counts() const { return place_counts_; }
  // Adds the counts of another writer of the same image (another thread's
  // share of a run).
  void AddCounts(const RecordWriter& other);

 private:
  // The length of a run of common texts, whose places are looked up
  // together, so that the misses in the block table overlap instead of
  // queueing behind each other.
  static constexpr std::size_t kRun = 32;

  // Writes the records of n common texts: the eleven digits at text[i],
  // block[i] their block.
  bool PutRun(const char* const* text, const std::uint32_t* block, std::size_t n, RecordSink* out);
  // The record of any text (cut already), the window's whole way if need be.
  bool PutOne(std::string_view text, RecordSink* out);

  const LookupImage& image_;
  const RecordFormat& format_;
  WriterOptions options_;
  std::size_t fast_record_size_;
  std::vector<std::uint64_t> place_counts_;
  std::array<std::uint64_t, kAllStatusCount> other_counts_{};  // all but ok and not_found
  // Common texts of WriteText waiting for their records.
  struct Held {
    char digits[16];
    std::uint32_t block;
  };
  std::array<Held, kRun> held_{};
  std::size_t held_count_ = 0;
  // Reused for the texts that take the general path.
  std::string shown_;
  std::string scratch_;
};

}  // namespace zorvane
