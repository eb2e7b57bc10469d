// Texts read as landlines and service numbers, and area-code tables read
// from the database file, each checked against what the format promises:
//
//   byte 0 bit 0: normalize; bit 1: the rest is an area-code table, else a
//   text to read as a number.
//
// A number: a landline is 0, a known code and a subscriber number of the
// plan's length that does not begin with 0, the same as a second reading of
// the plain forms written here; a service number is the first entry of the
// table that its digits match; no text is both; a plain text reads the same
// with and without normalize; and the window rejects every text read so.
//
// A table: what parses formats back to the very same text, and every row is
// found again by its code (also as a landline of the code), its name and its
// postal code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_code_index.h"
#include "core/area_codes.h"
#include "core/judge.h"
#include "core/other_numbers.h"
#include "core/service_numbers.h"

namespace {

void Expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "other_numbers: %s\n", what);
    std::abort();
  }
}

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

const zorvane::KnownAreaCodes& Known() {
  static const zorvane::KnownAreaCodes known = [] {
    zorvane::KnownAreaCodes k;
    for (int code : {10, 20, 21, 22, 23, 24, 25, 27, 28, 29, 311, 351, 531, 571, 755, 999}) {
      k.set(static_cast<std::size_t>(code));
    }
    return k;
  }();
  return known;
}

// The national form of a plain text (ASCII, no separators) by the plan's
// rules, written apart from the reader's code.
std::optional<std::string> PlainLandline(std::string_view text) {
  std::string national;
  if (text.starts_with("+86")) {
    national = "0" + std::string(text.substr(3));
  } else if (text.starts_with("0086")) {
    national = "0" + std::string(text.substr(4));
  } else if (text.starts_with("86")) {
    national = "0" + std::string(text.substr(2));
  } else if (text.starts_with("0")) {
    national = std::string(text);
  } else {
    return std::nullopt;
  }
  if (national.size() < 3 || !AllDigits(national) || national[1] == '0') return std::nullopt;
  const std::size_t code_digits = national[1] == '1' || national[1] == '2' ? 2 : 3;
  if (national[1] == '1' && national[2] != '0') return std::nullopt;
  if (national.size() <= 1 + code_digits) return std::nullopt;
  const std::string code = national.substr(1, code_digits);
  const std::string subscriber = national.substr(1 + code_digits);
  const bool length_fits = subscriber.size() == 8 || (code_digits == 3 && subscriber.size() == 7);
  if (!length_fits || subscriber[0] == '0' || !Known()[std::stoul(code)]) return std::nullopt;
  return national;
}

void CheckNumber(std::string_view text, bool normalize) {
  const std::optional<zorvane::Landline> landline = zorvane::ReadLandline(text, normalize, Known());
  const std::optional<zorvane::ServiceNumber> service = zorvane::ReadServiceNumber(text, normalize);
  Expect(!(landline && service), "a text is both a landline and a service number");
  // The judgement skips the window's verdict for these: it must be a
  // rejection, for the text as it stands and as --normalize leaves it.
  if (landline || service) {
    Expect(zorvane::JudgeUtf8(text).leading != 1, "the window accepts another number");
    if (normalize) {
      if (const std::optional<std::string> mobile = zorvane::NormalizeNumber(text)) {
        Expect(zorvane::FastBlock(mobile->data()) == 0 && zorvane::JudgeUtf8(*mobile).leading != 1,
               "a pasted mobile number reads as another number");
      }
    }
  }
  if (landline) {
    const std::string& n = landline->national;
    Expect(AllDigits(n) && n.size() >= 10 && n.size() <= 12 && n[0] == '0',
           "a landline's national form");
    Expect(Known()[landline->code], "a landline of an unknown code");
    const std::size_t code_digits = landline->code < 100 ? 2 : 3;
    Expect(std::stoul(n.substr(1, code_digits)) == landline->code, "the code is not the number's");
    Expect(n[1 + code_digits] != '0', "a subscriber number that begins with 0");
  }
  if (service) {
    const zorvane::ServiceEntry& entry = zorvane::ServiceEntryAt(service->id);
    Expect(entry.service_class != zorvane::ServiceClass::kNone, "a service of no class");
    Expect(AllDigits(service->digits) && service->digits.starts_with(entry.prefix) &&
               service->digits.size() >= entry.min_digits &&
               service->digits.size() <= entry.max_digits,
           "a service number its entry does not match");
    for (std::uint8_t id = 1; id < service->id; ++id) {
      const zorvane::ServiceEntry& earlier = zorvane::ServiceEntryAt(id);
      Expect(!(service->digits.starts_with(earlier.prefix) &&
               service->digits.size() >= earlier.min_digits &&
               service->digits.size() <= earlier.max_digits),
             "an earlier entry matches");
    }
  }
  // The plain forms: the same with and without normalize, and as written here.
  const bool plain = AllDigits(text) || (text.starts_with("+") && AllDigits(text.substr(1)));
  if (plain && text.size() <= 64) {
    const std::optional<std::string> expected = PlainLandline(text);
    Expect(expected.has_value() == landline.has_value(), "a plain landline read otherwise");
    if (expected) Expect(*expected == landline->national, "a plain landline's national form");
    const std::optional<zorvane::Landline> other = zorvane::ReadLandline(text, !normalize, Known());
    Expect(other.has_value() == landline.has_value() &&
               (!other || other->national == landline->national),
           "normalize changes a plain landline");
    const std::optional<zorvane::ServiceNumber> other_service =
        zorvane::ReadServiceNumber(text, !normalize);
    Expect(other_service.has_value() == service.has_value(), "normalize changes a plain service");
  }
  if (!normalize && landline) {
    Expect(zorvane::ReadLandline(text, true, Known()).has_value(), "normalize refuses a landline");
  }
}

bool Has(const std::vector<zorvane::City>& cities, const zorvane::City& c) {
  for (const zorvane::City& x : cities) {
    if (x.area_code == c.area_code && x.province == c.province && x.city == c.city &&
        x.zip == c.zip) {
      return true;
    }
  }
  return false;
}

bool Lists(std::string_view joined, std::string_view item) {
  while (true) {
    const std::size_t slash = joined.find('/');
    if (joined.substr(0, slash) == item) return true;
    if (slash == std::string_view::npos) return false;
    joined.remove_prefix(slash + 1);
  }
}

void CheckTable(std::string_view text) {
  std::vector<zorvane::City> rows;
  std::string error;
  if (!zorvane::ParseAreaCodes(text, &rows, &error)) {
    Expect(!error.empty() && rows.empty(), "a refusal without a reason");
    return;
  }
  Expect(zorvane::FormatAreaCodes(rows) == text, "a table does not format back to itself");
  const zorvane::AreaCodeIndex index(rows);
  for (const zorvane::City& c : rows) {
    Expect(Has(index.OfCode(c.area_code), c), "a row not found by its code");
    Expect(Has(index.Named(c.city), c), "a row not found by its city");
    Expect(Has(index.Named(c.province), c), "a row not found by its province");
    const std::optional<std::uint16_t> code = zorvane::AreaCodeNumber(c.area_code);
    Expect(code && index.known()[*code], "a code of the table is not known");
    const zorvane::PlaceFields& landline = index.Landline(index.SlotOf(*code));
    Expect(landline[5] == c.area_code && Lists(landline[3], c.city) && Lists(landline[4], c.zip),
           "a landline of the code does not name the row");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 2) != 0) {
    CheckTable(rest);
  } else {
    CheckNumber(rest, (data[0] & 1) != 0);
  }
  return 0;
}
