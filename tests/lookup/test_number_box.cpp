// A pasted text keeps what fits the box's 11 bytes, never half a character.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf.h"
#include "core/number_box.h"
#include "os/gbk.h"

namespace {

TEST(NumberBoxCut, KeepsWholeCharactersUpToElevenBytes) {
  struct {
    const char* pasted;  // UTF-8
    const char* kept;
  } const cases[] = {
      {"138001380001", "13800138000"},
      {"13800138000abc", "13800138000"},
      {"abc", "abc"},
      {"", ""},
      {"+86 13800138000", "+86 1380013"},
      {"１３８００１３８０００", "１３８００"},  // 22 bytes: five whole characters fit
      {"1３８００１３８０００", "1３８００１"},  // 1 + 5×2 = 11
      {"12３８００１３８０００", "12３８００"},  // the sixth would need bytes 11 and 12
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::GbkToUtf8(截取号码框容量(os::Utf8ToGbk(c.pasted))), c.kept) << c.pasted;
  }
}

TEST(NumberBoxCut, AnInvalidTrailByteCountsAsItsOwnCharacter) {
  // 0x81 followed by a control byte is not a pair: each byte stands alone.
  std::string text = "1234567890\x81\x0A";
  EXPECT_EQ(截取号码框容量(text), "1234567890\x81");
}

// A field of tests/support/gbk_cut.tsv: UTF-8 with \t, \\ and \uXXXX.
std::u16string Field(const std::string& field) {
  std::u16string text;
  std::string plain;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 >= field.size()) {
      plain += field[i];
      continue;
    }
    text += base::Utf8ToUtf16(plain);
    plain.clear();
    const char code = field[++i];
    if (code == 'u' && i + 4 < field.size()) {
      text += static_cast<char16_t>(std::strtoul(field.substr(i + 1, 4).c_str(), nullptr, 16));
      i += 4;
    } else {
      text += code == 't' ? u'\t' : static_cast<char16_t>(code);
    }
  }
  return text + base::Utf8ToUtf16(plain);
}

TEST(GbkCut, KeepsTheTablesPrefixes) {
  std::ifstream table(ZORVANE_SOURCE_ROOT "/tests/support/gbk_cut.tsv");
  ASSERT_TRUE(table) << "no table of cases";
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields(1);
    for (const char c : line) {
      if (c == '\t') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    ASSERT_EQ(fields.size(), 3u) << line;
    const std::u16string text = Field(fields[0]);
    const std::u16string kept = Field(fields[2]);
    EXPECT_EQ(可容纳长度(text, std::stoul(fields[1])), kept.size()) << line;
    EXPECT_EQ(text.substr(0, kept.size()), kept) << line;
  }
}

}  // namespace
