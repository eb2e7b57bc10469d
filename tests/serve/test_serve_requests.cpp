// The parts of zorvane-serve that read what a client sends, without any
// HTTP: the query, the framing a header announces, the body split into
// numbers (however the body is cut into pieces on its way), the content
// types, and the command line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/line_rules.h"
#include "serve/body_split.h"
#include "serve/framing.h"
#include "serve/hosts.h"
#include "serve/media.h"
#include "serve/options.h"
#include "serve/query.h"
#include "tests/support/body_cuts.h"

namespace {

using serve::kMaxNumberBytes;
using zorvane_test::Cuts;
using Numbers = std::vector<std::string>;

// ---- The query ----

TEST(Query, DecodesFormComponents) {
  // A case with no decoded text must fail: '+' reads as a blank, hex digits take either case, and
  // "100%", "%4", "%4g" and "%%41" all fail, the last because its first '%' is followed by "%4",
  // not two hex digits.
  struct Case {
    std::string_view text;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"13800138000", "13800138000"},
      {"%2B86+138", "+86 138"},
      {"%e4%B8%ad", "中"},
      {"%00%ff", std::string("\0\xff", 2)},
      {"100%", std::nullopt},
      {"%4", std::nullopt},
      {"%4g", std::nullopt},
      {"%%41", std::nullopt},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    // The output is compared only when decoding succeeds; what DecodeComponent leaves in out after
    // a failure is not checked.
    const bool good = serve::DecodeComponent(c.text, &out);
    EXPECT_EQ(good, c.decoded.has_value()) << c.text;
    if (c.decoded) {
      EXPECT_EQ(out, *c.decoded) << c.text;
    }
  }
}

TEST(Query, ReadsNumberAndSwitchesAndRefusesTheRest) {
  struct Case {
    std::string_view query;
    std::optional<std::string> number;
    bool normalize;
    bool all_numbers;
    std::string_view error;  // a part of the message; empty when good
  };
  // A bare key counts as 1 ("normalize&number="), "true" and "yes" turn normalize on, and "no" or
  // "false" leave a switch off. An empty number is kept as "", unlike an absent one, and empty
  // pieces between '&' are skipped. Names are matched case-sensitively after decoding, so
  // "number%3D1" is the unknown name "number=1", and a control byte in a name is shown as \x0a. A
  // second number, or a switch given twice even with the same value, is refused.
  const Case cases[] = {
      {"number=13800138000", "13800138000", false, false, ""},
      {"number=1&normalize=1", "1", true, false, ""},
      {"normalize&number=", "", true, false, ""},
      {"normalize=true", std::nullopt, true, false, ""},
      {"normalize=no&&number=2&", "2", false, false, ""},
      {"all_numbers=1&number=110", "110", false, true, ""},
      {"all_numbers&normalize=yes", std::nullopt, true, true, ""},
      {"all_numbers=0&normalize=1", std::nullopt, true, false, ""},
      {"all_numbers=false", std::nullopt, false, false, ""},
      {"", std::nullopt, false, false, ""},
      {"number=1&number=2", std::nullopt, false, false, "give one number"},
      {"normalize=1&normalize=0", std::nullopt, false, false, "normalize is given twice"},
      {"normalize=2", std::nullopt, false, false, "normalize takes 1 or 0, not 2"},
      {"all_numbers=1&all_numbers=1", std::nullopt, false, false, "all_numbers is given twice"},
      {"all_numbers=on", std::nullopt, false, false, "all_numbers takes 1 or 0, not on"},
      {"all_numbers=", std::nullopt, false, false, "all_numbers takes 1 or 0, not "},
      {"all-numbers=1", std::nullopt, false, false, "unknown parameter all-numbers"},
      {"Number=1", std::nullopt, false, false, "unknown parameter Number"},
      {"number%3D1", std::nullopt, false, false, "unknown parameter number=1"},
      {"%0A=1", std::nullopt, false, false, "unknown parameter \\x0a"},
      {"number=%G1", std::nullopt, false, false, "percent escape"},
  };
  for (const Case& c : cases) {
    serve::LookupQuery parsed;
    const std::optional<std::string> error = serve::ParseLookupQuery(c.query, &parsed);
    if (c.error.empty()) {
      // The streamed message is evaluated only when the expectation fails, that is when error
      // holds a value, so *error is never read from an empty optional.
      EXPECT_FALSE(error) << c.query << ": " << *error;
      EXPECT_EQ(parsed.number, c.number) << c.query;
      EXPECT_EQ(parsed.normalize, c.normalize) << c.query;
      EXPECT_EQ(parsed.all_numbers, c.all_numbers) << c.query;
    } else {
      // Only a part of the message is required, so wording around the named cause can change
      // without breaking these cases.
      ASSERT_TRUE(error) << c.query;
      EXPECT_NE(error->find(c.error), std::string::npos) << c.query << ": " << *error;
    }
  }
}

