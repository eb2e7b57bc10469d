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

RecordWriter::RecordWriter(const Dataset& data, zorvane::Format format,
                           zorvane::LookupOptions options)
    : database_(*data.database),
      image_(zorvane::DatabaseInternals::Image(database_)),
      format_(data.format(format, options.all_numbers)),
      options_(options),
      fast_record_size_(kDigits + kBlockDigits + format_.max_pieces_size()) {}

void RecordWriter::Write(std::string_view text, OutBuffer* out) {
  text = text.substr(0, kMaxNumberBytes);
  // The common text, eleven ASCII digits beginning with 1, goes straight to
  // the block table, as in the library's own judgement (--normalize leaves
  // such a text as it is, and all_numbers never reads it otherwise).
  if (text.size() == kDigits) {
    if (const std::uint32_t block = zorvane::FastBlock(text.data())) {
      Pending& pending = pending_[pending_count_++];
      std::memcpy(pending.digits, text.data(), kDigits);
      pending.block = block;
      if (pending_count_ == kRun) Flush(out);
      return;
    }
  }
  Flush(out);  // the records stay in input order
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

void RecordWriter::Flush(OutBuffer* out) {
  const std::size_t n = pending_count_;
  if (n == 0) return;
  pending_count_ = 0;
  std::uint16_t place[kRun];
  for (std::size_t i = 0; i < n; ++i) place[i] = image_.PlaceId(pending_[i].block);
  const zorvane::Piece head = format_.head();
  const zorvane::Piece ok = format_.mid(zorvane::Status::kOk);
  const zorvane::Piece not_found = format_.mid(zorvane::Status::kNotFound);
  char* o = out->Reserve(n * fast_record_size_);
  for (std::size_t i = 0; i < n; ++i) {
    ++counts_[static_cast<std::size_t>(place[i] != 0 ? zorvane::Status::kOk
                                                     : zorvane::Status::kNotFound)];
    if (head.size != 0) o = zorvane::PutPiece<16>(o, head);
    std::memcpy(o, pending_[i].digits, kDigits);
    o += kDigits;
    o = zorvane::PutPiece<32>(o, place[i] != 0 ? ok : not_found);
    std::memcpy(o, pending_[i].digits, kBlockDigits);
    o += kBlockDigits;
    o = zorvane::PutPiece(o, format_.tail(place[i]));
  }
  out->Commit(o);
}

}  // namespace serve
