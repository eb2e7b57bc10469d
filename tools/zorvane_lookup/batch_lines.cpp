#include "tools/zorvane_lookup/batch_lines.h"

#include <cstring>
#include <numeric>

#include "base/utf.h"
#include "libzorvane/database_internals.h"
#include "platform/gbk.h"

namespace batch {
namespace {

constexpr std::size_t kDigits = 11;
constexpr std::size_t kBlockDigits = 7;
constexpr std::size_t kRun = 32;
// Readable bytes after every rest, so that a rest of up to this many bytes
// is copied as a block of this many, in a few fixed moves.
constexpr std::size_t kRestSlack = 128;

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

}  // namespace

LineProcessor::LineProcessor(const zorvane::LookupImage& image, const zorvane::RecordFormat& format,
                             const LineOptions& options, Output* out)
    : image_(image),
      format_(format),
      options_(options),
      out_(out),
      fast_record_size_(kDigits + kBlockDigits + format.max_pieces_size()),
      place_counts_(image.place_count() + 1u, 0) {
  BuildRests();
}

void LineProcessor::BuildRests() {
  std::vector<std::size_t> offsets;
  for (std::uint32_t p = 0; p <= image_.place_count(); ++p) {
    const zorvane::Piece mid =
        format_.mid(p != 0 ? zorvane::Status::kOk : zorvane::Status::kNotFound);
    const zorvane::Piece& tail = format_.tail(static_cast<std::uint16_t>(p));
    offsets.push_back(rest_arena_.size());
    rest_arena_.append(mid.data, mid.size);
    rest_arena_.append(kBlockDigits, '0');
    rest_arena_.append(tail.data, tail.size);
    rests_.push_back({nullptr, static_cast<std::uint32_t>(rest_arena_.size() - offsets.back()),
                      static_cast<std::uint32_t>(mid.size)});
  }
  rest_arena_.append(kRestSlack, '\0');
  for (std::size_t p = 0; p < rests_.size(); ++p) rests_[p].data = rest_arena_.data() + offsets[p];
}

bool LineProcessor::Process(std::string_view piece) {
  const char* p = piece.data();
  const char* const end = p + piece.size();
  const zorvane::Piece head = format_.head();
  while (p < end) {
    // A run of common lines: eleven digits beginning with 1, then LF or
    // CR LF. Their places are looked up together, so that the misses in the
    // block table overlap instead of queueing behind each other.
    const char* line[kRun];
    std::uint32_t block[kRun];
    std::size_t n = 0;
    while (n < kRun && options_.fast_path && end - p > static_cast<std::ptrdiff_t>(kDigits)) {
      const std::uint32_t b = zorvane::FastBlock(p);
      std::size_t length = 0;
      if (b != 0) {
        if (p[kDigits] == '\n') {
          length = kDigits + 1;
        } else if (p[kDigits] == '\r' && end - p > static_cast<std::ptrdiff_t>(kDigits + 1) &&
                   p[kDigits + 1] == '\n') {
          length = kDigits + 2;
        }
      }
      if (length == 0) break;
      line[n] = p;
      block[n++] = b;
      p += length;
    }
    if (n != 0) {
      std::uint16_t place[kRun];
      for (std::size_t i = 0; i < n; ++i) place[i] = image_.PlaceId(block[i]);
      char* o = out_->Reserve(n * fast_record_size_);
      if (o == nullptr) return false;
      // Locals, not members: every byte stored through o may alias a member,
      // which would be loaded again after each store.
      std::uint64_t* const counts = place_counts_.data();
      const Rest* const rests = rests_.data();
      for (std::size_t i = 0; i < n; ++i) {
        ++counts[place[i]];
        if (head.size != 0) o = zorvane::PutPiece<16>(o, head);
        // Eleven bytes as two overlapping eight.
        std::memcpy(o, line[i], 8);
        std::memcpy(o + kDigits - 8, line[i] + kDigits - 8, 8);
        o += kDigits;
        const Rest rest = rests[place[i]];  // a copy: the stores below may alias it
        // Fixed sizes, each past the rest by less than the record's slack.
        if (rest.size <= zorvane::kSlack) {
          std::memcpy(o, rest.data, zorvane::kSlack);
        } else if (rest.size <= 80) {
          std::memcpy(o, rest.data, 80);
        } else if (rest.size <= kRestSlack) {
          std::memcpy(o, rest.data, kRestSlack);
        } else {
          std::memcpy(o, rest.data, rest.size);
        }
        // Seven bytes as two overlapping four.
        std::memcpy(o + rest.block_at, line[i], 4);
        std::memcpy(o + rest.block_at + kBlockDigits - 4, line[i] + kBlockDigits - 4, 4);
        o += rest.size;
      }
      out_->Commit(o);
      if (n == kRun) continue;
    }
    if (p >= end) break;
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* line_end = nl ? static_cast<const char*>(nl) : end;
    if (!ProcessLine(std::string_view(p, static_cast<std::size_t>(line_end - p)))) return false;
    p = nl ? line_end + 1 : end;
  }
  return true;
}

bool LineProcessor::ProcessLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = line.substr(0, kMaxLineBytes);
  if (IsBlank(line)) return true;