TEST(Query, ReadsExactlyOneCitiesKey) {
  using serve::CitiesKey;
  struct Case {
    std::string_view query;
    CitiesKey key;
    std::string value;
    std::string_view error;  // a part of the message; empty when good
  };
  // Exactly one key must be present: two different keys and the same key twice are both refused
  // with "give one of". An empty value counts as given, a name is percent-decoded into UTF-8, and
  // number is unknown here although the lookup query takes it.
  const Case cases[] = {
      {"area_code=0755", CitiesKey::kAreaCode, "0755", ""},
      {"name=%E6%B7%B1%E5%9C%B3%E5%B8%82", CitiesKey::kName, "深圳市", ""},
      {"&zip=518000&", CitiesKey::kZip, "518000", ""},
      {"name=", CitiesKey::kName, "", ""},
      {"", CitiesKey::kAreaCode, "", "give one of area_code, name and zip"},
      {"area_code=0755&zip=518000", CitiesKey::kAreaCode, "", "give one of"},
      {"zip=1&zip=2", CitiesKey::kAreaCode, "", "give one of"},
      {"city=x", CitiesKey::kAreaCode, "", "unknown parameter city"},
      {"zip=1&number=2", CitiesKey::kAreaCode, "", "unknown parameter number"},
      {"zip=%", CitiesKey::kAreaCode, "", "percent escape"},
  };
  for (const Case& c : cases) {
    serve::CitiesQuery parsed;
    const std::optional<std::string> error = serve::ParseCitiesQuery(c.query, &parsed);
    // The parsed key and value are compared only for good queries; after an error they are not
    // looked at.
    if (c.error.empty()) {
      EXPECT_FALSE(error) << c.query << ": " << *error;
      EXPECT_EQ(parsed.key, c.key) << c.query;
      EXPECT_EQ(parsed.value, c.value) << c.query;
    } else {
      ASSERT_TRUE(error) << c.query;
      EXPECT_NE(error->find(c.error), std::string::npos) << c.query << ": " << *error;
    }
  }
}

TEST(Query, SplitsTheTarget) {
  // The target is split at its first '?': later ones stay inside the query, and a target with no
  // '?' has an empty query.
  EXPECT_EQ(serve::SplitTarget("/v1/lookup?number=1?2").path, "/v1/lookup");
  EXPECT_EQ(serve::SplitTarget("/v1/lookup?number=1?2").query, "number=1?2");
  EXPECT_EQ(serve::SplitTarget("/healthz").query, "");
}

