/*
 * Turns a column of SQLite's current row into a Value tagged with a type code, and turns a Value
 * into the text the window shows. DeclaredKind reduces a declared type name to a Declared kind.
 * ColumnValue reads the stored value as that kind when it fits, and otherwise hands it to Stored,
 * which picks a kind from SQLite's own storage class. DateFromText and DateText convert between
 * "YYYY-MM-DD HH:MM:SS" and day counts since 1899-12-30, with the fraction counting forward even
 * before that day, so that each reads what the other writes. ValueText formats by vt alone,
 * through Format and the currency and date helpers.
 */
#include "core/stored_value.h"

#include <sqlite3.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "os/gbk.h"

namespace core {
namespace {

Value Integer(std::uint16_t vt, std::int64_t value) {
  Value v;
  v.vt = vt;
  v.integer = value;
  return v;
}

Value Real(std::uint16_t vt, double value) {
  Value v;
  v.vt = vt;
  v.real = value;
  return v;
}

// The text is fetched before its size, so that sqlite3_column_bytes16 counts the UTF-16 form just
// produced. The byte count is halved to get code units.
Value Text(sqlite3_stmt* statement, int column) {
  Value v;
  v.vt = kVtBstr;
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
  const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes16(statement, column));
  if (text != nullptr) v.text.assign(text, bytes / sizeof(char16_t));
  return v;
}

// A zero-length blob can come back as a null pointer, which gives an empty byte vector just as an
// empty blob would.
Value Bytes(sqlite3_stmt* statement, int column) {
  Value v;
  v.vt = kVtArrayUI1;
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
  if (bytes != nullptr) v.bytes.assign(bytes, bytes + size);
  return v;
}

// A value by its own storage class, for columns without a known type and
// for values that the declared type cannot hold.
Value Stored(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 value = sqlite3_column_int64(statement, column);
      // An integer within 32 bits becomes kVtI4, and any other becomes kVtI8; for example,
      // 3000000000 gives kVtI8.
      const bool fits = value >= std::numeric_limits<std::int32_t>::min() &&
                        value <= std::numeric_limits<std::int32_t>::max();
      return Integer(fits ? kVtI4 : kVtI8, value);
    }
    case SQLITE_FLOAT:
      return Real(kVtR8, sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
      return Text(statement, column);
    case SQLITE_BLOB:
      return Bytes(statement, column);
    default:
      // Only the NULL storage class is left here, and it gives kVtNull.
      return Integer(kVtNull, 0);
  }
}

