// zorvane-serve's routes without a socket: a table of requests (method,
// target, content headers) and the answer each gets, with data loaded and
// without; and the bytes a connection past the cap is sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "dbfile/location_db.h"
#include "dbfile/table_io.h"
#include "platform/ado/provider_file.h"
#include "serve/listener.h"
#include "serve/lookup_stream.h"
#include "serve/out_buffer.h"
#include "serve/routes.h"
#include "tests/support/fixture_db.h"

namespace {

using serve::Endpoint;
using serve::Method;

// Two data rows under a header line; the "rows":2 from /v1/info and the area code 021 and zip
// 100000 cases in the route table rest on exactly these rows.
constexpr std::string_view kTable =
    "num\tprovince\tcity\tzip\tareacode\tcarrier\n"
    "1380013\t北京\t北京\t100000\t010\t移动\n"
    "1861234\t上海\t上海\t200000\t021\t电信\n";

// The database file and the dataset loaded from it are made once for the whole suite, while each
// test gets its own DataSlot and Metrics, so counts made in one test never show in another.
class Routes : public ::testing::Test {
 protected:
  // The && means the file is written only once the table parses, and error holds the message of
  // whichever step failed; the data version "routes" is what /healthz is expected to echo back.
  static void SetUpTestSuite() {
    dir_ = new zorvane_test::TempDir;
    dbfile::BlockTable table;
    std::string error;
    const auto file = *dir_ / "db.dat";
    ASSERT_TRUE(
        dbfile::ParseTable(kTable, dbfile::TableFormat::kTsv, &table, &error) &&
        dbfile::WriteLocationDb(
            table, {.password = ado::kDatabasePassword, .data_version = "routes"}, file, &error))
        << error;
    // Held through a heap pointer so the suite decides when it is freed; TearDownTestSuite
    // releases it before the folder holding its file is removed.
    data_ = new std::shared_ptr<const serve::Dataset>(serve::LoadDataset(file.string(), &error));
    ASSERT_TRUE(*data_) << error;
  }
  static void TearDownTestSuite() {
    delete data_;
    delete dir_;
  }

  // Fills this test's slot with the shared dataset, or with nothing when loaded is false, before
  // each call, so one fixture covers the answers both with and without data; content type and
  // accept stay empty because a request without a body needs neither.
  serve::Routed Get(std::string_view target, bool loaded = true, Method method = Method::kGet) {
    slot_.Set(loaded ? *data_ : nullptr);
    return serve::Route({.method = method, .target = target, .content_type = {}, .accept = {}},
                        slot_, metrics_);
  }