  // The line as the record shows it (UTF-8) and as the number box would hold
  // it (GBK). An ill-formed UTF-8 input shows U+FFFD and reaches the box as
  // the conversion of the console front end leaves it (a question mark).
  std::string_view shown = line;
  std::string_view gbk = line;
  if (!base::IsAscii(line)) {
    if (options_.encoding == Encoding::kUtf8) {
      if (!base::IsValidUtf8(line)) shown = shown_ = base::SanitizeUtf8(line);
      gbk = gbk_ = platform::Utf8ToGbk(line);
    } else {
      shown = shown_ = platform::GbkToUtf8(line);
    }
  }

  std::string_view judged = gbk;
  if (options_.normalize) {
    if (std::optional<std::string> number = zorvane::NormalizeNumber(shown))
      judged = normalized_ = *number;
  }

  std::int32_t leading = 0;
  std::uint32_t block_number = 0;
  std::string_view block;
  zorvane::WindowVerdict verdict;
  std::optional<zorvane::DatabaseInternals::Answer> other;
  if (options_.fast_path && judged.size() == kDigits &&
      (block_number = zorvane::FastBlock(judged.data()))) {
    leading = 1;
    block = judged.substr(0, kBlockDigits);
  } else if (options_.all_numbers != nullptr &&
             (other = zorvane::DatabaseInternals::JudgeOther(*options_.all_numbers, shown,
                                                             options_.normalize, &other_))) {
    // Read as a landline or a service number, which the window never
    // accepts (as in the library's judgement): its verdict is not needed.
  } else {
    verdict = zorvane::JudgeAsWindow(judged);
    leading = verdict.leading;
    block_number = verdict.block_number;
    block = verdict.block;
  }
  std::uint32_t place = leading == 1 ? image_.PlaceId(block_number) : 0;
  zorvane::Status status = zorvane::StatusOf(leading, place != 0);
  if (other) {
    status = other->status;
    block = other->block;
    place = other->place;
    ++others_[status == zorvane::Status::kLandline ? 0 : 1];
  } else if (leading == 1) {
    ++place_counts_[place];
  } else {
    ++rejected_[status == zorvane::Status::kBadLength ? 0 : 1];
  }

  char* o = out_->Reserve(zorvane::RecordFormat::MaxInputSize(shown.size()) + block.size() +
                          format_.max_pieces_size());
  if (o == nullptr) return false;
  o = zorvane::PutPiece(o, format_.head());
  o = format_.PutInput(o, shown);
  o = zorvane::PutPiece(o, format_.mid(status));
  std::memcpy(o, block.data(), block.size());
  o += block.size();
  o = zorvane::PutPiece(o, format_.tail(place));
  out_->Commit(o);
  return true;
}

std::uint64_t LineProcessor::count(zorvane::Status status) const {
  switch (status) {
    case zorvane::Status::kOk:
      return std::accumulate(place_counts_.begin() + 1, place_counts_.end(), std::uint64_t{0});
    case zorvane::Status::kNotFound:
      return place_counts_[0];
    case zorvane::Status::kBadLength:
      return rejected_[0];
    case zorvane::Status::kBadPrefix:
      return rejected_[1];
    case zorvane::Status::kLandline:
      return others_[0];
    case zorvane::Status::kService:
      return others_[1];
  }
  return 0;
}

void LineProcessor::AddCounts(const LineProcessor& other) {
  for (std::size_t p = 0; p < place_counts_.size(); ++p) place_counts_[p] += other.place_counts_[p];
  for (std::size_t i = 0; i < 2; ++i) {
    rejected_[i] += other.rejected_[i];
    others_[i] += other.others_[i];
  }
}

std::uint64_t LineProcessor::records() const {
  return std::accumulate(place_counts_.begin(), place_counts_.end(), std::uint64_t{0}) +
         rejected_[0] + rejected_[1] + others_[0] + others_[1];
}

}  // namespace batch
