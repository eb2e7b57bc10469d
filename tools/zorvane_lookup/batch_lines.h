// The loop of the batch lookup: one record for every non-blank input line,
// in input order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libzorvane/judge.h"
#include "libzorvane/lookup_image.h"
#include "libzorvane/records.h"
#include "tools/zorvane_lookup/batch_io.h"
#include "zorvane/database.h"

namespace batch {

enum class Encoding : std::uint8_t { kUtf8, kGbk };

struct LineOptions {
  Encoding encoding = Encoding::kUtf8;
  bool normalize = false;
  // A line that the mobile judgement rejects is also read as a landline or
  // a service number of this database (the one the image and format are
  // of); null without all numbers.
  const zorvane::Database* all_numbers = nullptr;
  // Off only in the tests that compare the fast path with the general one.
  bool fast_path = true;
};

class LineProcessor {
 public:
  LineProcessor(const zorvane::LookupImage& image, const zorvane::RecordFormat& format,
                const LineOptions& options, Output* out);

  // Writes the records of every line of a piece of whole lines (the last
  // line may lack its newline). A line's trailing CR is not part of it; a
  // line of nothing but blanks (space, tab, CR, VT, FF) is skipped. False
  // once the output has failed.
  bool Process(std::string_view piece);

  std::uint64_t records() const;
  std::uint64_t count(zorvane::Status status) const;
  // Records per place: [0] the not_found ones, [p] the ok ones of place p.
  const std::vector<std::uint64_t>& place_counts() const { return place_counts_; }
  // Adds the counts of another processor of the same image (another
  // thread's share of the run).
  void AddCounts(const LineProcessor& other);

 private:
  bool ProcessLine(std::string_view line);

  // What follows a common line's input in its record, by place: the mid of
  // its status, the block's seven digits (zeros here, the line's own in the
  // record) and the tail. One copy instead of three, and the block's place
  // comes with it.
  struct Rest {
    const char* data;
    std::uint32_t size;
    std::uint32_t block_at;
  };
  void BuildRests();

  const zorvane::LookupImage& image_;
  const zorvane::RecordFormat& format_;
  LineOptions options_;
  Output* out_;
  std::size_t fast_record_size_;
  std::string rest_arena_;  // every rest, then kRestSlack bytes
  std::vector<Rest> rests_;
  std::vector<std::uint64_t> place_counts_;
  std::uint64_t rejected_[2] = {0, 0};  // bad_length, bad_prefix
  std::uint64_t others_[2] = {0, 0};    // landline, service
  // Reused for the lines that take the general path.
  std::string shown_;
  std::string gbk_;
  std::string normalized_;
  std::string other_;
};

}  // namespace batch
