// The access log: the line's form, and the queue that never makes a
// request wait (it drops and counts instead), without losing or cutting a
// line it took.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "serve/logs.h"
#include "serve/metrics.h"

namespace {

serve::AccessEntry Entry(unsigned status, bool aborted) {
  serve::AccessEntry entry;
  entry.when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1738398600123));
  entry.remote = "127.0.0.1:5000";
  entry.method = "POST";
  entry.target = "/v1/lookup";
  entry.status = status;
  entry.bytes = 19;
  entry.seconds = 0.000041;
  entry.numbers = 3;
  entry.aborted = aborted;
  return entry;
}

TEST(AccessLine, ShowsTheWireStatusAndACutAnswer) {
  struct Case {
    unsigned status;
    bool aborted;
    const char* line;
  };
  const Case cases[] = {
      {200, false,
       "2025-02-01T08:30:00.123Z 127.0.0.1:5000 \"POST /v1/lookup HTTP/1.1\" 200 19 "
       "0.000041 3\n"},
      {200, true,
       "2025-02-01T08:30:00.123Z 127.0.0.1:5000 \"POST /v1/lookup HTTP/1.1\" 200 19 "
       "0.000041 3 aborted\n"},
      {0, true,
       "2025-02-01T08:30:00.123Z 127.0.0.1:5000 \"POST /v1/lookup HTTP/1.1\" - 19 "
       "0.000041 3 aborted\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(serve::AccessLine(Entry(c.status, c.aborted)), c.line);
}

std::vector<std::string> LinesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::uint64_t Dropped(const serve::Metrics& metrics) {
  const std::string text = metrics.Render(nullptr);
  const std::string name = "\nzorvane_log_lines_dropped_total ";
  const std::size_t at = text.find(name);
  if (at == std::string::npos) return UINT64_MAX;
  return std::stoull(text.substr(at + name.size()));
}

class AccessLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("zorvane-access-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

// Lines come far faster than a queue of two lines' room is written out:
// some are dropped and counted, and every other one is in the file, whole,
// once the log is closed.
TEST_F(AccessLogFile, AFullQueueDropsAndCountsButNeverCutsALine) {
  const std::filesystem::path path = folder_ / "access.log";
  const std::string line = serve::AccessLine(Entry(200, false));
  serve::Metrics metrics;
  constexpr int kLines = 20000;
  {
    std::string error;
    const std::unique_ptr<serve::AccessLog> log =
        serve::AccessLog::Open(path.string(), &metrics, &error, 2 * line.size());
    ASSERT_NE(log, nullptr) << error;
    for (int i = 0; i < kLines; ++i) log->Write(Entry(200, false));
  }
  const std::vector<std::string> written = LinesOf(path);
  for (const std::string& got : written) ASSERT_EQ(got + "\n", line);
  const std::uint64_t dropped = Dropped(metrics);
  EXPECT_GT(dropped, 0U);
  EXPECT_EQ(written.size() + dropped, static_cast<std::uint64_t>(kLines));
}

// Anything but a regular file is refused, at the start and when opened
// again, where the file it had is kept.
TEST_F(AccessLogFile, OnlyARegularFileIsTaken) {
  serve::Metrics metrics;
  std::string error;
  EXPECT_EQ(serve::AccessLog::Open(folder_.string(), &metrics, &error), nullptr);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_EQ(serve::AccessLog::Open("/dev/null", &metrics, &error), nullptr);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  const std::filesystem::path path = folder_ / "access.log";
  {
    const std::unique_ptr<serve::AccessLog> log =
        serve::AccessLog::Open(path.string(), &metrics, &error);
    ASSERT_NE(log, nullptr) << error;
    std::filesystem::rename(path, folder_ / "access.log.1");
    std::filesystem::create_directory(path);
    error.clear();
    EXPECT_FALSE(log->Reopen(&error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    log->Write(Entry(200, false));
  }
  EXPECT_EQ(LinesOf(folder_ / "access.log.1").size(), 1U);
}

}  // namespace
