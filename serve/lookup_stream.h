// A POST lookup: the body's numbers in, their records out, piece by piece.
//
// Memory stays bounded: a piece's records go to the caller's buffer, which
// the caller sends on before it feeds the next piece; a splitter keeps at
// most one unfinished number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/line_rules.h"
#include "serve/body_split.h"
#include "serve/dataset.h"
#include "serve/out_buffer.h"
#include "serve/record_writer.h"

namespace serve {

// What a piece of body can make: its records are at most
// kMostRecordBytesPerByte times its bytes, plus one record of the longest
// text (a number that began in an earlier piece). The worst is a body of
// two-byte lines, each a record of every field, written as JSON Lines.
inline constexpr std::size_t kMostRecordBytesPerByte = 96;
inline constexpr std::size_t kMostRecordBytes = std::size_t{8} << 10;

enum class BodyKind : std::uint8_t { kLines, kJsonArray };

class LookupStream {
 public:
  // The dataset must outlive the stream.
  LookupStream(const Dataset& data, BodyKind kind, zorvane::Format format,
               zorvane::LookupOptions options);

  // The header line of tsv and csv (nothing for jsonl).
  void Begin(OutBuffer* out) { out->Append(writer_.header()); }
  // Writes the records of the numbers that the piece completes. False on an
  // error in the body (error() says what).
  bool Feed(std::string_view piece, OutBuffer* out);
  // The body is complete: the records of what remains.
  bool Finish(OutBuffer* out);

  const std::string& error() const { return json_.error(); }
  std::uint64_t numbers() const { return writer_.records(); }
  std::array<std::uint64_t, zorvane::kAllStatusCount> counts() const { return writer_.counts(); }

 private:
  BodyKind kind_;
  RecordWriter writer_;
  // A text body's lines go to the writer in runs, straight from the pieces.
  zorvane::LineSplitter lines_;
  JsonArraySplitter json_;
  OutBuffer* out_ = nullptr;  // where the sink writes, during a call
  NumberSink sink_;
};

}  // namespace serve