TEST(Query, TakesOriginAndAbsoluteFormTargets) {
  struct Case {
    std::string_view target;
    std::optional<std::pair<std::string_view, std::string_view>> split;  // path, query
  };
  // The absolute form needs an http or https scheme, in any case, and two slashes; the authority,
  // with any user part, is dropped, and an authority followed directly by nothing or by '?' gives
  // the path "/". Relative paths, "*" and an empty target give no target.
  const Case cases[] = {
      {"/v1/lookup?number=1", {{"/v1/lookup", "number=1"}}},
      {"http://127.0.0.1:8086/healthz", {{"/healthz", ""}}},
      {"HTTPS://user@x/v1/lookup?number=1", {{"/v1/lookup", "number=1"}}},
      {"http://x", {{"/", ""}}},
      {"http://x?number=1", {{"/", "number=1"}}},
      {"http:/healthz", std::nullopt},
      {"ftp://x/healthz", std::nullopt},
      {"healthz", std::nullopt},
      {"*", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::optional<serve::Target> target = serve::TargetOf(c.target);
    ASSERT_EQ(target.has_value(), c.split.has_value());
    if (target) {
      EXPECT_EQ(target->path, c.split->first);
      EXPECT_EQ(target->query, c.split->second);
    }
  }
}

// ---- Bodies ----

// The numbers of a text body fed in the given pieces, by the line rules the
// service reads it with.
Numbers SplitLines(const std::vector<std::string_view>& pieces) {
  // One splitter lives across all the pieces, so a line cut between two pieces is joined before it
  // is handed on.
  zorvane::LineSplitter splitter;
  Numbers numbers;
  const auto keep = [&](std::string_view n) { numbers.emplace_back(n); };
  for (std::string_view piece : pieces) {
    // On each feed the held lines are handed on before the run; the cut tests below require the
    // numbers in body order however the body is split, which this order must keep.
    const zorvane::LineSplitter::Lines lines = splitter.Feed(piece);
    zorvane::ForEachLineText(lines.held, keep);
    zorvane::ForEachLineText(lines.run, keep);
  }
  // Finish hands on what is left after the last piece, such as a final line with no line end.
  zorvane::ForEachLineText(splitter.Finish(), keep);
  return numbers;
}

struct JsonResult {
  Numbers numbers;
  bool good;
  std::string error;
};

JsonResult SplitJson(const std::vector<std::string_view>& pieces) {
  serve::JsonArraySplitter splitter;
  // good starts true and turns false at the first refused piece or at a refused Finish; the error
  // is read from the splitter either way.
  JsonResult result{{}, true, {}};
  const serve::NumberSink sink = [&](std::string_view n) { result.numbers.emplace_back(n); };
  for (std::string_view piece : pieces) {
    // Feeding stops at the first refusal, and Finish is then not called, so the error is the one
    // that refusal set.
    if (!splitter.Feed(piece, sink)) {
      result.good = false;
      break;
    }
  }
  if (result.good) result.good = splitter.Finish();
  result.error = splitter.error();
  return result;
}

TEST(LineSplitter, ReadsLinesAsTheBatchDoes) {
  const std::string long_line = std::string(1500, '7');
  const std::string line_1025_cr = std::string(1024, '8') + "\r";
  struct Case {
    std::string body;
    Numbers numbers;
  };
  // Lines of only blanks, tabs, CR, \v or \f are dropped, yet a line with content keeps its blanks
  // and NUL bytes. One CR is taken off before LF or at the body's end, so "a\r\r\n" gives "a\r".
  // One byte-order mark is skipped only at the very start; a second one or a partial one stays as
  // text. A line longer than kMaxNumberBytes is cut to that length, and 1023 nines with CRLF come
  // through whole.
  const std::vector<Case> cases = {
      {"13800138000\n18612340000\n", {"13800138000", "18612340000"}},
      {"13800138000\r\n18612340000", {"13800138000", "18612340000"}},
      {"\n\n  \n\t\r\n\v\f\n", {}},
      {"a\r\r\nb\r", {"a\r", "b"}},
      {" 1 \n", {" 1 "}},
      {std::string("\0\n1\0\n", 5), {std::string("\0", 1), std::string("1\0", 2)}},
      {"\xEF\xBB\xBF"
       "13800138000\n",
       {"13800138000"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "1\n",
       {"\xEF\xBB\xBF"
        "1"}},
      {"\xEF\xBB"
       "1\n",
       {"\xEF\xBB"
        "1"}},
      {"\xEF\xBB", {"\xEF\xBB"}},
      {"\xEF\n", {"\xEF"}},
      {"1\n\xEF\xBB\xBF"
       "2\n",
       {"1",
        "\xEF\xBB\xBF"
        "2"}},
      {long_line + "\n2\n", {long_line.substr(0, kMaxNumberBytes), "2"}},
      {long_line, {long_line.substr(0, kMaxNumberBytes)}},
      {line_1025_cr + "\n", {line_1025_cr.substr(0, kMaxNumberBytes)}},
      {std::string(1023, '9') + "\r\n", {std::string(1023, '9')}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const Numbers whole = SplitLines({c.body});
    EXPECT_EQ(whole, c.numbers) << c.body.substr(0, 40);
    // Each body is checked whole and then in every split Cuts gives; the ASSERT stops at the first
    // split that reads differently.
    for (const auto& cut : Cuts(c.body)) {
      ASSERT_EQ(SplitLines(cut), c.numbers) << c.body.substr(0, 40) << " in " << cut.size();
    }
  }
}

TEST(JsonArraySplitter, ReadsArraysOfStrings) {
  const std::string long_string = std::string(2000, '5');
  struct Case {
    std::string body;
    Numbers numbers;
  };
  const std::vector<Case> cases = {
      {R"(["13800138000","18612340000"])", {"13800138000", "18612340000"}},
      {" \r\n\t[ \"1\" ,\n\"2\" ]\n ", {"1", "2"}},
      {"[]", {}},
      {"[ ]", {}},
      {R"(["", " "])", {"", " "}},
      {R"(["\"\\\/\b\f\n\r\t"])", {"\"\\/\b\f\n\r\t"}},
      {R"(["\u0031\u4e2D\u0000"])", {std::string("1中\0", 5)}},
      {R"(["\ud83d\ude00"])", {"😀"}},
      {R"(["\ud83d"])", {"\xEF\xBF\xBD"}},
      {R"(["\ude00\ud83d"])", {"\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {R"(["\ud83d\ud83d\ude00"])", {"\xEF\xBF\xBD😀"}},
      {R"(["\ud83dx"])", {"\xEF\xBF\xBDx"}},
      {R"(["\ud83d\n"])", {"\xEF\xBF\xBD\n"}},
      {"[\"\xff\xfe\"]", {"\xff\xfe"}},
      {"\xEF\xBB\xBF[\"1\"]", {"1"}},
      {"[\"" + long_string + "\"]", {long_string.substr(0, kMaxNumberBytes)}},
      {"[\"" + long_string + "\\u4e2d\"]", {long_string.substr(0, kMaxNumberBytes)}},
  };
  for (const Case& c : cases) {
    for (const auto& cut : Cuts(c.body)) {
      const JsonResult result = SplitJson(cut);
      ASSERT_TRUE(result.good) << c.body.substr(0, 40) << ": " << result.error;
      ASSERT_EQ(result.numbers, c.numbers) << c.body.substr(0, 40) << " in " << cut.size();
    }
  }
}

TEST(JsonArraySplitter, RefusesAnythingElseSayingWhere) {
  struct Case {
    std::string_view body;
    std::string_view error;
  };
  const Case cases[] = {
      {"", "an empty body at byte 0"},
      {"   ", "no '[' to open the array at byte 3"},
      {"{\"a\":1}", "no '[' to open the array at byte 0"},
      {"\"1\"", "no '[' to open the array at byte 0"},
      {"[1]", "element 1 is not a string at byte 1"},
      {"[\"1\",2]", "element 2 is not a string at byte 5"},
      {"[\"1\",]", "element 2 is not a string at byte 5"},
      {"[,]", "element 1 is not a string at byte 1"},
      {"[[\"1\"]]", "element 1 is not a string"},
      {"[\"1\" \"2\"]", "no ',' or ']' after element 1 at byte 5"},
      {"[\"1\"", "the array is not closed"},
      {"[\"1", "the array is not closed"},
      {"[\"1\"]]", "text after the array at byte 5"},
      {"[\"1\"] x", "text after the array at byte 6"},
      {"[\"a\x01\"]", "a control character inside a string at byte 3"},
      {"[\"a\nb\"]", "a control character inside a string"},
      {"[\"\\x\"]", "an unknown escape at byte 3"},
      {"[\"\\u12g4\"]", "a \\u escape without four hex digits at byte 6"},
      {"\xEF\xBB[]", "a broken byte-order mark at byte 2"},
      {"[null]", "element 1 is not a string"},
  };
  for (const Case& c : cases) {
    // The same message must come whatever the split, so an offset counts bytes of the whole body,
    // not of the piece where the fault was seen.
    for (const auto& cut : Cuts(c.body)) {
      const JsonResult result = SplitJson(cut);
      ASSERT_FALSE(result.good) << c.body;
      ASSERT_NE(result.error.find(c.error), std::string::npos) << c.body << ": " << result.error;
    }
  }
}

TEST(JsonArraySplitter, HandsOnTheNumbersBeforeAnError) {
  // Numbers before the faulty element are already handed to the sink when the error comes, so a
  // caller has seen "1" and "2" before it learns of the 3.
  const JsonResult result = SplitJson({"[\"1\",\"2\",3]"});
  EXPECT_FALSE(result.good);
  EXPECT_EQ(result.numbers, (Numbers{"1", "2"}));
}

// ---- Framing ----

// Only a framing every reader agrees on passes: what a proxy would read
// differently must never reach the body's reader.
TEST(Framing, PassesOnlyChunkedAloneOnHttp11) {
  struct Case {
    unsigned version;
    std::vector<std::string_view> fields;
    unsigned status;  // 0: passes
  };
  // Version 11 is HTTP/1.1 and 10 is HTTP/1.0; status 0 passes. No transfer coding passes on both
  // versions. chunked alone passes in any case, with blanks, parameters and empty list items
  // around it; on HTTP/1.0, doubled, not last, quoted or mixed with anything it is a 400. Another
  // coding followed by a final chunked is a 501.
  const Case cases[] = {
      {11, {}, 0},
      {10, {}, 0},
      {11, {"chunked"}, 0},
      {11, {"Chunked"}, 0},
      {11, {" chunked ;ext=1 "}, 0},
      {11, {", chunked,"}, 0},
      {10, {"chunked"}, 400},
      {11, {"gzip"}, 400},
      {11, {"xchunked"}, 400},
      {11, {"\"chunked\""}, 400},
      {11, {"chunk"}, 400},
      {11, {""}, 400},
      {11, {"chunked, identity"}, 400},
      {11, {"chunked, gzip"}, 400},
      {11, {"chunked", "gzip"}, 400},
      {11, {"chunked, chunked"}, 400},
      {11, {"chunked", "chunked"}, 400},
      {11, {"gzip, chunked"}, 501},
      {11, {"gzip", "chunked"}, 501},
      {11, {"identity, chunked"}, 501},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Each field is bracketed so that an empty field and blanks at its ends show in the trace.
    for (std::string_view field : c.fields) shown.append("[").append(field).append("]");
    SCOPED_TRACE(std::to_string(c.version) + " " + shown);
    const auto fault = serve::CheckFraming(c.version, c.fields);
    EXPECT_EQ(fault ? fault->status : 0u, c.status);
    // Any refusal, 400 or 501, must carry a message.
    if (fault) {
      EXPECT_FALSE(fault->message.empty());
    }
  }
}

TEST(Framing, ShowsOnlyPrintableTextOfAClientsCoding) {
  // The escape and bell bytes of the client's coding are shown as '?', and only the coding before
  // the comma is named.
  const auto fault = serve::CheckFraming(11, {"g\x1b]2\x07zip, chunked"});
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->message, "the transfer coding g?]2?zip is not implemented");
}

// ---- Content types ----

// ---- The Host check ----

TEST(Hosts, AnswersAddressesLoopbackNamesAndTheNamesGivenOnly) {
  const std::vector<std::string> allowed = {"lookup.example.org"};
  struct Case {
    std::string_view host;
    bool allowed;
  };
  // Any IPv4 address passes, with or without a port, and IPv6 only in brackets. localhost passes
  // in any case, with a final dot and as a parent of other names. A given name passes in any case
  // with any port, but neither its parent, nor an extension of it, nor a name that only contains
  // localhost does.
  const Case cases[] = {
      {"", true},  // HTTP/1.0 without a Host: no browser sends that
      {"127.0.0.1", true},
      {"127.0.0.1:8086", true},
      {"192.0.2.7:80", true},
      {"[::1]", true},
      {"[::1]:8086", true},
      {"localhost", true},
      {"LocalHost:8086", true},
      {"localhost.:8086", true},
      {"app.localhost", true},
      {"lookup.example.org", true},
      {"LOOKUP.example.org:443", true},
      // A rebinding page's own name, and look-alikes.
      {"evil.example", false},
      {"evil.example:8086", false},
      {"localhost.evil.example", false},
      {"evillocalhost", false},
      {"example.org", false},
      {"lookup.example.org.evil", false},
      {"127.0.0.1.nip.io", false},
      {"[::1", false},
      {"[::1]x", false},
      {"[evil]", false},
      {"::1", false},
      {":8086", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serve::HostAllowed(c.host, allowed), c.allowed) << c.host;
  }
  // With no names given, a name passes only by the other rules, and this one is not an address or
  // loopback name.
  EXPECT_FALSE(serve::HostAllowed("lookup.example.org", {}));
}

TEST(Media, BodyKinds) {
  struct Case {
    std::string_view content_type;
    std::optional<serve::BodyKind> kind;
  };
  // An absent content type reads as lines. Type and subtype match in any case and the charset may
  // be quoted; only UTF-8 and us-ascii are taken for text. Forms, CSV and look-alike JSON types
  // are refused.
  const Case cases[] = {
      {"", serve::BodyKind::kLines},
      {"text/plain", serve::BodyKind::kLines},
      {"Text/Plain; charset=\"UTF-8\"", serve::BodyKind::kLines},
      {"text/plain;charset=us-ascii", serve::BodyKind::kLines},
      {"application/json", serve::BodyKind::kJsonArray},
      {"application/json; charset=utf-8", serve::BodyKind::kJsonArray},
      {"text/plain; charset=gbk", std::nullopt},
      {"application/x-www-form-urlencoded", std::nullopt},
      {"text/csv", std::nullopt},
      {"application/jsonx", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(serve::BodyKindOf(c.content_type, &error), c.kind) << c.content_type;
    // The error text is set exactly when no kind is returned.
    EXPECT_EQ(error.empty(), c.kind.has_value()) << c.content_type;
  }
}

TEST(Media, ChoosesTheFormatTheClientRanksHighest) {
  using zorvane::Format;
  struct Case {
    std::string_view accept;
    Format format;
  };
  const Case cases[] = {
      {"", Format::kJsonl},
      {"*/*", Format::kJsonl},
      {"text/csv", Format::kCsv},
      {"text/tab-separated-values", Format::kTsv},
      {"text/csv;q=0.2, text/tab-separated-values;q=0.3", Format::kTsv},
      {"text/tab-separated-values, text/csv", Format::kCsv},
      {"application/x-ndjson, text/csv", Format::kJsonl},
      {"text/csv;q=0", Format::kJsonl},
      {"image/png, text/csv ; q=0.5", Format::kCsv},
  };
  for (const Case& c : cases) EXPECT_EQ(serve::ChooseFormat(c.accept), c.format) << c.accept;
}

// ---- The command line ----

TEST(Options, ReadsEveryOptionAndRefusesBadValues) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> exit;
  };
  // The first case sets every option, in both the "--name value" and "--name=value" forms, and
  // must parse; each other case is one bad command line that must end with exit status 2.
  const std::vector<Case> cases = {
      {{"--listen",
        "[::1]:0",
        "--db=x.dat",
        "--threads",
        "4",
        "--max-body",
        "2M",
        "--access-log",
        "a.log",
        "--read-timeout",
        "0.5",
        "--idle-timeout",
        "30",
        "--max-connections",
        "100",
        "--stop-timeout",
        "3",
        "--info-shows-path",
        "--allow-host",
        "a.example",
        "--allow-host=b"},
       std::nullopt},
      {{"--allow-host", "a.example:80"}, 2},
      {{"--allow-host", ""}, 2},
      {{"--listen", "127.0.0.1"}, 2},
      {{"--listen", "127.0.0.1:70000"}, 2},
      {{"--listen", ":80"}, 2},
      {{"--threads", "0"}, 2},
      {{"--max-body", "0"}, 2},
      {{"--max-body", "10T"}, 2},
      {{"--read-timeout", "-1"}, 2},
      {{"--read-timeout", "nan"}, 2},
      {{"--db"}, 2},
      {{"--verbose"}, 2},
      {{"extra"}, 2},
      {{"--help=x"}, 2},
      {{"--info-shows-path=yes"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"zorvane-serve"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    argv.reserve(args.size());
    // Each pointer points into the strings args owns, so args must not change while argv is used.
    for (std::string& a : args) argv.push_back(a.data());
    serve::Options options;
    EXPECT_EQ(serve::ParseOptions(static_cast<int>(argv.size()), argv.data(), &options), c.exit)
        << args[1];
    if (!c.exit) {
      EXPECT_EQ(options.address, "::1");
      EXPECT_EQ(options.port, 0);
      EXPECT_EQ(options.database, "x.dat");
      EXPECT_EQ(options.threads, 4u);
      // "2M" is read as 2 × 2^20 = 2097152 bytes, and the "0.5" and "3" second timeouts as 500 and
      // 3000 milliseconds.
      EXPECT_EQ(options.max_body, 2u << 20);
      EXPECT_EQ(options.read_timeout.count(), 500);
      EXPECT_EQ(options.stop_timeout.count(), 3000);
      EXPECT_TRUE(options.info_shows_path);
      EXPECT_EQ(options.max_connections, 100u);
      // Both --allow-host forms add to one list in the order given.
      EXPECT_EQ(options.allowed_hosts, (std::vector<std::string>{"a.example", "b"}));
    }
  }
}

}  // namespace