  static zorvane_test::TempDir* dir_;
  // Made once: the database's password check takes a while.
  static std::shared_ptr<const serve::Dataset>* data_;
  // Replaced on every Get, so what a route sees is only what the last call put in it.
  serve::DataSlot slot_;
  // Fresh for each test, so a counter read from /metrics starts from zero.
  serve::Metrics metrics_;
};

zorvane_test::TempDir* Routes::dir_ = nullptr;
std::shared_ptr<const serve::Dataset>* Routes::data_ = nullptr;

// Every row is a request without a body, so none may plan a POST or end the connection; each row's
// body text need only appear somewhere in the reply.
TEST_F(Routes, AnswerEachPathAndMethodWhole) {
  struct Case {
    std::string_view target;
    std::string_view body;  // a part of it
    std::string_view allow;
    unsigned status;
    Endpoint endpoint;
    Method method;
    bool loaded;
  };
  const Case cases[] = {
      {"/healthz", "{\"status\":\"ok\",\"data_version\":\"routes\"}\n", "", 200, Endpoint::kHealth,
       Method::kGet, true},
      {"/healthz", "\"ok\"", "", 200, Endpoint::kHealth, Method::kHead, true},
      {"/healthz", "{\"status\":503,\"error\":\"no data loaded\"}\n", "", 503, Endpoint::kHealth,
       Method::kGet, false},
      {"/v1/info", "\"rows\":2,", "", 200, Endpoint::kInfo, Method::kGet, true},
      {"/v1/info?x", "no data loaded", "", 503, Endpoint::kInfo, Method::kGet, false},
      {"/v1/lookup?number=13800138000", "\"input\":\"13800138000\"", "", 200, Endpoint::kLookupGet,
       Method::kGet, true},
      {"/v1/lookup?number=13800138000", "no data loaded", "", 503, Endpoint::kLookupGet,
       Method::kGet, false},
      {"/v1/lookup", "the number parameter is missing", "", 400, Endpoint::kLookupGet, Method::kGet,
       true},
      {"/v1/lookup?number=1&number=2", "give one number", "", 400, Endpoint::kLookupGet,
       Method::kGet, true},
      {"/v1/cities?area_code=021", "\"city\":\"上海\"", "", 200, Endpoint::kCities, Method::kGet,
       true},
      {"/v1/cities?zip=999999", "{\"cities\":[]}\n", "", 200, Endpoint::kCities, Method::kGet,
       true},
      {"/v1/cities?zip=1&zip=2", "\"status\":400", "", 400, Endpoint::kCities, Method::kGet, true},
      {"/v1/cities?zip=100000", "no data loaded", "", 503, Endpoint::kCities, Method::kGet, false},
      {"/metrics", "zorvane_", "", 200, Endpoint::kMetrics, Method::kGet, true},
      {"/nowhere", "\"status\":404,", "", 404, Endpoint::kOther, Method::kGet, true},
      {"/healthz/", "no such path", "", 404, Endpoint::kOther, Method::kGet, true},
      {"healthz", "the target must be a path", "", 400, Endpoint::kOther, Method::kGet, true},
      {"", "the target must be a path", "", 400, Endpoint::kOther, Method::kGet, true},
      {"/healthz", "\"status\":405,", "GET, HEAD", 405, Endpoint::kOther, Method::kPost, true},
      {"/metrics", "allowed: GET, HEAD", "GET, HEAD", 405, Endpoint::kOther, Method::kOther, true},
      {"/v1/lookup", "allowed: GET, HEAD, POST", "GET, HEAD, POST", 405, Endpoint::kOther,
       Method::kOther, true},
      {"/v1/lookup", "not implemented", "", 501, Endpoint::kOther, Method::kUnknown, true},
      {"http://x/healthz", "\"status\":\"ok\"", "", 200, Endpoint::kHealth, Method::kGet, true},
  };
  for (const Case& c : cases) {
    // The same target appears with and without data, so the trace names both to tell a failing row
    // apart.
    SCOPED_TRACE(std::string(c.target) + (c.loaded ? " (data)" : " (no data)"));
    const serve::Routed routed = Get(c.target, c.loaded, c.method);
    EXPECT_FALSE(routed.post);
    EXPECT_FALSE(routed.ends_connection);
    EXPECT_EQ(routed.reply.status, c.status);
    EXPECT_EQ(routed.endpoint, c.endpoint);
    EXPECT_NE(routed.reply.body.find(c.body), std::string::npos) << routed.reply.body;
    EXPECT_EQ(routed.reply.allow, c.allow);
    // Only /metrics answers in the text exposition format; every other reply, errors included, is
    // JSON.
    EXPECT_EQ(routed.reply.content_type, c.endpoint == Endpoint::kMetrics
                                             ? "text/plain; version=0.0.4; charset=utf-8"
                                             : "application/json");
    // Every reply, error or not, ends in a newline.
    EXPECT_EQ(routed.reply.body.back(), '\n');
    // Only a successful lookup GET counts its single number; its refusals and 503s count none.
    EXPECT_EQ(routed.numbers, c.endpoint == Endpoint::kLookupGet && c.status == 200 ? 1u : 0u);
  }
}

// Of the two lookups only the one for 13800138000 is counted under status="ok", so the counter
// reads exactly 1.
TEST_F(Routes, CountTheNumbersOfAGet) {
  Get("/v1/lookup?number=13800138000");
  Get("/v1/lookup?number=1");
  const std::string metrics = Get("/metrics").reply.body;
  EXPECT_NE(metrics.find("zorvane_numbers_total{status=\"ok\"} 1\n"), std::string::npos) << metrics;
}

// For a POST, Route decides from the method, target and headers alone and never sees the body;
// because that body stays unread, every refusal also ends the connection.
TEST_F(Routes, PlanAPostOrRefuseItWithItsBodyUnread) {
  slot_.Set(*data_);
  struct Case {
    std::string_view target;
    std::string_view content_type;
    std::string_view accept;
    bool loaded;
    unsigned status;  // 0: planned
    std::string_view error;
  };
  // An empty content type is planned like a known one; a number= in the query is refused for a
  // POST, normalize takes only 1 or 0, and an unknown content type is named in the error.
  const Case cases[] = {
      {"/v1/lookup", "", "", true, 0, ""},
      {"/v1/lookup?normalize=1&all_numbers=1", "application/json", "text/csv", true, 0, ""},
      {"/v1/lookup", "text/plain", "", false, 503, "no data loaded"},
      {"/v1/lookup?number=13800138000", "text/plain", "", true, 400, "not in number="},
      {"/v1/lookup?normalize=2", "text/plain", "", true, 400, "normalize takes 1 or 0"},
      {"/v1/lookup", "image/png", "", true, 400, "image/png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::string(c.content_type));
    // A slot never filled stands for a server with no data loaded.
    serve::DataSlot empty;
    const serve::Routed routed = serve::Route({.method = Method::kPost,
                                               .target = c.target,
                                               .content_type = c.content_type,
                                               .accept = c.accept},
                                              c.loaded ? slot_ : empty, metrics_);
    EXPECT_EQ(routed.endpoint, Endpoint::kLookupPost);
    if (c.status == 0) {
      ASSERT_TRUE(routed.post);
      // The plan carries the very dataset the slot held, compared as pointers.
      EXPECT_EQ(routed.post->data, *data_);
      EXPECT_FALSE(routed.ends_connection);
      continue;
    }
    EXPECT_FALSE(routed.post);
    EXPECT_TRUE(routed.ends_connection);
    EXPECT_EQ(routed.reply.status, c.status);
    EXPECT_NE(routed.reply.body.find(c.error), std::string::npos) << routed.reply.body;
  }
  // Routed again to check what the plan holds: the JSON content type makes the body a JSON array,
  // an accept of text/csv picks CSV output, and each query flag set to 1 turns its option on.
  const serve::Routed planned = serve::Route({.method = Method::kPost,
                                              .target = "/v1/lookup?normalize=1&all_numbers=1",
                                              .content_type = "application/json",
                                              .accept = "text/csv"},
                                             slot_, metrics_);
  ASSERT_TRUE(planned.post);
  EXPECT_EQ(planned.post->kind, serve::BodyKind::kJsonArray);
  EXPECT_EQ(planned.post->format, zorvane::Format::kCsv);
  EXPECT_TRUE(planned.post->options.normalize);
  EXPECT_TRUE(planned.post->options.all_numbers);
}

// A connection past the cap gets the error form every other error has, its
// length exact, and is told to go and come back.
TEST(Refusal, IsA503InTheJsonErrorForm) {
  // RefusalBytes is a whole ready-made response, head and body, so it can be sent to an over-cap
  // connection without routing anything.
  const std::string& bytes = serve::RefusalBytes();
  const std::string_view body = "{\"status\":503,\"error\":\"too many connections\"}\n";
  const std::size_t end = bytes.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos) << bytes;
  // end + 2 keeps the CRLF of the last header field, so every field below can be searched for with
  // its own line ending.
  const std::string head = bytes.substr(0, end + 2);
  // The body starts after the four bytes of the blank line and must be nothing but the JSON error.
  EXPECT_EQ(bytes.substr(end + 4), body);
  // rfind from position 0 matches only at the start, so this checks the status line begins the
  // head.
  EXPECT_EQ(head.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << head;
  // Content-Length is built from the expected body's size, so a body and length that disagree fail
  // here.
  for (const std::string& field :
       {std::string("Content-Type: application/json\r\n"), std::string("Retry-After: 1\r\n"),
        std::string("Connection: close\r\n"),
        "Content-Length: " + std::to_string(body.size()) + "\r\n"}) {
    EXPECT_NE(head.find(field), std::string::npos) << field << head;
  }
}

}  // namespace

// What a slice of body can make, against the bound the session's buffer
// stops growing at: the worst bodies (short lines, texts of control
// characters that JSON escapes six bytes for one, the longest text begun
// in an earlier slice), each format and option, fed in slices of several
// sizes.
TEST_F(Routes, ASliceOfBodyMakesNoMoreThanItsBound) {
  // A control character that JSON writes as a six-byte escape, repeated to make one long text.
  const std::string longest(1024, '\x01');
  const std::string bodies[] = {
      [] {
        std::string body;
        // Two-byte lines give the most records per byte of input.
        for (int i = 0; i < 20000; ++i) body += "1\n";
        return body;
      }(),
      [] {
        std::string body;
        // Short lines whose one character also grows sixfold when escaped.
        for (int i = 0; i < 20000; ++i) body += "\x01\n";
        return body;
      }(),
      [&] {
        std::string body;
        // Forty long lines, so with small slices most pieces fall inside a text begun earlier.
        for (int i = 0; i < 40; ++i) body += longest + "\n";
        return body;
      }(),
      [&] {
        // 20000 empty strings in a JSON array, closed by one string holding an escaped control
        // character.
        std::string body = "[";
        for (int i = 0; i < 20000; ++i) body += "\"\",";
        return body + "\"\\u0001\"]";
      }(),
  };
  const zorvane::Format formats[] = {zorvane::Format::kJsonl, zorvane::Format::kCsv,
                                     zorvane::Format::kTsv};
  const std::size_t slices[] = {1, 7, 2048, 16384};
  for (const std::string& body : bodies) {
    // The first byte alone picks the body kind: only the JSON array body starts with [.
    const serve::BodyKind kind =
        body[0] == '[' ? serve::BodyKind::kJsonArray : serve::BodyKind::kLines;
    for (const zorvane::Format format : formats) {
      // Both options are switched together, so each format runs once with neither and once with
      // both.
      for (const bool all : {false, true}) {
        zorvane::LookupOptions options;
        options.normalize = all;
        options.all_numbers = all;
        for (const std::size_t slice : slices) {
          // A new stream for each slice size, so no state is left over from feeding the same body
          // in other pieces.
          serve::LookupStream stream(**data_, kind, format, options);
          serve::OutBuffer out;
          stream.Begin(&out);
          for (std::size_t at = 0; at < body.size(); at += slice) {
            // Cleared before every piece, so out holds only what this piece made.
            out.Clear();
            const std::string_view piece = std::string_view(body).substr(at, slice);
            ASSERT_TRUE(stream.Feed(piece, &out)) << stream.error();
            // The bound grows with the piece's bytes plus one constant: for a piece of 7 bytes it
            // is 7 × kMostRecordBytesPerByte + kMostRecordBytes.
            ASSERT_LE(out.size(),
                      piece.size() * serve::kMostRecordBytesPerByte + serve::kMostRecordBytes)
                << "slice of " << slice << " at " << at;
          }
          // Finish gets no new bytes, so only the constant part of the bound is left for it.
          out.Clear();
          ASSERT_TRUE(stream.Finish(&out));
          ASSERT_LE(out.size(), serve::kMostRecordBytes);
        }
      }
    }
  }
}
