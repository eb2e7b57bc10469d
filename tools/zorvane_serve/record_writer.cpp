#include "tools/zorvane_serve/record_writer.h"

#include <cstring>

#include "base/utf.h"
#include "libzorvane/database_internals.h"
#include "tools/zorvane_serve/body_split.h"

namespace serve {

namespace {
constexpr std::size_t kDigits = 11;
constexpr std::size_t kBlockDigits = 7;
}  // namespace

RecordWriter::RecordWriter(const Dataset& data, zorvane::Format format, bool normalize)
    : database_(*data.database),
      image_(zorvane::DatabaseInternals::Image(database_)),
      format_(data.format(format)),
      options_{.normalize = normalize} {}

void RecordWriter::Write(std::string_view text, OutBuffer* out) {
  text = text.substr(0, kMaxNumberBytes);
  // The common text, eleven ASCII digits beginning with 1, goes straight to
  // the block table, as in the library's own judgement (and --normalize
  // leaves such a text as it is).
  if (text.size() == kDigits) {
    if (const std::uint32_t block = zorvane::FastBlock(text.data())) {
      const std::uint16_t place = image_.PlaceId(block);
      const zorvane::Status status = place != 0 ? zorvane::Status::kOk : zorvane::Status::kNotFound;
      ++counts_[static_cast<std::size_t>(status)];
      char* o = out->Reserve(kDigits + kBlockDigits + format_.max_pieces_size());
      o = zorvane::PutPiece(o, format_.head());
      std::memcpy(o, text.data(), kDigits);
      o += kDigits;
      o = zorvane::PutPiece(o, format_.mid(status));
      std::memcpy(o, text.data(), kBlockDigits);
      o += kBlockDigits;
      out->Commit(zorvane::PutPiece(o, format_.tail(place)));
      return;
    }
  }
  // Any other text goes the window's whole way. The record shows it as
  // UTF-8, ill-formed bytes as U+FFFD.
  const zorvane::DatabaseInternals::Answer answer =
      zorvane::DatabaseInternals::Judge(database_, text, options_, &scratch_);
  std::string_view shown = text;
  if (!base::IsValidUtf8(text)) shown = shown_ = base::SanitizeUtf8(text);
  ++counts_[static_cast<std::size_t>(answer.status)];
  char* o = out->Reserve(zorvane::RecordFormat::MaxInputSize(shown.size()) + answer.block.size() +
                         format_.max_pieces_size());
  o = zorvane::PutPiece(o, format_.head());
  o = format_.PutInput(o, shown);
  o = zorvane::PutPiece(o, format_.mid(answer.status));
  std::memcpy(o, answer.block.data(), answer.block.size());
  o += answer.block.size();
  out->Commit(zorvane::PutPiece(o, format_.tail(answer.place)));
}

}  // namespace serve
