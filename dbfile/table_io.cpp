#include "dbfile/table_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "base/csv.h"
#include "os/os.h"

namespace dbfile {
namespace {

// The header that both formats must carry, in this order; each row's fields follow the same order.
constexpr std::array<std::string_view, 6> kColumns = {"num", "province", "city",
                                                      "zip", "areacode", "carrier"};
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// There is no quoting: n tabs give n+1 fields, and an empty line gives one empty field. When no
// tab is left, substr clamps to the rest of the line.
void SplitTsv(std::string_view line, std::vector<std::string>* fields) {
  fields->clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields->emplace_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return;
    start = tab + 1;
  }
}

// RFC 4180 fields of one line. Returns the reason when the quoting is broken.
std::string SplitCsv(std::string_view line, std::vector<std::string>* fields) {
  fields->clear();
  std::size_t i = 0;
  for (;;) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return "quoted field not closed on its line";
        if (line[i] == '"') {
          // A doubled quote inside a quoted field stands for one quote.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      // Only a comma or the end of the line may follow a closing quote.
      if (i < line.size() && line[i] != ',') return "text after a closing quote";
    } else {
      const std::size_t comma = line.find(',', i);
      field.assign(line.substr(i, comma - i));
      if (field.find('"') != std::string::npos) return "quote inside an unquoted field";
      i = comma == std::string_view::npos ? line.size() : comma;
    }
    fields->push_back(std::move(field));
    // A line ending in a comma has an empty last field: "a," gives "a" and "".
    if (i >= line.size()) return {};
    ++i;  // the comma
    if (i == line.size()) {
      fields->emplace_back();
      return {};
    }
  }
}

std::string JoinedColumns(std::string_view separator) {
  std::string s;
  for (std::string_view c : kColumns) {
    if (!s.empty()) s += separator;
    s += c;
  }
  return s;
}

}  // namespace

std::optional<TableFormat> TableFormatByName(std::string_view name) {
  if (name == "tsv") return TableFormat::kTsv;
  if (name == "csv") return TableFormat::kCsv;
  return std::nullopt;
}

TableFormat TableFormatOfPath(const std::filesystem::path& path) {
  std::string ext = os::Utf8FromPath(path.extension());
  // Only ASCII letters are lowered, which is enough for ".CSV".
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".csv" ? TableFormat::kCsv : TableFormat::kTsv;
}

bool ParseTable(std::string_view text, TableFormat format, BlockTable* table, std::string* error) {
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  BlockTableBuilder builder("line");
  std::vector<std::string> fields;
  std::uint32_t line_number = 0;
  const auto fail = [&](std::string_view reason) {
    *error = "line " + std::to_string(line_number) + ": " + std::string(reason);
    return false;
  };
  while (!text.empty()) {
    ++line_number;
    // A final line without a newline is still read. A trailing newline adds no empty line, since
    // the loop stops when no text is left.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    if (format == TableFormat::kTsv) {
      SplitTsv(line, &fields);
    } else if (std::string reason = SplitCsv(line, &fields); !reason.empty()) {
      return fail(reason);
    }
    if (line_number == 1) {
      if (!std::equal(fields.begin(), fields.end(), kColumns.begin(), kColumns.end())) {
        return fail("the header must be: " +
                    JoinedColumns(format == TableFormat::kTsv ? " TAB " : ","));
      }
      continue;
    }
    // An empty line gives one field and is refused here.
    if (fields.size() != kColumns.size()) {
      return fail("wrong number of columns: " + std::to_string(fields.size()) + " instead of " +
                  std::to_string(kColumns.size()));
    }
    // fields[0] is left unmoved because it is still read below, as the num text passed to Add.
    const std::optional<std::uint8_t> carrier = CarrierByShortName(fields[5]);
    if (!carrier) return fail("unknown carrier \"" + fields[5] + "\"");
    Place place{std::move(fields[1]), std::move(fields[2]), std::move(fields[3]),
                std::move(fields[4]), *carrier};
    if (std::string reason = builder.Add(fields[0], std::move(place), line_number);
        !reason.empty()) {
      return fail(reason);
    }
  }
  // No lines means the text was empty or held only a byte-order mark.
  if (line_number == 0) {
    *error = "the file is empty (no header)";
    return false;
  }
  return builder.Finish(table, error);
}

std::string FormatTable(const BlockTable& table, TableFormat format) {
  const bool csv = format == TableFormat::kCsv;
  const std::string_view end = csv ? "\r\n" : "\n";
  std::string out = JoinedColumns(csv ? "," : "\t");
  out += end;
  // Reserves an estimate of 48 bytes a row, to avoid repeated growth.
  out.reserve(table.blocks.size() * 48);
  for (const Block& b : table.blocks) {
    const Place& p = table.PlaceOf(b);
    const std::string num = std::to_string(b.num);
    const std::array<std::string_view, 6> fields = {
        num, p.province, p.city, p.zip, p.code, kCarriers[p.carrier].short_name};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += csv ? ',' : '\t';
      if (csv) {
        base::AppendCsvField(fields[i], &out);
      } else {
        // TSV fields are written unescaped, since CheckPlace refuses control characters, and tabs
        // and line breaks are among them.
        out += fields[i];
      }
    }
    out += end;
  }
  return out;
}

bool ReadFile(const std::filesystem::path& path, std::string* contents, std::string* error) {
  const auto fail = [&](const std::string& reason) {
    *error = "cannot read " + os::Utf8FromPath(path) + ": " + reason;
    return false;
  };
  os::Error failure;
  os::File file = os::File::OpenPath(path, os::File::Open::kRead, &failure);
  if (!file.is_open()) return fail(failure.text);
  const std::optional<os::FileInfo> info = file.Info(&failure);
  if (!info) return fail(failure.text);
  // A folder is refused with the system's text for EISDIR.
  if (info->kind == os::FileKind::kFolder) return fail(std::strerror(EISDIR));
  const std::string too_large = "larger than " + std::to_string(kMaxInputBytes >> 20) +
                                " MB, which no block table or phone.dat is";
  const bool regular = info->kind == os::FileKind::kRegular;
  // A regular file's size is known, so an oversized one is refused before any read.
  if (regular && info->size > kMaxInputBytes) return fail(too_large);
  // A pipe or a device has no size to go by: it is read up to the bound.
  std::string data;
  // A regular file starts with a buffer of its own size; any other kind starts empty and grows.
  data.resize(regular ? static_cast<std::size_t>(info->size) : 0);
  std::size_t done = 0;
  for (;;) {
    if (done == data.size()) {
      if (done > kMaxInputBytes) return fail(too_large);
      // When the buffer is full it doubles, to at least 64 KiB, but never past kMaxInputBytes + 1.
      // A source holding one byte more than the bound fills that extra byte and fails the check
      // above on the next pass. A regular file whose size was right fills the buffer exactly and
      // grows once more, only to see the end.
      data.resize(std::min(std::max<std::size_t>(2 * done, 65536), kMaxInputBytes + 1));
    }
    std::size_t got = 0;
    if (!file.Read(data.data() + done, data.size() - done, &got, &failure)) {
      return fail(failure.text);
    }
    // A read of zero bytes marks the end of the file.
    if (got == 0) break;
    done += got;
  }
  data.resize(done);
  *contents = std::move(data);
  return true;
}

}  // namespace dbfile
