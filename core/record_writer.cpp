/*
 * Turns texts into records and counts them per place and status. A text of eleven digits that
 * FastBlock accepts takes the fast path: these texts gather in runs of up to kRun, and PutRun
 * writes each record from the digits and a precomputed rest, using fixed-size copies that rely on
 * the slack after each piece. Every other text goes through PutOne, which judges it with
 * LocationData::Judge and joins head, input, mid, block and tail. Held runs are flushed before any
 * general record, so the output keeps input order.
 */
#include "core/record_writer.h"

#include <cstring>
#include <numeric>

#include "base/utf.h"
#include "core/judge.h"
#include "core/line_rules.h"
#include "os/gbk.h"

namespace zorvane {
namespace {

// Ok and not_found are counted per place, with index 0 meaning not_found; every other status goes
// to other_counts_.
bool IsCommonStatus(Status status) { return status == Status::kOk || status == Status::kNotFound; }

}  // namespace

// place_counts_ has slot 0 for not_found and one slot per image place; fast_record_size_ bounds
// one fast record.
RecordWriter::RecordWriter(const LookupImage& image, const RecordFormat& format,
                           const WriterOptions& options)
    : image_(image),
      format_(format),
      options_(options),
      fast_record_size_(kCommonDigits + kBlockDigits + format.max_pieces_size()),
      place_counts_(image.place_count() + 1u, 0) {}

inline bool RecordWriter::PutRun(const char* const* text, const std::uint32_t* block, std::size_t n,
                                 RecordSink* out) {
  std::uint16_t place[kRun];
  for (std::size_t i = 0; i < n; ++i) place[i] = image_.PlaceId(block[i]);
  // Reserves room for n worst-case records; a null reservation returns before any count changes.
  char* o = out->Reserve(n * fast_record_size_);
  if (o == nullptr) return false;
  // Locals, not members: every byte stored through o may alias a member,
  // which would be loaded again after each store.
  const Piece head = format_.head();
  std::uint64_t* const counts = place_counts_.data();
  const RecordFormat::Rest* const rests = format_.rests();
  for (std::size_t i = 0; i < n; ++i) {
    ++counts[place[i]];
    // An empty head (tsv and csv) is skipped; a head of up to 16 bytes is copied as 16.
    if (head.size != 0) o = PutPiece<16>(o, head);
    // Eleven bytes as two overlapping eight.
    std::memcpy(o, text[i], 8);
    std::memcpy(o + kCommonDigits - 8, text[i] + kCommonDigits - 8, 8);
    o += kCommonDigits;
    const RecordFormat::Rest rest = rests[place[i]];  // a copy: the stores below may alias it
    // Fixed sizes, each past the rest by less than the record's slack.
    if (rest.size <= kSlack) {
      // For example, a rest of 70 bytes copies 80, ten bytes past its end; those bytes fall in the
      // Reserve slack and are overwritten by the next record or left past the committed end, while
      // the reads stay inside rest_arena_'s kRestSlack tail.
      std::memcpy(o, rest.data, kSlack);
    } else if (rest.size <= 80) {
      std::memcpy(o, rest.data, 80);
    } else if (rest.size <= RecordFormat::kRestSlack) {
      std::memcpy(o, rest.data, RecordFormat::kRestSlack);
    } else {
      std::memcpy(o, rest.data, rest.size);
    }
    // Seven bytes as two overlapping four.
    std::memcpy(o + rest.block_at, text[i], 4);
    std::memcpy(o + rest.block_at + kBlockDigits - 4, text[i] + kBlockDigits - 4, 4);
    o += rest.size;
  }
  out->Commit(o);
  return true;
}

bool RecordWriter::WriteLines(std::string_view lines, RecordSink* out) {
  if (!Flush(out)) return false;
  const char* p = lines.data();
  const char* const end = p + lines.size();
  while (p < end) {
    // A run of common lines: eleven digits beginning with 1, then LF or
    // CR LF.
    const char* line[kRun];
    std::uint32_t block[kRun];
    std::size_t n = 0;
    // Requiring more than eleven bytes left keeps p[kCommonDigits] readable, so a last line
    // without LF never takes the fast path.
    while (n < kRun && options_.fast_path && end - p > static_cast<std::ptrdiff_t>(kCommonDigits)) {
      const std::uint32_t b = FastBlock(p);
      std::size_t length = 0;
      if (b != 0) {
        if (p[kCommonDigits] == '\n') {
          length = kCommonDigits + 1;
        } else if (p[kCommonDigits] == '\r' &&
                   end - p > static_cast<std::ptrdiff_t>(kCommonDigits + 1) &&
                   p[kCommonDigits + 1] == '\n') {
          length = kCommonDigits + 2;
        }
      }
      if (length == 0) break;
      line[n] = p;
      block[n++] = b;
      p += length;
    }
    if (n != 0) {
      if (!PutRun(line, block, n, out)) return false;
      // More common lines may follow a full run, so gathering resumes before any general line.
      if (n == kRun) continue;
    }
    if (p >= end) break;
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* line_end = nl ? static_cast<const char*>(nl) : end;
    // A line that LineText turns down gets no record.
    if (const std::optional<std::string_view> text =
            LineText(std::string_view(p, static_cast<std::size_t>(line_end - p)))) {
      if (!PutOne(*text, out)) return false;
    }
    p = nl ? line_end + 1 : end;
  }
  return true;
}

bool RecordWriter::WriteText(std::string_view text, RecordSink* out) {
  text = text.substr(0, kMaxLineBytes);
  if (options_.fast_path && text.size() == kCommonDigits) {
    if (const std::uint32_t block = FastBlock(text.data())) {
      // held_count_ stays below kRun here, because reaching kRun flushes at once.
      Held& held = held_[held_count_++];
      std::memcpy(held.digits, text.data(), kCommonDigits);
      held.block = block;
      return held_count_ < kRun || Flush(out);
    }
  }
  return Flush(out) && PutOne(text, out);  // the records stay in input order
}

bool RecordWriter::Flush(RecordSink* out) {
  const std::size_t n = held_count_;
  if (n == 0) return true;
  // Cleared before PutRun, so the held texts are dropped even when the sink has failed.
  held_count_ = 0;
  const char* text[kRun];
  std::uint32_t block[kRun];
  for (std::size_t i = 0; i < n; ++i) {
    text[i] = held_[i].digits;
    block[i] = held_[i].block;
  }
  return PutRun(text, block, n, out);
}

bool RecordWriter::PutOne(std::string_view text, RecordSink* out) {
  // The text as the record shows it (UTF-8) and as the number box would be
  // given it. An ill-formed UTF-8 text shows U+FFFD and reaches the box as
  // the console front end's conversion leaves it (a question mark).
  std::string_view shown = text;
  bool window_gbk = true;  // ASCII is GBK too
  if (!base::IsAscii(text)) {
    if (options_.encoding == InputEncoding::kUtf8) {
      // shown_ is reused, so shown stays valid only until the next PutOne.
      if (!base::IsValidUtf8(text)) shown = shown_ = base::SanitizeUtf8(text);
      window_gbk = false;
    } else {
      shown = shown_ = os::GbkToUtf8(text);
    }
  }
  const LocationData::Answer answer =
      LocationData::Judge(image_, options_.all_numbers, {shown, text, window_gbk},
                          options_.normalize, options_.fast_path, &scratch_);
  if (IsCommonStatus(answer.status)) {
    ++place_counts_[answer.place];
  } else {
    ++other_counts_[static_cast<std::size_t>(answer.status)];
  }

  // Worst case: the input escaped at up to six bytes per byte plus two, then the block, then the
  // longest head, mid and tail.
  char* o = out->Reserve(RecordFormat::MaxInputSize(shown.size()) + answer.block.size() +
                         format_.max_pieces_size());
  if (o == nullptr) return false;
  o = PutPiece(o, format_.head());
  o = format_.PutInput(o, shown);
  o = PutPiece(o, format_.mid(answer.status));
  std::memcpy(o, answer.block.data(), answer.block.size());
  o += answer.block.size();
  o = PutPiece(o, format_.tail(answer.place));
  out->Commit(o);
  return true;
}

std::uint64_t RecordWriter::count(Status status) const {
  switch (status) {
    case Status::kOk:
      return std::accumulate(place_counts_.begin() + 1, place_counts_.end(), std::uint64_t{0});
    case Status::kNotFound:
      return place_counts_[0];
    default:
      return other_counts_[static_cast<std::size_t>(status)];
  }
}

std::uint64_t RecordWriter::records() const {
  return std::accumulate(place_counts_.begin(), place_counts_.end(), std::uint64_t{0}) +
         std::accumulate(other_counts_.begin(), other_counts_.end(), std::uint64_t{0});
}

// Both writers must be of the same image, because place_counts_ is indexed up to this writer's
// size.
void RecordWriter::AddCounts(const RecordWriter& other) {
  for (std::size_t p = 0; p < place_counts_.size(); ++p) place_counts_[p] += other.place_counts_[p];
  for (std::size_t s = 0; s < other_counts_.size(); ++s) other_counts_[s] += other.other_counts_[s];
}

}  // namespace zorvane
