// What zorvane-serve reads from a client, short of HTTP itself (Beast's):
// the first byte picks the part and its options, the rest is the input.
//
//   - A query: decoding never fails but with a message; a decoded
//     component, percent-encoded again byte by byte, decodes to itself; a
//     number, or a reverse lookup's key, that the query gives comes back the
//     same from such a query.
//   - A text body, cut into pieces of sizes the input chooses: the numbers
//     do not depend on the cuts, and the answer's bytes, in every format,
//     with and without normalize and all_numbers, equal those
//     zorvane-lookup --batch writes for the same input (its line loop, run
//     on the same data).
//   - A JSON body, cut the same way: the numbers and the verdict do not
//     depend on the cuts, and equal a second, whole-input reading of the
//     grammar written here; memory stays bounded (no number kept past
//     kMaxNumberBytes).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "core/line_rules.h"
#include "dbfile/location_db.h"
#include "dbfile/table_io.h"
#include "platform/ado/provider_file.h"
#include "serve/body_split.h"
#include "serve/dataset.h"
#include "serve/lookup_stream.h"
#include "serve/query.h"
#include "tools/zorvane_lookup/batch_io.h"
#include "tools/zorvane_lookup/batch_lines.h"

namespace {

void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "serve_request: %s\n", what);
  std::abort();
}

// A place whose texts need the formats' escapes: a quote, a comma, backslashes.
constexpr std::string_view kTable =
    "num\tprovince\tcity\tzip\tareacode\tcarrier\n"
    "1000000\t广东\t广州\t510000\t020\t联通\n"
    "1380013\t北京\t北京\t100000\t010\t移动\n"
    "1380014\t\"q\",\\\ta\\b\t000000\t0755\t电信\n"
    "1999999\t广东\t深圳\t518000\t0755\t广电\n";

const serve::Dataset& TheData() {
  static const std::shared_ptr<const serve::Dataset> data = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zorvane-fuzz-serve-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "Mobile_DB.dat";
    dbfile::BlockTable table;
    std::string error;
    std::shared_ptr<const serve::Dataset> loaded;
    if (dbfile::ParseTable(kTable, dbfile::TableFormat::kTsv, &table, &error) &&
        dbfile::WriteLocationDb(table, {.password = ado::kDatabasePassword, .data_version = "fuzz"},
                                file, &error)) {
      loaded = serve::LoadDataset(file.string(), &error);
    }
    if (!loaded) {
      std::fprintf(stderr, "serve_request: no database: %s\n", error.c_str());
      std::abort();
    }
    std::filesystem::remove_all(dir);  // the data is in memory now
    return loaded;
  }();
  return *data;
}

// Cuts the input into pieces of 1 to 64 bytes, sizes drawn from a seed.
std::vector<std::string_view> Pieces(std::string_view input, std::uint8_t seed) {
  std::vector<std::string_view> pieces;
  std::uint32_t state = seed * 2654435761u + 1;
  while (!input.empty()) {
    state = state * 1103515245u + 12345u;
    const std::size_t size = std::min<std::size_t>(input.size(), 1 + (state >> 16) % 64);
    pieces.push_back(input.substr(0, size));
    input.remove_prefix(size);
  }
  return pieces;
}

std::string Encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[u >> 4];
    out += kHex[u & 0xF];
  }
  return out;
}

void CheckQuery(std::string_view input) {
  const serve::Target target = serve::SplitTarget(input);
  Expect(input.starts_with(target.path), "the path is the target's start");
  std::string decoded;
  if (serve::DecodeComponent(input, &decoded)) {
    std::string again;
    Expect(serve::DecodeComponent(Encode(decoded), &again) && again == decoded,
           "an encoded component decodes to itself");
  }
  serve::LookupQuery query;
  if (!serve::ParseLookupQuery(input, &query) && query.number) {
    serve::LookupQuery again;
    Expect(!serve::ParseLookupQuery("number=" + Encode(*query.number), &again) &&
               again.number == query.number,
           "a number comes back from its encoded query");
  }
  serve::CitiesQuery cities;
  if (!serve::ParseCitiesQuery(input, &cities)) {
    static constexpr std::string_view kKeys[] = {"area_code=", "name=", "zip="};
    serve::CitiesQuery again;
    Expect(!serve::ParseCitiesQuery(
               std::string(kKeys[static_cast<std::size_t>(cities.key)]) + Encode(cities.value),
               &again) &&
               again.key == cities.key && again.value == cities.value,
           "a reverse lookup's key comes back from its encoded query");
  }
}

