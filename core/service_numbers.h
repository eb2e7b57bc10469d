// Service numbers: the short and special numbers (110, 12345, 10086, 95555,
// 400 ...) that are dialled as they are, with no area code, and are neither
// mobile numbers nor landlines. Which numbers they are is one reviewed table
// in service_numbers.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

enum class ServiceClass : std::uint8_t {
  kNone = 0,
  kEmergency,        // 110, 119, 120, 122 and the emergency 12xxx numbers
  kPublicService,    // 114 and the 12xxx numbers of public bodies
  kCarrierService,   // 100xx, the carriers' service lines
  kNationalService,  // 95xxx(x) and 96xxx(x), nationwide companies' lines
  kTollFree,         // 400 and 800 numbers
};

// "emergency", "public_service", "carrier_service", "national_service",
// "toll_free"; "" for kNone.
std::string_view ServiceClassName(ServiceClass c);

// One row of the table of service numbers: a number matches it when it
// begins with prefix and has min_digits to max_digits digits in all. The
// fields are in the order the table reads best; its few dozen rows make the
// padding not worth another.
struct ServiceEntry {  // NOLINT(clang-analyzer-optin.performance.Padding)
  ServiceClass service_class;
  std::string_view name;  // UTF-8; empty for all but a few well-known numbers
  std::string_view prefix;
  std::uint8_t min_digits;
  std::uint8_t max_digits;
};

// The entry with id (1-based, as ReadServiceNumber returns); id 0 or out of
// range gives an entry of class kNone with an empty name. Ids are stable
// within a build only: store the class and the digits, not the id.
const ServiceEntry& ServiceEntryAt(std::uint8_t id);

struct ServiceNumber {
  std::uint8_t id;     // the first entry that matches
  std::string digits;  // ASCII digits
};

// A text read as a service number, or nothing. Without normalize the text
// must be ASCII digits only; with normalize it is cleaned as every pasted
// number is (CleanPastedNumber: blanks at both ends and runs of blanks,
// dashes and dots between digits dropped, full-width digits taken), e.g.
// "400-810-8888", "400 810 8888"; a plus sign or parenthesis is no service
// number.
std::optional<ServiceNumber> ReadServiceNumber(std::string_view utf8, bool normalize);

}  // namespace zorvane
