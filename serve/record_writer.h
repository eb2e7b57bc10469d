// One record per text, byte for byte the record that zorvane-lookup --batch
// writes for the same line: both write through the library's
// zorvane::RecordWriter, over the dataset's record pieces.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/judge.h"
#include "core/record_writer.h"
#include "core/records.h"
#include "serve/dataset.h"
#include "serve/out_buffer.h"

namespace serve {

class RecordWriter {
 public:
  // The dataset must outlive the writer. With options.all_numbers the records
  // are those of zorvane-lookup --batch --all-numbers.
  RecordWriter(const Dataset& data, zorvane::Format format, zorvane::LookupOptions options);

  // The header line of tsv and csv; empty for jsonl.
  std::string_view header() const { return format_.header(); }

  // Writes the record of a text, cut to kMaxNumberBytes. The records of
  // common texts may be held back until the next Flush, which must come
  // before the output is used.
  void Write(std::string_view text, OutBuffer* out) { (void)writer_.WriteText(text, out); }
  // Writes the records of a run of whole lines of a text body.
  void WriteLines(std::string_view lines, OutBuffer* out) { (void)writer_.WriteLines(lines, out); }
  void Flush(OutBuffer* out) { (void)writer_.Flush(out); }

  // Records written, by zorvane::Status.
  std::array<std::uint64_t, zorvane::kAllStatusCount> counts() const;
  std::uint64_t records() const { return writer_.records(); }

 private:
  const zorvane::RecordFormat& format_;
  zorvane::RecordWriter writer_;
};

}  // namespace serve