// For an unsigned T the lower bound is 0, so Fits<std::uint8_t> accepts 0 to 255 only.
template <typename T>
bool Fits(sqlite3_int64 value) {
  return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// Formats into a 64-byte stack buffer first, and returns an empty string if snprintf reports an
// error or writes nothing.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n <= 0) return {};
  const auto length = static_cast<std::size_t>(n);
  if (length < sizeof buffer) return std::string(buffer, length);
  // Longer than the buffer: a large double in fixed notation has up to 309
  // digits before the point.
  std::string text(length, '\0');
  // Passing size() + 1 lets snprintf put its terminating null in the string's own terminator slot,
  // so no character of the text is lost.
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

// A currency amount (units of 1/10000) as plain decimal text without
// trailing zeros, as a number-to-text conversion prints it.
std::string CurrencyText(std::int64_t ten_thousandths) {
  const bool negative = ten_thousandths < 0;
  // The value is negated in unsigned arithmetic, so the lowest int64 also gets its magnitude.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(ten_thousandths)
                                           : static_cast<std::uint64_t>(ten_thousandths);
  std::string text =
      Format("%s%" PRIu64 ".%04" PRIu64, negative ? "-" : "", magnitude / 10000, magnitude % 10000);
  while (text.back() == '0') text.pop_back();
  // The trailing-zero loop stops at the point, so 50000 gives "5.0000", then "5.", then "5";
  // -12500 gives "-1.25"; 0 gives "0".
  if (text.back() == '.') text.pop_back();
  return text;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Moves the epoch to 0000-03-01, so a leap day is the last day of its year. An era is 400 years
  // of 146097 days, and negative counts are floored. Traced for days 0: the shifted value is
  // 719468, giving era 4, day_of_era 135080, year_of_era 369, day_of_year 306 and mp 10. That
  // yields day 1, month 1 and year 369 + 1600 + 1 = 1970.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days of 4, 100 and 400 years before dividing by 365, so the last day of a
  // 400-year era still falls in year 399.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // mp counts months from March (0 = March, 10 = January), and 153 days span each five months from
  // March.
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

// A date value (days since 1899-12-30; for negative values the fraction still
// counts forward within the day) rounded to the nearest second.
std::string DateText(double value) {
  // The bound keeps the day count well inside int64 and near the supported years, so the casts
  // that follow stay defined. Anything outside it, or NaN or infinity, shows as empty.
  if (!std::isfinite(value) || std::fabs(value) > 3e6) return {};
  const double whole_days = std::trunc(value);
  // Because the fraction is taken as an absolute value, it counts forward within the day even for
  // negative values. For example, -1.25 gives whole day -1 and 21600 seconds, which is 1899-12-29
  // 06:00:00.
  const double seconds = std::round(std::fabs(value - whole_days) * 86400.0);
  std::int64_t days = static_cast<std::int64_t>(whole_days) - 25569;  // 1899-12-30 → 1970-01-01
  auto seconds_of_day = static_cast<std::int64_t>(seconds);
  // Rounding can reach a whole day: -1.9999999 rounds to 86400 seconds and rolls over to
  // 1899-12-30 00:00:00.
  if (seconds_of_day >= 86400) {
    days += 1;
    seconds_of_day -= 86400;
  }
  std::int64_t year;
  unsigned month;
  unsigned day;
  CivilFromDays(days, year, month, day);
  // Years outside four digits would break the "%04d" layout, so they show as empty.
  if (year < 100 || year > 9999) return {};
  return Format("%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(year), month, day,
                static_cast<int>(seconds_of_day / 3600), static_cast<int>(seconds_of_day / 60 % 60),
                static_cast<int>(seconds_of_day % 60));
}

}  // namespace

// Only the first run of letters, digits and underscores counts, upper-cased. Characters before it
// are skipped, so "varchar(255)" gives VARCHAR and kText, and "LONG INTEGER" gives LONG and kLong.
Declared DeclaredKind(const char* declared_type) {
  if (declared_type == nullptr) return Declared::kNone;
  std::string word;
  for (const char* p = declared_type; *p != '\0'; ++p) {
    const char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    } else if (!word.empty()) {
      break;
    }
  }
  static constexpr struct {
    std::string_view name;
    Declared kind;
  } kNames[] = {
      {"YESNO", Declared::kBool},        {"BIT", Declared::kBool},
      {"BYTE", Declared::kByte},         {"SHORT", Declared::kShort},
      {"SMALLINT", Declared::kShort},    {"LONG", Declared::kLong},
      {"INTEGER", Declared::kLong},      {"SINGLE", Declared::kSingle},
      {"DOUBLE", Declared::kDouble},     {"FLOAT", Declared::kDouble},
      {"CURRENCY", Declared::kCurrency}, {"DATETIME", Declared::kDate},
      {"TEXT", Declared::kText},         {"MEMO", Declared::kText},
      {"VARCHAR", Declared::kText},      {"LONGBINARY", Declared::kBinary},
      {"OLEOBJECT", Declared::kBinary},
  };
  for (const auto& entry : kNames) {
    if (word == entry.name) return entry.kind;
  }
  return Declared::kNone;
}

