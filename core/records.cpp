#include "core/records.h"

#include <algorithm>

#include "base/csv.h"
#include "base/utf.h"
#include "core/location_data.h"

namespace zorvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The length of the character s begins with when it is one that a terminal
// or a viewer acts on instead of showing, else 0: a C0 control other than
// tab, LF and CR (which every format escapes or quotes), DEL, a C1 control,
// or one of Unicode's bidirectional controls, which reorder what follows
// them on screen (U+202E shows "exe.txt" as "txt.exe"). ESC alone lets a
// field retitle the terminal that shows it. s is valid UTF-8.
std::size_t ControlAt(std::string_view s) {
  if (s.empty()) return 0;
  const auto at = [s](std::size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u;
  };
  const unsigned c = at(0);
  if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return 1;
  if (c == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return 2;  // U+0080..U+009F
  if (c == 0xD8 && at(1) == 0x9C) return 2;                   // U+061C
  if (c == 0xE2 && at(1) == 0x80 &&                           // U+200E, U+200F, U+202A..U+202E
      (at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xAA && at(2) <= 0xAE))) {
    return 3;
  }
  if (c == 0xE2 && at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9) return 3;  // U+2066..U+2069
  return 0;
}

bool HasControl(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (ControlAt(s.substr(i)) != 0) return true;
  }
  return false;
}

// TSV and CSV have no escape for such a character: it shows as U+FFFD, as a
// byte that is not UTF-8 does.
std::string ControlsReplaced(std::string_view s) {
  std::string shown;
  shown.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t n = ControlAt(s.substr(i))) {
      shown += "\uFFFD";
      i += n;
    } else {
      shown += s[i++];
    }
  }
  return shown;
}

// JSON escapes one: the value stays exact, and nothing raw reaches a screen.
char* PutJsonEscape(char* out, std::string_view character) {
  const auto byte = [character](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(character[i]));
  };
  unsigned code = byte(0);
  if (character.size() == 2) code = (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
  if (character.size() == 3) {
    code = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
  }
  *out++ = '\\';
  *out++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHex[(code >> shift) & 0xFu];
  return out;
}

char* PutTsv(char* out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '\\':
        *out++ = '\\';
        *out++ = '\\';
        break;
      case '\t':
        *out++ = '\\';
        *out++ = 't';
        break;
      case '\r':
        *out++ = '\\';
        *out++ = 'r';
        break;
      case '\n':
        *out++ = '\\';
        *out++ = 'n';
        break;
      default:
        *out++ = c;
    }
  }
  return out;
}

// The letter of JSON's two-character escape for c, else 0.
char ShortJsonEscape(char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

// The contents of a JSON string, without its quotes.
char* PutJson(char* out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (const char letter = ShortJsonEscape(c)) {
      *out++ = '\\';
      *out++ = letter;
    } else if (const std::size_t control = ControlAt(s.substr(i))) {
      out = PutJsonEscape(out, s.substr(i, control));
      i += control - 1;
    } else {
      *out++ = c;
    }
  }
  return out;
}

char* PutField(Format format, char* out, std::string_view s) {
  switch (format) {
    case Format::kTsv:
      return HasControl(s) ? PutTsv(out, ControlsReplaced(s)) : PutTsv(out, s);
    case Format::kCsv:
      return HasControl(s) ? base::PutCsvField(out, ControlsReplaced(s))
                           : base::PutCsvField(out, s);
    case Format::kJsonl:
      return PutJson(out, s);
  }
  return out;
}

// True when the format writes the text unchanged (besides JSON's quotes):
// none of the bytes that PutTsv, PutCsv or PutJson would escape.
bool NeedsNoEscape(Format format, std::string_view s) {
  switch (format) {
    case Format::kTsv:
      return s.find_first_of("\\\t\r\n") == std::string_view::npos && !HasControl(s);
    case Format::kCsv:
      return !base::NeedsCsvQuotes(s) && !HasControl(s);
    case Format::kJsonl:
      return std::none_of(s.begin(), s.end(), [](char c) { return ShortJsonEscape(c) != 0; }) &&
             !HasControl(s);
  }
  return false;
}

void AppendField(Format format, std::string_view s, std::string* out) {
  const bool json = format == Format::kJsonl;
  if (NeedsNoEscape(format, s)) {
    if (json) out->push_back('"');
    out->append(s);
    if (json) out->push_back('"');
    return;
  }
  const std::size_t at = out->size();
  out->resize(at + RecordFormat::MaxInputSize(s.size()) + 2);
  char* p = out->data() + at;
  if (json) *p++ = '"';
  p = PutField(format, p, s);
  if (json) *p++ = '"';
  out->resize(static_cast<std::size_t>(p - out->data()));
}

