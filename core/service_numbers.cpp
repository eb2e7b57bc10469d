#include "core/service_numbers.h"

#include <algorithm>
#include <iterator>

#include "core/pasted_number.h"

namespace zorvane {

namespace {

using enum ServiceClass;

// The first entry that matches a number wins, so a specific number stands
// before the range that holds it. Names are given only to the numbers that
// every user knows by heart; a range has none, since its numbers belong to
// many bodies and companies.
constexpr ServiceEntry kEntries[] = {
    // The emergency numbers, the same all over the country.
    {kEmergency, "报警", "110", 3, 3},
    {kEmergency, "火警", "119", 3, 3},
    {kEmergency, "急救", "120", 3, 3},
    {kEmergency, "交通事故", "122", 3, 3},
    // Emergency lines in the 12xxx range (police by text message, forest
    // fire, distress at sea): before the range, which is public service.
    {kEmergency, "", "12110", 5, 5},
    {kEmergency, "", "12119", 5, 5},
    {kEmergency, "", "12395", 5, 5},
    // Directory enquiries, and the 12xxx lines of public bodies (12315,
    // 12345, 12306 ...).
    {kPublicService, "", "114", 3, 3},
    {kPublicService, "", "12", 5, 5},
    // The carriers' service lines: each carrier's own number, then the rest
    // of the 100xx range.
    {kCarrierService, "中国移动", "10086", 5, 5},
    {kCarrierService, "中国联通", "10010", 5, 5},
    {kCarrierService, "中国电信", "10000", 5, 5},
    {kCarrierService, "中国广电", "10099", 5, 5},
    {kCarrierService, "", "100", 5, 5},
    // Nationwide lines of banks, insurers and other companies: 95 or 96 and
    // three or four digits.
    {kNationalService, "", "95", 5, 6},
    {kNationalService, "", "96", 5, 6},
    // Toll-free (800) and shared-cost (400) numbers: always ten digits.
    {kTollFree, "", "400", 10, 10},
    {kTollFree, "", "800", 10, 10},
};
static_assert(std::size(kEntries) < 256, "ids are 8 bits");

constexpr ServiceEntry kNoEntry{kNone, "", "", 0, 0};

// No service number has more digits, so a longer text is given up at once.
constexpr std::size_t kMostDigits = [] {
  std::size_t most = 0;
  for (const ServiceEntry& e : kEntries) most = std::max<std::size_t>(most, e.max_digits);
  return most;
}();

bool Matches(const ServiceEntry& e, std::string_view digits) {
  return digits.size() >= e.min_digits && digits.size() <= e.max_digits &&
         digits.starts_with(e.prefix);
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string_view ServiceClassName(ServiceClass c) {
  switch (c) {
    case kNone:
      return "";
    case kEmergency:
      return "emergency";
    case kPublicService:
      return "public_service";
    case kCarrierService:
      return "carrier_service";
    case kNationalService:
      return "national_service";
    case kTollFree:
      return "toll_free";
  }
  return "";
}

const ServiceEntry& ServiceEntryAt(std::uint8_t id) {
  if (id == 0 || id > std::size(kEntries)) return kNoEntry;
  return kEntries[id - 1];
}

std::optional<ServiceNumber> ReadServiceNumber(std::string_view utf8, bool normalize) {
  std::string digits;
  if (normalize) {
    constexpr PastedForm kServiceForm{.parentheses = false, .max_kept = kMostDigits};
    std::optional<std::string> cleaned = CleanPastedNumber(utf8, kServiceForm);
    if (!cleaned) return std::nullopt;
    digits = std::move(*cleaned);
  } else {
    if (utf8.size() > kMostDigits) return std::nullopt;
    digits = utf8;
  }
  if (!AllDigits(digits)) return std::nullopt;  // a plus sign
  for (std::size_t i = 0; i < std::size(kEntries); ++i) {
    if (Matches(kEntries[i], digits)) {
      return ServiceNumber{static_cast<std::uint8_t>(i + 1), std::move(digits)};
    }
  }
  return std::nullopt;
}

}  // namespace zorvane
