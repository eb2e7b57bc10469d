// zorvane-lookup --batch against zorvane-serve's text bodies: the same lines
// give the same records, byte for byte, and the same counts, however the
// body is cut into pieces on its way to the service (in the middle of a
// CR LF, of the byte-order mark, of a line past the length cut too).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "serve/dataset.h"
#include "serve/lookup_stream.h"
#include "tests/support/body_cuts.h"
#include "tests/support/fixture_db.h"
#include "tests/tools/test_batch_support.h"
#include "tools/zorvane_lookup/batch_io.h"
#include "tools/zorvane_lookup/batch_lines.h"

namespace {

using zorvane::Format;
using Counts = std::array<std::uint64_t, zorvane::kAllStatusCount>;

// Results of one run, compared whole between batch and service: the record bytes (header included)
// and a count for each status. `counts{}` starts every slot at zero, and the slot index is the
// numeric value of zorvane::Status.
struct Output {
  std::string records;
  Counts counts{};
};

// The batch reads the file as it reads any input, in pieces of `capacity`.
Output Batch(const serve::Dataset& data, const std::filesystem::path& in,
             const std::filesystem::path& out_file, std::size_t capacity, Format format,
             zorvane::LookupOptions options) {
  std::string error;
  const std::unique_ptr<batch::Input> input = batch::Input::Open(in.string(), true, &error);
  if (!input) throw std::runtime_error(error);
  // Built from the same format, database and all_numbers flag that the service receives, so the
  // header and the columns come out the same on both sides.
  const zorvane::RecordFormat records(format, *data.database, options.all_numbers);
  Output result;
  {
    const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    batch::Output out(os::File::Borrow(fd));
    // The all_numbers option reaches the processor as a database pointer: the dataset's database
    // when the option is on, nullptr when it is off.
    batch::LineProcessor lines(data.database->image(), records,
                               {.normalize = options.normalize,
                                .all_numbers = options.all_numbers ? data.database.get() : nullptr},
                               &out);
    std::vector<char> buffer(capacity);
    std::string_view piece;
    // The header goes out before any piece. `written` stops the read loop at the first failed
    // write, so a failed run ends early instead of processing the rest.
    bool written = out.Append(records.header());
    while (written && input->Next(buffer.data(), capacity, &piece)) written = lines.Process(piece);
    // Flush pushes out whatever the output still buffers; without it, the file read back below
    // could miss its last records.
    EXPECT_TRUE(written && out.Flush());
    // The descriptor is closed inside the block, and the block ends the output and the processor
    // before the file is read back.
    close(fd);
    // The counts are read while the processor is still alive. Casting each index to Status keeps
    // the slot order the same as the service's counts() array.
    for (std::size_t s = 0; s < result.counts.size(); ++s) {
      result.counts[s] = lines.count(static_cast<zorvane::Status>(s));
    }
  }
  result.records = batch_test::ReadBytes(out_file);
  return result;
}

// Feeds the pieces in order to one stream. Begin comes before the first Feed and Finish after the
// last; Finish is where a last line without an end gets handled. Each call must report success.
Output Service(const serve::Dataset& data, const std::vector<std::string_view>& pieces,
               Format format, zorvane::LookupOptions options) {
  serve::LookupStream stream(data, serve::BodyKind::kLines, format, options);
  serve::OutBuffer out;
  stream.Begin(&out);
  for (std::string_view piece : pieces) EXPECT_TRUE(stream.Feed(piece, &out));
  EXPECT_TRUE(stream.Finish(&out));
  return {std::string(out.view()), stream.counts()};
}

TEST(BatchAndService, SameLinesGiveSameRecordsHoweverTheBodyIsCut) {
  zorvane_test::TempDir dir;
  batch_test::WriteFixtureDb(dir / "db.dat");
  std::string error;
  const std::shared_ptr<const serve::Dataset> data =
      serve::LoadDataset((dir / "db.dat").string(), &error);
  ASSERT_TRUE(data) << error;

  // Past the cut, ending in CR LF: judged by its first 1024 bytes.
  const std::string long_line = std::string(1030, '1') + "\r\n";
  // `records` is the total that the status counts of the batch run must add up to for this body.
  struct Case {
    std::string body;
    std::uint64_t records;
  };
  // Case 0 has eleven lines but expects nine records, so two of its lines give none. Case 1 starts
  // with two of the mark's three bytes and has the full mark on its second line; its three lines
  // give three records. Case 2's three lines give three records.
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF"
       "13800138000\r\n18612340000\n \t\r\n\n+86 138-0013-8000\r\n"
       "\xEF\xBC\x91\xEF\xBC\x93\xEF\xBC\x98 0013 8000\n"  // full-width digits
       "010-1234-5678\r\n110\nab\xFF\r\r\n23800138000\n19999980000",
       9},
      {"\xEF\xBB"
       "13800138000\n\xEF\xBB\xBF"
       "1\r\n13800138000\r",
       3},
      {long_line + "13800138000\r\n" + long_line, 3},
  };
  // Each run pairs a format with options; the last one turns on both normalize and all_numbers.
  const struct {
    Format format;
    zorvane::LookupOptions options;
  } runs[] = {
      {Format::kTsv, {}},
      {Format::kCsv, {.normalize = true}},
      {Format::kJsonl, {.normalize = true, .all_numbers = true}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::string& body = cases[c].body;
    batch_test::WriteText(dir / "in.txt", body);
    for (const auto& run : runs) {
      // The smallest read buffer cuts the file into as many pieces as possible. The second Batch
      // call below, with 64 KiB pieces, must write the same bytes, so the batch's output does not
      // depend on its read size.
      const Output batch = Batch(*data, dir / "in.txt", dir / "out.txt", batch::Input::kMinBuffer,
                                 run.format, run.options);
      std::uint64_t records = 0;
      for (std::uint64_t n : batch.counts) records += n;
      ASSERT_EQ(records, cases[c].records) << "case " << c;
      ASSERT_EQ(Batch(*data, dir / "in.txt", dir / "out.txt", std::size_t{1} << 16, run.format,
                      run.options)
                    .records,
                batch.records)
          << "case " << c;
      // Cuts gives several ways of splitting the body into pieces. For every one of them, the
      // service must match the batch's records byte for byte and its counts.
      for (const auto& cut : zorvane_test::Cuts(body)) {
        const Output service = Service(*data, cut, run.format, run.options);
        ASSERT_EQ(service.records, batch.records)
            << "case " << c << ", format " << static_cast<int>(run.format) << ", " << cut.size()
            << " pieces, the first " << cut.front().size() << " bytes";
        ASSERT_EQ(service.counts, batch.counts) << "case " << c;
      }
    }
  }
}

}  // namespace