std::string BatchOutput(std::string_view input, zorvane::Format format,
                        zorvane::LookupOptions options) {
  static const int fd = memfd_create("serve_request", MFD_CLOEXEC);
  Expect(fd >= 0 && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0, "memfd");
  const serve::Dataset& data = TheData();
  const zorvane::LookupImage& image = data.database->image();
  // The batch skips a byte-order mark before its line loop.
  if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
  {
    const zorvane::RecordFormat& records = data.format(format, options.all_numbers);
    batch::Output out(os::File::Borrow(fd),
                      std::size_t{1} << 16);  // a fresh MiB per run is slow under ASan
    batch::LineProcessor processor(
        image, records,
        {.normalize = options.normalize,
         .all_numbers = options.all_numbers ? data.database.get() : nullptr},
        &out);
    Expect(out.Append(records.header()) && processor.Process(input) && out.Flush(),
           "batch output failed");
  }
  const off_t size = lseek(fd, 0, SEEK_CUR);
  std::string text(static_cast<std::size_t>(size), '\0');
  Expect(pread(fd, text.data(), text.size(), 0) == size, "pread");
  return text;
}

std::string ServeOutput(const std::vector<std::string_view>& pieces, serve::BodyKind kind,
                        zorvane::Format format, zorvane::LookupOptions options, bool* good) {
  serve::LookupStream stream(TheData(), kind, format, options);
  serve::OutBuffer out;
  stream.Begin(&out);
  *good = true;
  for (std::string_view piece : pieces) {
    if (!stream.Feed(piece, &out)) {
      *good = false;
      break;
    }
  }
  if (*good) *good = stream.Finish(&out);
  return std::string(out.view());
}

// The options byte: bits 0-1 the format, bit 2 normalize, bit 7 all_numbers;
// (byte >> 3) % 3 picks the part.
zorvane::Format FormatOf(std::uint8_t options) { return static_cast<zorvane::Format>(options % 3); }
zorvane::LookupOptions LookupOptionsOf(std::uint8_t options) {
  return {.normalize = (options & 4) != 0, .all_numbers = (options & 0x80) != 0};
}

void CheckLines(std::string_view input, std::uint8_t options) {
  const zorvane::Format format = FormatOf(options);
  const zorvane::LookupOptions lookup = LookupOptionsOf(options);
  std::vector<std::string> whole_numbers;
  zorvane::LineSplitter whole;
  const auto keep = [&](std::string_view n) {
    Expect(n.size() <= serve::kMaxNumberBytes, "a line is cut to kMaxNumberBytes");
    whole_numbers.emplace_back(n);
  };
  const zorvane::LineSplitter::Lines lines = whole.Feed(input);
  zorvane::ForEachLineText(lines.held, keep);
  zorvane::ForEachLineText(lines.run, keep);
  zorvane::ForEachLineText(whole.Finish(), keep);

  bool good = false;
  const std::string answer =
      ServeOutput(Pieces(input, options), serve::BodyKind::kLines, format, lookup, &good);
  Expect(good, "a text body never fails");
  Expect(answer == BatchOutput(input, format, lookup), "the records differ from the batch's");
  const std::string whole_answer =
      ServeOutput({input}, serve::BodyKind::kLines, format, lookup, &good);
  Expect(answer == whole_answer, "the records depend on the cuts");
}

// ---- A second reading of a JSON array of strings, whole ----

struct Reference {
  std::string_view s;
  std::size_t i = 0;

