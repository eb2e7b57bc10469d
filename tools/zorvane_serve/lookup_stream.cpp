/*
 * Turns a request body, fed in pieces, into lookup records: the lines or JSON splitter hands each
 * number to one sink that counts it and passes it to the writer.
 */
#include "tools/zorvane_serve/lookup_stream.h"

namespace serve {

LookupStream::LookupStream(const Dataset& data, BodyKind kind, zorvane::Format format,
                           zorvane::LookupOptions options)
    : kind_(kind), writer_(data, format, options) {
  sink_ = [this](std::string_view number) {
    ++numbers_;
    writer_.Write(number, out_);
  };
}

bool LookupStream::Feed(std::string_view piece, OutBuffer* out) {
  // The sink writes to out_, so it must point at this call's buffer before any feeding.
  out_ = out;
  bool good = true;
  if (kind_ == BodyKind::kLines) {
    lines_.Feed(piece, sink_);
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
    lines_.Finish(sink_);
  } else {
    good = json_.Finish();
  }
  writer_.Flush(out);
  return good;
}

}  // namespace serve
