// Landlines and service numbers read from a text: each written form, as it
// is typed and as it is pasted, and the near misses that are no number.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/other_numbers.h"
#include "core/service_numbers.h"

namespace {

using zorvane::KnownAreaCodes;
using zorvane::Landline;
using zorvane::ReadLandline;
using zorvane::ReadServiceNumber;
using zorvane::ServiceEntry;
using zorvane::ServiceNumber;

// A few area codes, two- and three-digit: 020 and 0999 are unknown here.
KnownAreaCodes SomeAreaCodes() {
  // Codes are kept without their trunk 0, so 010 is set as 10 and 0755 as 755; the refusal cases
  // for 020 and 0999 depend on 20 and 999 staying unset.
  KnownAreaCodes known;
  for (int code : {10, 21, 24, 755, 571, 351}) known.set(code);
  return known;
}

// Folds an optional landline into one string, so a single EXPECT_EQ compares presence, code and
// national form at once; for example, code 21 with 02152345678 gives "21 02152345678".
std::string Describe(const std::optional<Landline>& landline) {
  if (!landline) return "(none)";
  return std::to_string(landline->code) + " " + landline->national;
}

TEST(Landline, ReadsEveryForm) {
  struct Case {
    const char* text;
    bool plain;  // also read without normalize
    std::uint16_t code;
    const char* national;
  };
  // The national form always keeps the trunk 0. A +86, 0086 or 86 prefix is dropped and the 0 put
  // back, so +862152345678 reads as code 21 and 02152345678.
  const Case cases[] = {
      {"01062345678", true, 10, "01062345678"},
      {"02152345678", true, 21, "02152345678"},
      {"075523456789", true, 755, "075523456789"},
      {"05712345678", true, 571, "05712345678"},  // seven digits after a three-digit code
      {"+862152345678", true, 21, "02152345678"},
      {"00862152345678", true, 21, "02152345678"},
      {"862152345678", true, 21, "02152345678"},
      {"863512345678", true, 351, "03512345678"},
      {"010-12345678", false, 10, "01012345678"},
      {"021.5234.5678", false, 21, "02152345678"},
      {"024 2345 6789", false, 24, "02423456789"},
      {"\u3000 0351 - 234 5678\t", false, 351, "03512345678"},
      {"(0755)2345 6789", false, 755, "075523456789"},
      {"(010) 1234-5678", false, 10, "01012345678"},
      {"+86 21 5234 5678", false, 21, "02152345678"},
      {"0086-10-12345678", false, 10, "01012345678"},
      {"+86 (21) 5234 5678", false, 21, "02152345678"},
      {"+86(021)52345678", false, 21, "02152345678"},
      {"86 (755) 2345-6789", false, 755, "075523456789"},
      {"\uFF10\uFF12\uFF11\uFF15\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18", false, 21,
       "02152345678"},
      {"\uFF0B\uFF18\uFF16\u3000\uFF08\uFF12\uFF11\uFF09\u3000\uFF15\uFF12\uFF13\uFF14\uFF0D"
       "\uFF15\uFF16\uFF17\uFF18",
       false, 21, "02152345678"},
  };
  const KnownAreaCodes known = SomeAreaCodes();
  for (const Case& c : cases) {
    // The second argument is normalize: with true, separators, brackets, blanks and full-width
    // characters are read, as in a pasted text.
    const std::optional<Landline> pasted = ReadLandline(c.text, true, known);
    ASSERT_TRUE(pasted.has_value()) << c.text;
    EXPECT_EQ(pasted->code, c.code) << c.text;
    EXPECT_EQ(pasted->national, c.national) << c.text;
    const std::optional<Landline> typed = ReadLandline(c.text, false, known);
    // An unnormalized read must either equal the pasted read exactly or find nothing. A plain form
    // read differently would fail here, as would a pasted-only form that was accepted.
    EXPECT_EQ(Describe(typed), c.plain ? Describe(pasted) : "(none)") << c.text;
  }
}

TEST(Landline, RefusesWhatIsNoLandline) {
  // The last two cases are 1000 characters each, 500 + 11 + 489 for the padded one, whose 11
  // digits alone would read as a landline.
  const std::string cases[] = {
      "02052345678",    // unknown two-digit code
      "099923456789",   // unknown three-digit code
      "0215234567",     // seven digits after a two-digit code
      "021523456789",   // nine digits
      "075523456",      // six digits after a three-digit code
      "0755234567890",  // nine
      "02102345678",    // the subscriber begins with 0
      "07550234567",    // after a three-digit code too
      "2152345678",     // no trunk 0
      "+8602152345678",
      "+86 0 21 5234 5678",
      "+86 (0)21 5234 5678",
      "(755) 2345 6789",
      "(0755 23456789",
      "0755) 23456789",
      "((0755))23456789",
      "( 0755 ) 23456789",
      "(0755)(2345)6789",
      "(+86) 21 5234 5678",
      "0755-2345678x",
      "021 5234 5678 x123",
      "021 5234 5678 021 5234 5678",
      "-021 5234 5678",
      "021 5234 5678.",
      "+87 21 5234 5678",
      "13800138000",
      "8613800138000",
      "",
      std::string(1000, '2'),
      std::string(500, ' ') + "02152345678" + std::string(489, ' '),
  };
  const KnownAreaCodes known = SomeAreaCodes();
  for (const std::string& text : cases) {
    // Every near miss is refused both ways. Normalizing never saves an unknown code, a wrong
    // subscriber length, a subscriber starting with 0, a stray bracket, a second number or
    // trailing text.
    EXPECT_FALSE(ReadLandline(text, true, known).has_value()) << text;
    EXPECT_FALSE(ReadLandline(text, false, known).has_value()) << text;
  }
}

TEST(ServiceNumber, ReadsEachClass) {
  struct Case {
    const char* text;
    bool normalize;
    const char* class_name;
    const char* name;
    const char* digits;
  };
  // The name is empty where the table gives an entry none, as for 12110 or 95588. The digits are
  // always the bare digits, with separators removed.
  const Case cases[] = {
      {"110", false, "emergency", "报警", "110"},
      {"119", false, "emergency", "火警", "119"},
      {"120", false, "emergency", "急救", "120"},
      {"122", false, "emergency", "交通事故", "122"},
      {"12110", false, "emergency", "", "12110"},
      {"12395", false, "emergency", "", "12395"},
      {"114", false, "public_service", "", "114"},
      {"12345", false, "public_service", "", "12345"},
      {"12000", false, "public_service", "", "12000"},
      {"10086", false, "carrier_service", "中国移动", "10086"},
      {"10010", false, "carrier_service", "中国联通", "10010"},
      {"10000", false, "carrier_service", "中国电信", "10000"},
      {"10099", false, "carrier_service", "中国广电", "10099"},
      {"10050", false, "carrier_service", "", "10050"},
      {"95588", false, "national_service", "", "95588"},
      {"955888", false, "national_service", "", "955888"},
      {"96110", false, "national_service", "", "96110"},
      {"4008108888", false, "toll_free", "", "4008108888"},
      {"8008108888", false, "toll_free", "", "8008108888"},
      {"400-810-8888", true, "toll_free", "", "4008108888"},
      {" 400 810 8888\u3000", true, "toll_free", "", "4008108888"},
      {"\uFF11\uFF10\uFF10\uFF18\uFF16", true, "carrier_service", "中国移动", "10086"},
  };
  for (const Case& c : cases) {
    // Normalize is chosen per case. Each case is then read again with normalize set, and that read
    // must give the same table id.
    const std::optional<ServiceNumber> number = ReadServiceNumber(c.text, c.normalize);
    ASSERT_TRUE(number.has_value()) << c.text;
    EXPECT_EQ(number->digits, c.digits) << c.text;
    // The class and the name come from the table entry found by id, not from the number read.
    const ServiceEntry& entry = zorvane::ServiceEntryAt(number->id);
    EXPECT_EQ(zorvane::ServiceClassName(entry.service_class), c.class_name) << c.text;
    EXPECT_EQ(entry.name, c.name) << c.text;
    // A text read as it stands reads the same when normalized.
    const std::optional<ServiceNumber> pasted = ReadServiceNumber(c.text, true);
    ASSERT_TRUE(pasted.has_value()) << c.text;
    EXPECT_EQ(pasted->id, number->id) << c.text;
  }
}

TEST(ServiceNumber, RefusesWhatIsNoServiceNumber) {
  const std::string cases[] = {
      "1234",
      "95",
      "9558812345678",
      "9558812",
      "40012345678",
      "400123456",
      "100861",
      "1001",
      "13800138000",
      "02152345678",
      "+10086",
      "(110)",
      "110 ext 1",
      "-110",
      "",
      std::string(1000, '1'),
  };
  // Each text is refused with and without normalize, so a plus sign, brackets, words and a leading
  // minus never count as separators, and too many or too few digits never count as a prefix of a
  // service number.
  for (const std::string& text : cases) {
    EXPECT_FALSE(ReadServiceNumber(text, true).has_value()) << text;
    EXPECT_FALSE(ReadServiceNumber(text, false).has_value()) << text;
  }
  // Separators are a pasted text's only.
  EXPECT_FALSE(ReadServiceNumber("400-810-8888", false).has_value());
  // One leading blank is enough to refuse an unnormalized read, though the normalized read of "
  // 400 810 8888" succeeds above.
  EXPECT_FALSE(ReadServiceNumber(" 10086", false).has_value());
}

TEST(ServiceNumber, AnIdOutsideTheTableIsNoEntry) {
  // Ids 0 and 255 both give an entry of class kNone with an empty name, so ServiceEntryAt returns
  // a usable reference for these ids rather than failing.
  for (const ServiceEntry* entry : {&zorvane::ServiceEntryAt(0), &zorvane::ServiceEntryAt(255)}) {
    EXPECT_EQ(entry->service_class, zorvane::ServiceClass::kNone);
    EXPECT_EQ(entry->name, "");
  }
  // kNone's class name is empty, like the name of its entry.
  EXPECT_EQ(zorvane::ServiceClassName(zorvane::ServiceClass::kNone), "");
}

}  // namespace