// Before 1899-12-30 the fraction counts forward within the day, so the time
// is subtracted from a negative day number.
std::optional<double> DateFromText(std::string_view text) {
  std::size_t i = 0;
  // Reads exactly that many ASCII digits and moves i past them, failing on a short text or any
  // non-digit.
  auto number = [&](std::size_t digits) -> std::optional<int> {
    if (i + digits > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t k = 0; k < digits; ++k, ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto expect = [&](char c) {
    if (i >= text.size() || text[i] != c) return false;
    ++i;
    return true;
  };
  auto y = number(4);
  if (!y || !expect('-')) return std::nullopt;
  auto m = number(2);
  if (!m || !expect('-')) return std::nullopt;
  auto d = number(2);
  if (!d) return std::nullopt;
  int hours = 0;
  int minutes = 0;
  double seconds = 0;
  // A date alone is accepted as midnight. Anything after it must begin with a space or 'T' and a
  // time.
  if (i < text.size()) {
    if (text[i] != ' ' && text[i] != 'T') return std::nullopt;
    ++i;
    auto h = number(2);
    if (!h || !expect(':')) return std::nullopt;
    auto mi = number(2);
    if (!mi) return std::nullopt;
    hours = *h;
    minutes = *mi;
    if (expect(':')) {
      auto s = number(2);
      if (!s) return std::nullopt;
      seconds = *s;
      if (expect('.')) {
        double scale = 0.1;
        const std::size_t start = i;
        // Each further digit of the fraction counts a tenth of the one before it. A point with no
        // digits after it is rejected.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
          seconds += (text[i] - '0') * scale;
        }
        if (i == start) return std::nullopt;
      }
    }
    // Trailing characters or an out-of-range time reject the whole text. For example, "59.99"
    // seconds passes and "60" fails.
    if (i != text.size() || hours > 23 || minutes > 59 || seconds >= 60) return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)},
                            day{static_cast<unsigned>(*d)}};
  // Impossible dates such as 2023-02-29 or month 13 are rejected here.
  if (!date.ok()) return std::nullopt;
  const auto days = static_cast<double>((sys_days{date} - sys_days{1899y / 12 / 30}).count());
  const double fraction = (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
  // The fraction is subtracted for days before the epoch, the mirror of DateText. For example,
  // "1899-12-29 06:00" gives -1 - 0.25 = -1.25.
  return days >= 0 ? days + fraction : days - fraction;
}

