// The batch's input read piece by piece, and its two threads taking turns:
// the records are those of the whole text, in input order, whatever the
// pieces; a read or write error ends both threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_db.h"
#include "tests/tools/test_batch_support.h"
#include "tools/zorvane_lookup/batch_relay.h"

namespace {

using batch_test::ProcessLines;
using batch_test::ReadBytes;
using batch_test::WriteText;
using zorvane::Format;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::unique_ptr<batch_test::MemoryImage> Image() {
  return batch_test::MakeImage({{"北京", "中国移动", "北京", "北京", "100000", "010"},
                                {"广东 广州", "中国联通", "广东", "广州", "510000", "020"}},
                               {{1380013, 1}, {1380014, 2}, {1861234, 2}});
}

// Lines of every kind: common ones (some not in the image), CR LF ends,
// blank lines, rejected texts, and lines around the longest the batch keeps.
std::string MixedLines(std::mt19937_64& random, int count) {
  static const char* const kBlocks[] = {"1380013", "1380014", "1861234", "1390000"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    switch (random() % 64) {
      case 0:
        text += std::string(1020 + random() % 10, static_cast<char>('0' + random() % 10));
        break;
      case 1:
        text += " \t";
        break;
      case 2:
        text += "+86 138-0013-8000";
        break;
      case 3:
        break;
      default:
        text += kBlocks[random() % 4];
        text += std::to_string(1000 + random() % 9000);
    }
    text += random() % 5 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// A line far longer than any piece, of digits, so it is judged not_found.
std::string GiantLine() { return std::string(300000, '1') + "\n"; }

// The records of a file read in pieces of `capacity` bytes, as the batch
// reads it, through one line processor.
std::string ThroughPieces(const zorvane::LookupImage& image, const std::filesystem::path& file,
                          std::size_t capacity, const std::filesystem::path& out_file) {
  std::string error;
  const std::unique_ptr<batch::Input> input = batch::Input::Open(file.string(), true, &error);
  if (!input) throw std::runtime_error(error);
  const zorvane::RecordFormat format(Format::kTsv, image);
  {
    const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    batch::Output out(os::File::Borrow(fd));
    batch::LineProcessor lines(image, format, {}, &out);
    std::vector<char> buffer(capacity);
    std::string_view piece;
    bool written = out.Append(format.header());
    while (written && input->Next(buffer.data(), capacity, &piece)) written = lines.Process(piece);
    written = written && out.Flush();
    close(fd);
    EXPECT_TRUE(written);
    EXPECT_EQ(input->error(), "");
  }
  return ReadBytes(out_file);
}

TEST(BatchInput, PiecesOfAnySizeGiveTheRecordsOfTheWholeText) {
  const auto image = Image();
  std::mt19937_64 random(3);
  const std::vector<std::string> texts = {
      "",
      std::string(kBom),
      std::string(kBom) + "13800138000\n" + std::string(kBom) + "13800138000",
      "13800138000",
      std::string(1023, '1') + "\r\n" + std::string(1024, '1') + "\r\n" + std::string(1025, '1') +
          "\r\n13800138000\n",
      std::string(1024, '1') + "\n" + std::string(1025, '1') + "\n" + std::string(1026, '1'),
      std::string(kBom) + std::string(5000, '9') + "\n13800138000\n",
      std::string(3000, ' ') + "x\n\n \t\r\n18612340000\n",
      MixedLines(random, 3000) + GiantLine() + MixedLines(random, 3000) + GiantLine(),
  };
  zorvane_test::TempDir dir;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::string& text = texts[t];
    WriteText(dir / "in.txt", text);
    const std::string expected =
        ProcessLines(image->image, Format::kTsv, {},
                     std::string_view(text).substr(text.starts_with(kBom) ? kBom.size() : 0));
    for (const std::size_t capacity : {batch::Input::kMinBuffer, batch::Input::kMinBuffer + 1,
                                       std::size_t{3001}, std::size_t{1} << 16}) {
      ASSERT_EQ(ThroughPieces(image->image, dir / "in.txt", capacity, dir / "out.tsv"), expected)
          << "text " << t << ", pieces of " << capacity;
    }
  }
}

// Runs a relay over the inputs into a file; returns what it wrote.
struct RelayRun {
  bool done = false;
  std::string out;
  std::string read_error;
  std::string write_error;
  std::uint64_t records = 0;
  std::vector<std::uint64_t> place_counts;
};

RelayRun RunRelay(const zorvane::LookupImage& image,
                  std::vector<std::unique_ptr<batch::Input>> inputs,
                  const std::filesystem::path& out_file) {
  const zorvane::RecordFormat format(Format::kTsv, image);
  const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create the output");
  batch::Relay relay(std::move(inputs), os::File::Borrow(fd), image, format, {});
  RelayRun run;
  run.done = relay.Run([](std::uint64_t, std::int64_t) {});
  close(fd);
  run.out = ReadBytes(out_file);
  run.read_error = relay.read_error();
  run.write_error = relay.write_error();
  run.records = relay.counts().records();
  run.place_counts = relay.counts().place_counts();
  return run;
}

std::unique_ptr<batch::Input> OpenInput(const std::string& name) {
  std::string error;
  std::unique_ptr<batch::Input> input = batch::Input::Open(name, true, &error);
  if (!input) throw std::runtime_error(error);
  return input;
}

// Many pieces of two inputs: whichever thread looks a piece up, the output
// is the records of the first input, then those of the second.
TEST(BatchRelay, WritesThePiecesOfBothThreadsInInputOrder) {
  const auto image = Image();
  std::mt19937_64 random(5);
  zorvane_test::TempDir dir;
  const std::string first = MixedLines(random, 100000) + GiantLine() + MixedLines(random, 100000) +
                            "13800138000";  // no last newline
  const std::string second = std::string(kBom) + MixedLines(random, 1000);
  WriteText(dir / "first.txt", first);
  WriteText(dir / "second.txt", second);
  ASSERT_GT(first.size(), 20 * batch::Relay::kPieceBytes);

  const std::string expected_first = ProcessLines(image->image, Format::kTsv, {}, first);
  const std::string header = expected_first.substr(0, expected_first.find('\n') + 1);
  const std::string expected_second =
      ProcessLines(image->image, Format::kTsv, {}, second.substr(kBom.size()));
  const std::string expected = expected_first + expected_second.substr(header.size());
  const auto lines = std::count(expected.begin(), expected.end(), '\n') - 1;

  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<batch::Input>> inputs;
    inputs.push_back(OpenInput((dir / "first.txt").string()));
    inputs.push_back(OpenInput((dir / "second.txt").string()));
    const RelayRun run = RunRelay(image->image, std::move(inputs), dir / "out.tsv");
    ASSERT_TRUE(run.done) << run.read_error << run.write_error;
    ASSERT_TRUE(run.out == expected) << "round " << round;
    // Both threads' counts, added up.
    EXPECT_EQ(run.records, static_cast<std::uint64_t>(lines));
    ASSERT_EQ(run.place_counts.size(), 3u);
    const auto count = [&](std::string_view tail) {
      std::size_t n = 0;
      for (std::size_t at = expected.find(tail); at != std::string::npos;
           at = expected.find(tail, at + 1)) {
        ++n;
      }
      return n;
    };
    EXPECT_EQ(run.place_counts[0], count("\tnot_found\t"));
    EXPECT_EQ(run.place_counts[1], count("\t中国移动\t"));
    EXPECT_EQ(run.place_counts[2], count("\t中国联通\t"));
  }
}

// Standard input is a socket whose other end goes away with data unread in
// its own queue: the reader gets every byte sent, then "Connection reset by
// peer".
TEST(BatchRelay, AReadErrorEndsBothThreadsAfterTheRecordsBeforeIt) {
  const auto image = Image();
  std::mt19937_64 random(9);
  const std::string text = MixedLines(random, 100000);
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  ASSERT_EQ(write(ends[1], "x", 1), 1);  // unread by ends[0]
  std::thread sender([&] {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(ends[0], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(ends[0]);
  });
  const int saved_stdin = dup(STDIN_FILENO);
  ASSERT_GE(dup2(ends[1], STDIN_FILENO), 0);
  close(ends[1]);
  zorvane_test::TempDir dir;
  std::vector<std::unique_ptr<batch::Input>> inputs;
  inputs.push_back(OpenInput("-"));
  const RelayRun run = RunRelay(image->image, std::move(inputs), dir / "out.tsv");
  sender.join();
  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stdin);

  EXPECT_FALSE(run.done);
  EXPECT_EQ(run.read_error, "cannot read standard input: Connection reset by peer");
  EXPECT_EQ(run.write_error, "");
  EXPECT_TRUE(run.out == ProcessLines(image->image, Format::kTsv, {}, text));
}

// The output is a pipe whose reader goes away after a megabyte: the write
// that fails ends both threads, and nothing follows it.
TEST(BatchRelay, AWriteErrorEndsBothThreads) {
  const auto image = Image();
  std::mt19937_64 random(11);
  zorvane_test::TempDir dir;
  WriteText(dir / "in.txt", MixedLines(random, 200000));
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::thread reader([&] {
    std::vector<char> buffer(1 << 16);
    for (std::size_t got = 0; got < (std::size_t{1} << 20);) {
      const ssize_t n = read(fds[0], buffer.data(), buffer.size());
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
  });
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  const zorvane::RecordFormat format(Format::kTsv, image->image);
  std::vector<std::unique_ptr<batch::Input>> inputs;
  inputs.push_back(OpenInput((dir / "in.txt").string()));
  batch::Relay relay(std::move(inputs), os::File::Borrow(fds[1]), image->image, format, {});
  const bool done = relay.Run([](std::uint64_t, std::int64_t) {});
  std::signal(SIGPIPE, old_handler);
  close(fds[1]);
  reader.join();

  EXPECT_FALSE(done);
  EXPECT_EQ(relay.write_error(), "Broken pipe");
  EXPECT_EQ(relay.read_error(), "");
}

}  // namespace
