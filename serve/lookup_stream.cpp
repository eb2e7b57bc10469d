/*
 * Turns a POST body into records piece by piece: text lines go in runs to the RecordWriter, JSON
 * strings reach it through the sink, and every Feed or Finish flushes into the caller's buffer
 * before it returns.
 */
#include "serve/lookup_stream.h"

namespace serve {

LookupStream::LookupStream(const Dataset& data, BodyKind kind, zorvane::Format format,
                           zorvane::LookupOptions options)
    : kind_(kind), writer_(data, format, options) {
  sink_ = [this](std::string_view number) { writer_.Write(number, out_); };
}

bool LookupStream::Feed(std::string_view piece, OutBuffer* out) {
  // The sink writes to out_, so it is set before the JSON splitter can call it back; the pointer
  // is only meant for the length of this call.
  out_ = out;
  bool good = true;
  if (kind_ == BodyKind::kLines) {
    const zorvane::LineSplitter::Lines lines = lines_.Feed(piece);
    writer_.WriteLines(lines.held, out);
    writer_.WriteLines(lines.run, out);
  } else {
    good = json_.Feed(piece, sink_);
  }
  writer_.Flush(out);
  return good;
}

bool LookupStream::Finish(OutBuffer* out) {
  out_ = out;
  bool good = true;
  if (kind_ == BodyKind::kLines) {
    writer_.WriteLines(lines_.Finish(), out);
  } else {
    good = json_.Finish();
  }
  writer_.Flush(out);
  return good;
}

}  // namespace serve
