/*
 * Answers the command line's lookups that go past the window, straight from the library's
 * database. RunReverseLookup picks cities by area code, name or postal code and prints them as a
 * tab-separated table, adding per-carrier block counts for a city name. RunAllNumbers opens the
 * database once, prints landline and service answers itself, and hands every other text to the
 * caller's window lookup one at a time, folding that status into its own.
 */
#include "tools/zorvane_lookup/other_lookups.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "core/judge.h"
#include "zorvane/database.h"

namespace {

// Opens the database, printing the library's error to standard error on failure; each caller
// returns 1 on null.
std::unique_ptr<zorvane::Database> OpenOrSay(const std::string& database) {
  std::string error;
  std::unique_ptr<zorvane::Database> db = zorvane::Database::Open(database, &error);
  if (!db) std::fprintf(stderr, "zorvane-lookup: %s\n", error.c_str());
  return db;
}

// Prints the parts, then a line end.
void PrintLine(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), stdout);
  std::fputc('\n', stdout);
}

// The blocks of a city by carrier: "中国移动 812, 中国联通 403".
std::string BlocksText(const zorvane::Database& db, const zorvane::City& city) {
  std::string text;
  for (const zorvane::CarrierBlocks& c : db.BlocksOf(city)) {
    if (!text.empty()) text += ", ";
    text += c.carrier;
    text += ' ';
    text += std::to_string(c.blocks);
  }
  return text;
}

}  // namespace

int RunReverseLookup(const std::string& database, ReverseKind kind, const std::string& text) {
  const std::unique_ptr<zorvane::Database> db = OpenOrSay(database);
  if (!db) return 1;
  std::vector<zorvane::City> cities;
  const char* what = "";
  switch (kind) {
    case ReverseKind::kAreaCode:
      cities = db->CitiesOfAreaCode(text);
      what = "the area code";
      break;
    case ReverseKind::kCity:
      cities = db->CitiesNamed(text);
      what = "the name";
      break;
    case ReverseKind::kZip:
      cities = db->CitiesOfZip(text);
      what = "the postal code";
      break;
  }
  if (cities.empty()) {
    std::fprintf(stderr, "zorvane-lookup: no city of the table has %s %s\n", what, text.c_str());
    return 1;
  }
  const bool blocks = kind == ReverseKind::kCity;
  // The header gets a blocks column only for a city name, so every row has as many columns as its
  // header.
  PrintLine({"area_code\tprovince\tcity\tzip", blocks ? "\tblocks" : ""});
  for (const zorvane::City& c : cities) {
    const std::string per_carrier = blocks ? BlocksText(*db, c) : "";
    PrintLine({c.area_code, "\t", c.province, "\t", c.city, "\t", c.zip, blocks ? "\t" : "",
               per_carrier});
  }
  return 0;
}

int RunAllNumbers(const std::string& database, const std::vector<std::string>& numbers,
                  bool normalize,
                  const std::function<int(const std::vector<std::string>&)>& window_lookup) {
  const std::unique_ptr<zorvane::Database> db = OpenOrSay(database);
  if (!db) return 1;
  int status = 0;
  for (const std::string& number : numbers) {
    // The library judges each text with all numbers on; only landline and service answers are
    // printed here.
    const zorvane::Record r = db->Lookup(number, {.normalize = normalize, .all_numbers = true});
    if (r.status == zorvane::Status::kLandline) {
      PrintLine({"您查询的电话号码为：", number});
      PrintLine({"   该号码为固定电话，区号：", r.area_code});
      PrintLine({"   该号码的归属地为：", r.area});
    } else if (r.status == zorvane::Status::kService) {
      PrintLine({"您查询的电话号码为：", number});
      PrintLine({"   该号码为服务号码：", r.service_class(), r.service_name().empty() ? "" : " ",
                 r.service_name()});
    } else {
      // A pasted mobile number goes into the box as the eleven digits that
      // --normalize makes of it, as the batch judges it.
      std::optional<std::string> digits;
      // When normalizing yields nothing, the text goes to the window unchanged and the window's
      // own rejection reports it.
      if (normalize) digits = zorvane::NormalizeNumber(number);
      // Each text gets its own window lookup, so one rejection sets status 1 without stopping the
      // rest.
      if (window_lookup({digits ? *digits : number}) != 0) status = 1;
    }
  }
  return status;
}
