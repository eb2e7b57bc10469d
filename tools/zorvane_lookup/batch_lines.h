// The loop of the batch lookup: one record for every non-blank input line,
// in input order. The line rules, the judgement and the records are the
// library's (zorvane::RecordWriter), shared with the service.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/lookup_image.h"
#include "core/record_writer.h"
#include "core/records.h"
#include "tools/zorvane_lookup/batch_io.h"
#include "zorvane/database.h"

namespace batch {

using Encoding = zorvane::InputEncoding;
using LineOptions = zorvane::WriterOptions;

class LineProcessor {
 public:
  LineProcessor(const zorvane::LookupImage& image, const zorvane::RecordFormat& format,
                const LineOptions& options, Output* out)
      : writer_(image, format, options), out_(out) {}

  // Writes the records of every line of a piece of whole lines (the last
  // line may lack its newline). A line's trailing CR is not part of it; a
  // line of nothing but blanks (space, tab, CR, VT, FF) is skipped. False
  // once the output has failed.
  bool Process(std::string_view piece) { return writer_.WriteLines(piece, out_); }

  std::uint64_t records() const { return writer_.records(); }
  std::uint64_t count(zorvane::Status status) const { return writer_.count(status); }
  // Records per place: [0] the not_found ones, [p] the ok ones of place p.
  const std::vector<std::uint64_t>& place_counts() const { return writer_.place_counts(); }
  // Adds the counts of another processor of the same image (another
  // thread's share of the run).
  void AddCounts(const LineProcessor& other) { writer_.AddCounts(other.writer_); }

 private:
  zorvane::RecordWriter writer_;
  Output* out_;
};

}  // namespace batch