  bool End() const { return i >= s.size(); }
  void Space() {
    while (!End() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  std::optional<unsigned> Hex4() {
    if (s.size() - i < 4) return std::nullopt;
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s[i++];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
  }
  // A string's code units: bytes as they are, escapes as UTF-16 units
  // (marked above 0xFFFF), then joined.
  std::optional<std::string> String() {
    ++i;  // the quote
    std::vector<std::uint32_t> units;
    for (;;) {
      if (End()) return std::nullopt;
      const char c = s[i++];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        units.push_back(static_cast<unsigned char>(c));
        continue;
      }
      if (End()) return std::nullopt;
      const char e = s[i++];
      static constexpr std::string_view kFrom = "\"\\/bfnrt";
      static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
      if (e == 'u') {
        const std::optional<unsigned> unit = Hex4();
        if (!unit) return std::nullopt;
        units.push_back(0x10000u + *unit);
      } else if (const std::size_t k = kFrom.find(e); k != std::string_view::npos) {
        units.push_back(static_cast<unsigned char>(kTo[k]));
      } else {
        return std::nullopt;
      }
    }
    std::string out;
    for (std::size_t k = 0; k < units.size(); ++k) {
      if (units[k] < 0x10000) {
        out += static_cast<char>(units[k]);
        continue;
      }
      const std::uint32_t unit = units[k] - 0x10000;
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
      if (high && k + 1 < units.size() && units[k + 1] >= 0x10000 + 0xDC00 &&
          units[k + 1] <= 0x10000 + 0xDFFF) {
        const std::uint32_t next = units[++k] - 0x10000;
        base::AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), &out);
      } else {
        base::AppendUtf8(high || low ? base::kReplacementCharacter : unit, &out);
      }
    }
    return out.substr(0, serve::kMaxNumberBytes);
  }
  std::optional<std::vector<std::string>> Array() {
    if (s.starts_with("\xEF\xBB\xBF")) i = 3;
    Space();
    if (End() || s[i] != '[') return std::nullopt;
    ++i;
    std::vector<std::string> strings;
    Space();
    if (!End() && s[i] == ']') {
      ++i;
    } else {
      for (;;) {
        Space();
        if (End() || s[i] != '"') return std::nullopt;
        std::optional<std::string> string = String();
        if (!string) return std::nullopt;
        strings.push_back(std::move(*string));
        Space();
        if (End()) return std::nullopt;
        if (s[i] == ']') {
          ++i;
          break;
        }
        if (s[i++] != ',') return std::nullopt;
      }
    }
    Space();
    if (!End()) return std::nullopt;
    return strings;
  }
};

void CheckJson(std::string_view input, std::uint8_t options) {
  auto split = [&](const std::vector<std::string_view>& pieces, bool* good) {
    serve::JsonArraySplitter splitter;
    std::vector<std::string> numbers;
    const serve::NumberSink keep = [&](std::string_view n) { numbers.emplace_back(n); };
    *good = true;
    for (std::string_view piece : pieces) {
      if (!splitter.Feed(piece, keep)) {
        *good = false;
        break;
      }
    }
    if (*good) *good = splitter.Finish();
    Expect(*good == splitter.error().empty(), "an error has a message, and only an error");
    return numbers;
  };
  bool cut_good = false;
  bool whole_good = false;
  const std::vector<std::string> cut = split(Pieces(input, options), &cut_good);
  const std::vector<std::string> whole = split({input}, &whole_good);
  Expect(cut_good == whole_good && cut == whole, "the strings depend on the cuts");
  const std::optional<std::vector<std::string>> reference = Reference{input}.Array();
  Expect(whole_good == reference.has_value(), "the verdict differs from the grammar's");
  if (reference) Expect(whole == *reference, "the strings differ from the grammar's");
  bool good = false;
  (void)ServeOutput(Pieces(input, options), serve::BodyKind::kJsonArray, FormatOf(options),
                    LookupOptionsOf(options), &good);
  Expect(good == whole_good, "the lookup stream's verdict differs from its splitter's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  switch ((options >> 3) % 3) {
    case 0:
      CheckQuery(input);
      break;
    case 1:
      CheckLines(input, options);
      break;
    default:
      CheckJson(input, options);
      break;
  }
  return 0;
}