Value ColumnValue(sqlite3_stmt* statement, int column, Declared declared) {
  const int type = sqlite3_column_type(statement, column);
  if (type == SQLITE_NULL) return Integer(kVtNull, 0);
  const bool is_integer = type == SQLITE_INTEGER;
  const bool is_number = is_integer || type == SQLITE_FLOAT;
  switch (declared) {
    case Declared::kBool:
      // Any non-zero number, including a fraction such as 0.5, reads as true, which is stored as
      // -1.
      if (is_number)
        return Integer(kVtBool, sqlite3_column_double(statement, column) != 0 ? -1 : 0);
      break;
    case Declared::kByte:
      if (is_integer && Fits<std::uint8_t>(sqlite3_column_int64(statement, column))) {
        return Integer(kVtUI1, sqlite3_column_int64(statement, column));
      }
      break;
    case Declared::kShort:
      if (is_integer && Fits<std::int16_t>(sqlite3_column_int64(statement, column))) {
        return Integer(kVtI2, sqlite3_column_int64(statement, column));
      }
      break;
    case Declared::kLong:
      if (is_integer && Fits<std::int32_t>(sqlite3_column_int64(statement, column))) {
        return Integer(kVtI4, sqlite3_column_int64(statement, column));
      }
      break;
    case Declared::kSingle:
      if (is_number) {
        const double value = sqlite3_column_double(statement, column);
        if (std::fabs(value) <= std::numeric_limits<float>::max()) {
          // The value is stored already rounded to float precision. A magnitude beyond float's
          // range keeps its own kind instead.
          return Real(kVtR4, static_cast<double>(static_cast<float>(value)));
        }
      }
      break;
    case Declared::kDouble:
      if (is_number) return Real(kVtR8, sqlite3_column_double(statement, column));
      break;
    case Declared::kCurrency:
      if (is_integer) {
        const sqlite3_int64 amount = sqlite3_column_int64(statement, column);
        // A stored integer counts whole currency units and is scaled by 10000. The limit keeps
        // that product within int64.
        constexpr sqlite3_int64 kLimit = std::numeric_limits<std::int64_t>::max() / 10000;
        if (amount >= -kLimit && amount <= kLimit) return Integer(kVtCurrency, amount * 10000);
      } else if (is_number) {
        // A real is rounded to 1/10000, so 1.23456 becomes 12346. The 9.2e18 bound stays below
        // int64's maximum, so the cast is defined.
        const double units = std::round(sqlite3_column_double(statement, column) * 10000.0);
        if (std::fabs(units) < 9.2e18) {
          return Integer(kVtCurrency, static_cast<std::int64_t>(units));
        }
      }
      break;
    case Declared::kDate:
      if (is_number) return Real(kVtDate, sqlite3_column_double(statement, column));
      if (type == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        if (auto days = DateFromText(std::string_view(text, size))) return Real(kVtDate, *days);
      }
      break;
    case Declared::kText:
      // Numbers read as text too, converted by SQLite. Only blobs fall back to their own kind.
      if (type != SQLITE_BLOB) return Text(statement, column);
      break;
    case Declared::kBinary:
      // Text is taken as its UTF-8 bytes.
      if (type == SQLITE_BLOB || type == SQLITE_TEXT) return Bytes(statement, column);
      break;
    case Declared::kNone:
      break;
  }
  // When a declared kind does not apply, or no kind is declared, the value keeps the kind of its
  // storage class.
  return Stored(statement, column);
}

// Counts the contents' sizes, not the capacity reserved for them.
std::size_t HeldBytes(const Value& value) {
  return sizeof value + value.text.size() * sizeof(char16_t) + value.narrow.size() +
         value.bytes.size();
}

std::string ValueText(const Value& value) {
  const auto low_32_bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value.integer));
  switch (value.vt) {
    case kVtEmpty:
    case kVtNull:
      return {};
    case kVtI2:
      // Only the low 16 bits are printed, as a signed number.
      return std::to_string(static_cast<std::int16_t>(value.integer));
    case kVtI4:
    case kVtUI4:
    case kVtInt:
    case kVtUInt:
    case kVtI8:
    case kVtUI8:
      return std::to_string(low_32_bits);
    case kVtR4:
      return Format("%.4f", static_cast<double>(static_cast<float>(value.real)));
    case kVtR8:
    case kVtDecimal:
      return Format("%.8f", value.real);
    case kVtCurrency:
      return CurrencyText(value.integer);
    case kVtDate:
      return DateText(value.real);
    case kVtBstr:
    case kVtLpWStr:
      return os::UnicodeToGbk(value.text);
    case kVtLpStr:
      return value.narrow;
    case kVtBool:
      // Any non-zero integer counts as true, not only -1.
      return value.integer != 0 ? "TRUE" : "FALSE";
    case kVtI1:
    case kVtUI1:
      return std::to_string(static_cast<std::uint8_t>(value.integer));
    case kVtUI2:
      return std::to_string(static_cast<std::uint16_t>(value.integer));
    case kVtVoid:
      // The low 32 bits are printed in lower-case hex, padded with spaces to eight characters.
      return Format("%8x", static_cast<unsigned>(static_cast<std::uint32_t>(value.integer)));
    case kVtBlob:
    case kVtBlobObject:
    case kVtArrayUI1:
      return "[BLOB]";
    default:
      // Any type code not listed above gives this fixed text.
      return "UN_KNOW";
  }
}

}  // namespace core