// Appends what follows the block up to the end of the record: the six data
// fields of an answer (and with all numbers its class and name), or absent
// ones for answer 0.
void AppendTail(Format format, const PlaceFields& fields, std::uint32_t place, std::uint8_t service,
                bool all_numbers, std::string* out) {
  const char separator = format == Format::kCsv ? ',' : '\t';
  if (format == Format::kJsonl) out->push_back('"');  // closes the block's string
  const std::string_view extra[] = {ServiceClassOf(service), ServiceNameOf(service)};
  const std::size_t count = all_numbers ? fields.size() + std::size(extra) : fields.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The place table's texts are valid UTF-8 already.
    const std::string_view text = i < fields.size() ? fields[i] : extra[i - fields.size()];
    const std::string_view name =
        i < fields.size() ? kFieldNames[3 + i] : kAllNumbersFieldNames[i - fields.size()];
    if (format == Format::kJsonl) {
      *out += ",\"";
      *out += name;
      *out += "\":";
      if (place != 0) {
        AppendField(format, text, out);
      } else {
        *out += "null";
      }
    } else {
      *out += separator;
      if (place != 0) AppendField(format, text, out);
    }
  }
  *out += format == Format::kJsonl ? "}\n" : format == Format::kCsv ? "\r\n" : "\n";
}

}  // namespace

RecordFormat::RecordFormat(Format format, const LocationData& data, bool all_numbers)
    : RecordFormat(format, data.places(), data.image().place_count(), data.first_service(),
                   all_numbers) {}

RecordFormat::RecordFormat(Format format, const LookupImage& image)
    : RecordFormat(format, PlaceTable(image), image.place_count(), image.place_count() + 1u,
                   false) {}

RecordFormat::RecordFormat(Format format, const PlaceTable& places, std::uint32_t image_places,
                           std::uint32_t first_service, bool all_numbers)
    : format_(format) {
  const bool json = format == Format::kJsonl;
  const std::string separator = format == Format::kCsv ? "," : "\t";
  const std::size_t answers = places.size();

  if (!json) {
    for (std::string_view name : kFieldNames) {
      header_ += name;
      header_ += separator;
    }
    for (std::string_view name : kAllNumbersFieldNames) {
      if (!all_numbers) break;
      header_ += name;
      header_ += separator;
    }
    header_.pop_back();
    header_ += format == Format::kCsv ? "\r\n" : "\n";
  }

  // The pieces go one after the other into the arena: the head, the four
  // mids, then a tail per place (place 0 first). Pointers into the arena are
  // taken once it is complete.
  std::vector<std::size_t> offsets;  // where each piece begins; one more at the end
  arena_.reserve(std::size_t{64} * (answers + 8u));
  offsets.push_back(0);
  if (json) arena_ += "{\"input\":\"";
  offsets.push_back(arena_.size());
  for (std::size_t s = 0; s < kAllStatusCount; ++s) {
    const std::string_view name = StatusName(static_cast<Status>(s));
    if (json) {
      arena_ += "\",\"status\":\"";
      arena_ += name;
      arena_ += "\",\"block\":\"";
    } else {
      arena_ += separator;
      arena_ += name;
      arena_ += separator;
    }
    offsets.push_back(arena_.size());
  }
  for (std::uint32_t p = 0; p < answers; ++p) {
    const auto service = static_cast<std::uint8_t>(p >= first_service ? p - first_service + 1 : 0);
    AppendTail(format, places[p], p, service, all_numbers, &arena_);
    offsets.push_back(arena_.size());
  }
  arena_.append(kSlack, '\0');

  auto piece = [&](std::size_t i) {
    return Piece{arena_.data() + offsets[i], offsets[i + 1] - offsets[i]};
  };
  head_ = piece(0);
  std::size_t longest_mid = 0;
  for (std::size_t s = 0; s < kAllStatusCount; ++s) {
    mids_[s] = piece(1 + s);
    longest_mid = std::max(longest_mid, mids_[s].size);
  }
  std::size_t longest_tail = 0;
  tails_.reserve(answers);
  for (std::size_t i = 1 + kAllStatusCount; i + 1 < offsets.size(); ++i) {
    tails_.push_back(piece(i));
    longest_tail = std::max(longest_tail, tails_.back().size);
  }
  max_pieces_size_ = head_.size + longest_mid + longest_tail;
  BuildRests(image_places);
}

void RecordFormat::BuildRests(std::uint32_t image_places) {
  std::vector<std::size_t> offsets;
  for (std::uint32_t p = 0; p <= image_places; ++p) {
    const Piece middle = mid(p != 0 ? Status::kOk : Status::kNotFound);
    const Piece& tail = tails_[p];
    offsets.push_back(rest_arena_.size());
    rest_arena_.append(middle.data, middle.size);
    rest_arena_.append(kBlockDigits, '0');
    rest_arena_.append(tail.data, tail.size);
    rests_.push_back({nullptr, static_cast<std::uint32_t>(rest_arena_.size() - offsets.back()),
                      static_cast<std::uint32_t>(middle.size)});
  }
  rest_arena_.append(kRestSlack, '\0');
  for (std::size_t p = 0; p < rests_.size(); ++p) rests_[p].data = rest_arena_.data() + offsets[p];
}

char* RecordFormat::PutInput(char* out, std::string_view utf8) const {
  return PutField(format_, out, utf8);
}

}  // namespace zorvane
