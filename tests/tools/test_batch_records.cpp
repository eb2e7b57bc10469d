// The three output formats of the batch lookup: the header, a record of each
// status, the escaping of inputs and of data, and valid UTF-8 whatever bytes
// the input or the database holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/utf.h"
#include "tests/tools/test_batch_support.h"

namespace {

using zorvane::Format;

class BatchRecords : public ::testing::Test {
 protected:
  std::string Run(Format format, std::string_view input,
                  batch::Encoding encoding = batch::Encoding::kUtf8) {
    return batch_test::ProcessLines(image_->image, format, {.encoding = encoding}, input);
  }

  // Place 2 holds every character that a format has to escape; place 3 holds
  // bytes that are not UTF-8 (北京 in GBK, and 0xFF).
  std::unique_ptr<batch_test::MemoryImage> image_ =
      batch_test::MakeImage({{"北京", "中国移动", "北京", "北京", "100000", "010"},
                             {"a,b \"q\"", "t\tx", "p\\q", "c\nd", "z\r", "0"},
                             {"\xB1\xB1\xBE\xA9", "\xFF", "ok", "\xE4\xB8", "1", "2"}},
                            {{1380013, 1}, {1380014, 2}, {1380015, 3}});
};

constexpr char kInput[] =
    "13800138000\n"
    "\n"
    "13800148000\r\n"
    " \t \r\n"
    "13800158000\n"
    "19999999999\n"
    "abc\n"
    "1e11\n"
    "a\tb\\c,\"d\"\x01\n"
    "138\xFF\n"
    "-1380013800";  // the last line has no newline

TEST_F(BatchRecords, Tsv) {
  EXPECT_EQ(Run(Format::kTsv, kInput),
            "input\tstatus\tblock\tcarrier\tarea\tprovince\tcity\tzip\tarea_code\n"
            "13800138000\tok\t1380013\t中国移动\t北京\t北京\t北京\t100000\t010\n"
            "13800148000\tok\t1380014\tt\\tx\ta,b \"q\"\tp\\\\q\tc\\nd\tz\\r\t0\n"
            "13800158000\tok\t1380015\t\uFFFD\t\uFFFD\uFFFD\uFFFD\uFFFD\tok\t\uFFFD\t1\t2\n"
            "19999999999\tnot_found\t1999999\t\t\t\t\t\t\n"
            "abc\tbad_length\t0000000\t\t\t\t\t\t\n"
            "1e11\tbad_prefix\t10000000\t\t\t\t\t\t\n"
            "a\\tb\\\\c,\"d\"\uFFFD\tbad_length\t0000000\t\t\t\t\t\t\n"
            "138\uFFFD\tbad_length\t0000000\t\t\t\t\t\t\n"
            "-1380013800\tbad_prefix\t-1-2-4-9-1-1-2\t\t\t\t\t\t\n");
}

TEST_F(BatchRecords, CsvFollowsRfc4180) {
  EXPECT_EQ(Run(Format::kCsv, kInput),
            "input,status,block,carrier,area,province,city,zip,area_code\r\n"
            "13800138000,ok,1380013,中国移动,北京,北京,北京,100000,010\r\n"
            "13800148000,ok,1380014,t\tx,\"a,b \"\"q\"\"\",p\\q,\"c\nd\",\"z\r\",0\r\n"
            "13800158000,ok,1380015,\uFFFD,\uFFFD\uFFFD\uFFFD\uFFFD,ok,\uFFFD,1,2\r\n"
            "19999999999,not_found,1999999,,,,,,\r\n"
            "abc,bad_length,0000000,,,,,,\r\n"
            "1e11,bad_prefix,10000000,,,,,,\r\n"
            "\"a\tb\\c,\"\"d\"\"\uFFFD\",bad_length,0000000,,,,,,\r\n"
            "138\uFFFD,bad_length,0000000,,,,,,\r\n"
            "-1380013800,bad_prefix,-1-2-4-9-1-1-2,,,,,,\r\n");
}

TEST_F(BatchRecords, JsonlIsOneValidObjectPerLine) {
  const std::string out = Run(Format::kJsonl, kInput);
  EXPECT_EQ(out,
            "{\"input\":\"13800138000\",\"status\":\"ok\",\"block\":\"1380013\",\"carrier\":"
            "\"中国移动\",\"area\":\"北京\",\"province\":\"北京\",\"city\":\"北京\",\"zip\":"
            "\"100000\",\"area_code\":\"010\"}\n"
            "{\"input\":\"13800148000\",\"status\":\"ok\",\"block\":\"1380014\",\"carrier\":"
            "\"t\\tx\",\"area\":\"a,b \\\"q\\\"\",\"province\":\"p\\\\q\",\"city\":\"c\\nd\","
            "\"zip\":\"z\\r\",\"area_code\":\"0\"}\n"
            "{\"input\":\"13800158000\",\"status\":\"ok\",\"block\":\"1380015\",\"carrier\":"
            "\"\uFFFD\",\"area\":\"\uFFFD\uFFFD\uFFFD\uFFFD\",\"province\":\"ok\",\"city\":"
            "\"\uFFFD\",\"zip\":\"1\",\"area_code\":\"2\"}\n"
            "{\"input\":\"19999999999\",\"status\":\"not_found\",\"block\":\"1999999\","
            "\"carrier\":null,\"area\":null,\"province\":null,\"city\":null,\"zip\":null,"
            "\"area_code\":null}\n"
            "{\"input\":\"abc\",\"status\":\"bad_length\",\"block\":\"0000000\",\"carrier\":null,"
            "\"area\":null,\"province\":null,\"city\":null,\"zip\":null,\"area_code\":null}\n"
            "{\"input\":\"1e11\",\"status\":\"bad_prefix\",\"block\":\"10000000\",\"carrier\":"
            "null,\"area\":null,\"province\":null,\"city\":null,\"zip\":null,\"area_code\":null}\n"
            "{\"input\":\"a\\tb\\\\c,\\\"d\\\"\\u0001\",\"status\":\"bad_length\",\"block\":"
            "\"0000000\",\"carrier\":null,\"area\":null,\"province\":null,\"city\":null,\"zip\":"
            "null,\"area_code\":null}\n"
            "{\"input\":\"138\uFFFD\",\"status\":\"bad_length\",\"block\":\"0000000\",\"carrier\":"
            "null,\"area\":null,\"province\":null,\"city\":null,\"zip\":null,\"area_code\":null}\n"
            "{\"input\":\"-1380013800\",\"status\":\"bad_prefix\",\"block\":\"-1-2-4-9-1-1-2\","
            "\"carrier\":null,\"area\":null,\"province\":null,\"city\":null,\"zip\":null,"
            "\"area_code\":null}\n");
  EXPECT_TRUE(base::IsValidUtf8(out));
}

// Characters a terminal acts on instead of showing them (ESC opens a sequence
// that retitles it, U+202E reverses what follows) never reach the output
// raw: U+FFFD in TSV and CSV, which have no escape for them, and \u escapes
// in JSON, whose value stays exact. Other characters pass as they are.
TEST_F(BatchRecords, ControlCharactersNeverReachTheOutputRaw) {
  struct Case {
    std::string in;
    std::string shown;  // TSV and CSV
    std::string json;
  };
  // The bidirectional controls are the point of these cases.
  // NOLINTBEGIN(misc-misleading-bidirectional)
  const Case cases[] = {
      {std::string("a\0b", 3), "a\uFFFDb", "a\\u0000b"},
      {"\x1b]0;title\x07", "\uFFFD]0;title\uFFFD", "\\u001b]0;title\\u0007"},
      {"\v\f\x7F", "\uFFFD\uFFFD\uFFFD", "\\u000b\\f\\u007f"},
      {"\u0085\u009F", "\uFFFD\uFFFD", "\\u0085\\u009f"},  // C1 controls
      {"gpj\u202Eexe", "gpj\uFFFDexe", "gpj\\u202eexe"},
      {"\u202A\u2066\u2069\u200E\u200F\u061C", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
       "\\u202a\\u2066\\u2069\\u200e\\u200f\\u061c"},
      {"\u00A0\u200B\u2028中\u00E9\u2065\u206A", "\u00A0\u200B\u2028中\u00E9\u2065\u206A",
       "\u00A0\u200B\u2028中\u00E9\u2065\u206A"},
  };
  // NOLINTEND(misc-misleading-bidirectional)
  // The input field of the one record (after the header line of tsv and csv).
  const auto input_of = [this](Format format, const std::string& line) {
    std::string out = Run(format, line + "\n");
    if (format == Format::kJsonl) {
      const std::size_t at = std::strlen("{\"input\":\"");
      return out.substr(at, out.find("\",\"status\"") - at);
    }
    // None of the cases holds a tab, comma, quote or line end.
    out = out.substr(out.find('\n') + 1);
    return out.substr(0, out.find(format == Format::kCsv ? ',' : '\t'));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(input_of(Format::kTsv, c.in), c.shown);
    EXPECT_EQ(input_of(Format::kCsv, c.in), c.shown);
    EXPECT_EQ(input_of(Format::kJsonl, c.in), c.json);
  }
}

// The same rule holds for the database's own texts.
TEST(BatchRecordsData, ControlCharactersInTheDataNeverReachTheOutputRaw) {
  const auto image = batch_test::MakeImage(
      {{"\x1b[2J", "\u202E", "p", "c", "1", "2"}},  // NOLINT(misc-misleading-bidirectional)
      {{1380013, 1}});
  EXPECT_EQ(batch_test::ProcessLines(image->image, Format::kTsv, {}, "13800138000\n"),
            "input\tstatus\tblock\tcarrier\tarea\tprovince\tcity\tzip\tarea_code\n"
            "13800138000\tok\t1380013\t\uFFFD\t\uFFFD[2J\tp\tc\t1\t2\n");
  EXPECT_NE(batch_test::ProcessLines(image->image, Format::kJsonl, {}, "13800138000\n")
                .find("\"carrier\":\"\\u202e\",\"area\":\"\\u001b[2J\""),
            std::string::npos);
}

// GBK input is judged as it stands and shown in UTF-8: full-width digits
// take two bytes each in the box, so eleven of them are cut to five.
TEST_F(BatchRecords, GbkInputIsShownInUtf8) {
  const std::string fullwidth =
      "\xA3\xB1\xA3\xB3\xA3\xB8\xA3\xB0\xA3\xB0\xA3\xB1\xA3\xB3\xA3\xB8\xA3\xB0\xA3\xB0\xA3\xB0";
  EXPECT_EQ(Run(Format::kTsv, fullwidth + "\n\xB1\xB1\xBE\xA9 13800138000\n\xFF\n",
                batch::Encoding::kGbk),
            "input\tstatus\tblock\tcarrier\tarea\tprovince\tcity\tzip\tarea_code\n"
            "１３８００１３８０００\tbad_length\t0000001\t\t\t\t\t\t\n"
            "北京 13800138000\tbad_length\t0000000\t\t\t\t\t\t\n"
            "\uFFFD\tbad_length\t0000000\t\t\t\t\t\t\n");
}

TEST(BatchText, SanitizesEachIllFormedSequenceAsOneReplacement) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"中国", "中国"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600 stays
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xE4\xB8", "\uFFFD"},  // a truncated sequence: one
      {"\xE4\xB8"
       "a",
       "\uFFFD"
       "a"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::SanitizeUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(base::IsValidUtf8(c.in), std::string(c.in) == c.out) << c.in;
  }
}

}  // namespace
