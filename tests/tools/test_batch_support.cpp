/*
 * Helpers behind the batch tests. They write a fixture location database from a TSV table, split
 * text into lines and fields, and build a lookup image in memory. They also run the batch line
 * loop in this process into a temporary file, and start the zorvane-lookup program. A builder that
 * fails throws std::runtime_error carrying the library's error text, so a test stops at its first
 * broken fixture.
 */
#include "tests/tools/test_batch_support.h"

#include <cstdio>
#include <stdexcept>

#include "dbfile/location_db.h"
#include "dbfile/table_io.h"
#include "platform/ado/provider_file.h"

namespace batch_test {

void WriteFixtureDb(const std::filesystem::path& file, std::string_view tsv) {
  dbfile::BlockTable table;
  std::string error;
  // The write runs only when parsing succeeds; `error` holds the message of whichever step failed.
  if (!dbfile::ParseTable(tsv, dbfile::TableFormat::kTsv, &table, &error) ||
      !dbfile::WriteLocationDb(table, {.password = ado::kDatabasePassword, .data_version = "test"},
                               file, &error)) {
    throw std::runtime_error("fixture database: " + error);
  }
}

// A last line without an end is still returned, and a text ending in `end` gives no empty last
// entry. For example, "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> Lines(std::string_view text, std::string_view end) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t at = text.find(end);
    lines.emplace_back(text.substr(0, at));
    text.remove_prefix(at == std::string_view::npos ? text.size() : at + end.size());
  }
  return lines;
}

// There is always at least one field. Empty fields are kept, so "a\t\tb" gives {"a", "", "b"} and
// "a\t" gives {"a", ""}.
std::vector<std::string> Fields(std::string_view record, char separator) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t at = record.find(separator);
    fields.emplace_back(record.substr(0, at));
    if (at == std::string_view::npos) return fields;
    record.remove_prefix(at + 1);
  }
}

std::unique_ptr<MemoryImage> MakeImage(const std::vector<zorvane::PlaceTexts>& places,
                                       const std::vector<zorvane::BlockPlace>& blocks) {
  // On failure the exception carries the error from whichever step failed, building the bytes or
  // opening the image over them.
  auto made = std::make_unique<MemoryImage>();
  std::string error;
  if (!zorvane::BuildImage(places, blocks, "test", &made->bytes, &error) ||
      !zorvane::LookupImage::Open(made->bytes, &made->image, &error)) {
    throw std::runtime_error("image: " + error);
  }
  return made;
}

std::string ProcessLines(const zorvane::LookupImage& image, zorvane::Format format,
                         const batch::LineOptions& options, std::string_view input,
                         std::size_t output_capacity) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("tmpfile failed");
  {
    const zorvane::RecordFormat records(format, image);
    batch::Output out(os::File::Borrow(zorvane_test::HandleOf(file)), output_capacity);
    batch::LineProcessor processor(image, records, options, &out);
    // The header is written first, then the whole input as one piece, then the flush. The stops at
    // the first failure, and the file is closed before throwing.
    if (!out.Append(records.header()) || !processor.Process(input) || !out.Flush()) {
      std::fclose(file);
      throw std::runtime_error("output failed");
    }
  }
  // By this point the output and the processor are gone. The file is read back from its start in
  // 64 KiB chunks; std::fclose also removes the tmpfile.
  std::string text;
  std::rewind(file);
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

Run RunLookup(const std::vector<std::string>& args, const RunOptions& options) {
  return zorvane_test::RunProgram(ZORVANE_PROGRAM_DIR "/zorvane-lookup", args, options);
}

}  // namespace batch_test
