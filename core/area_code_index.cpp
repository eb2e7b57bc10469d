#include "core/area_code_index.h"

#include <algorithm>

#include "core/area_codes.h"
#include "core/place_text.h"

namespace zorvane {
namespace {

// Where a name may end in a suffix that the table leaves out: a city's
// (深圳市, 大兴安岭地区, 锡林郭勒盟, 延边朝鲜族自治州) or a province's (广东省,
// 广西壮族自治区). Longest first, so that 自治州 is not read as 州.
struct Suffix {
  std::string_view text;
  bool of_province;
};
constexpr Suffix kSuffixes[] = {{"特别行政区", true}, {"自治区", true}, {"自治州", false},
                                {"自治县", false},    {"地区", false},  {"林区", false},
                                {"省", true},         {"市", false},    {"盟", false}};

// The name without one of the suffixes above, if it has one and more.
std::string_view Stem(std::string_view name) {
  for (const Suffix& s : kSuffixes) {
    if (name.size() > s.text.size() && name.ends_with(s.text)) {
      return name.substr(0, name.size() - s.text.size());
    }
  }
  return name;
}

// Whether `query` names `stored` (a city's or province's name as the table
// has it): the name itself with or without its suffix, or the stem followed
// by any text that ends in a suffix of the kind (an ethnic name before
// 自治州, say).
bool Names(std::string_view query, std::string_view stored, bool province) {
  const std::string_view stem = Stem(stored);
  if (query == stored || query == stem) return true;
  if (!query.starts_with(stem)) return false;
  const std::string_view rest = query.substr(stem.size());
  return std::any_of(std::begin(kSuffixes), std::end(kSuffixes), [&](const Suffix& s) {
    return s.of_province == province && rest.ends_with(s.text);
  });
}

std::string_view WithoutLeadingZeros(std::string_view s) {
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  return s;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The distinct texts, in the order first seen, joined by "/".
template <typename Get>
std::string Joined(const City* begin, const City* end, Get get) {
  std::vector<std::string_view> seen;
  std::string text;
  for (const City* c = begin; c != end; ++c) {
    const std::string_view t = get(*c);
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
    seen.push_back(t);
    if (!text.empty()) text += file_format::area_codes::kCityJoiner;
    text += t;
  }
  return text;
}

}  // namespace

AreaCodeIndex::AreaCodeIndex(const std::vector<City>& rows) {
  slots_.fill(-1);
  // The texts go into the arena first; views are taken once it is complete.
  std::vector<std::size_t> offsets;
  const auto add = [&](std::string_view text) {
    offsets.push_back(arena_.size());
    arena_ += text;
    arena_ += '\0';
  };
  for (const City& c : rows) {
    for (std::string_view field : {c.area_code, c.province, c.city, c.zip}) add(field);
  }
  // A landline's fields per code: carrier, area, province, city, zip, code.
  for (std::size_t begin = 0; begin < rows.size();) {
    std::size_t end = begin;
    while (end < rows.size() && rows[end].area_code == rows[begin].area_code) ++end;
    const City* first = rows.data() + begin;
    const City* last = rows.data() + end;
    const std::string province = Joined(first, last, [](const City& c) { return c.province; });
    const std::string city = Joined(first, last, [](const City& c) { return c.city; });
    add("");
    add(AreaText(province, city));
    add(province);
    add(city);
    add(Joined(first, last, [](const City& c) { return c.zip; }));
    add(rows[begin].area_code);
    ranges_.emplace_back(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
    begin = end;
  }

  std::size_t k = 0;
  const auto next = [&] { return std::string_view(arena_.data() + offsets[k++]); };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    City c;
    c.area_code = next();
    c.province = next();
    c.city = next();
    c.zip = next();
    rows_.push_back(c);
  }
  for (std::size_t slot = 0; slot < ranges_.size(); ++slot) {
    PlaceFields fields;
    for (std::string_view& f : fields) f = next();
    landlines_.push_back(fields);
    const std::uint16_t code = AreaCodeNumber(fields[5]).value_or(0);
    known_.set(code);
    slots_[code] = static_cast<std::int16_t>(slot);
  }
}

std::vector<City> AreaCodeIndex::OfCode(std::string_view code) const {
  code = Trimmed(code);
  std::string with_zero(code);
  if (!code.starts_with('0')) with_zero.insert(0, 1, '0');
  const std::optional<std::uint16_t> number = AreaCodeNumber(with_zero);
  if (!number || SlotOf(*number) < 0) return {};
  const auto [begin, end] = ranges_[static_cast<std::size_t>(SlotOf(*number))];
  return {rows_.begin() + begin, rows_.begin() + end};
}

std::vector<City> AreaCodeIndex::Named(std::string_view name) const {
  name = Trimmed(name);
  std::vector<City> found;
  if (name.empty()) return found;
  for (const City& c : rows_) {
    if (Names(name, c.city, false) || Names(name, c.province, true)) found.push_back(c);
  }
  return found;
}

std::vector<City> AreaCodeIndex::OfZip(std::string_view zip) const {
  zip = WithoutLeadingZeros(Trimmed(zip));
  std::vector<City> found;
  if (zip.empty()) return found;
  for (const City& c : rows_) {
    if (WithoutLeadingZeros(c.zip) == zip) found.push_back(c);
  }
  return found;
}

}  // namespace zorvane
