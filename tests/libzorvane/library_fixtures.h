// What the library's tests share: the database every build delivers, and a
// table of texts of every kind the window judges.
#pragma once

#include <array>
#include <string>

namespace zorvane_test {

inline const std::string kBuiltDatabase =
    std::string(ZORVANE_PROGRAM_DIR) + "/Source/Mobile_DB.dat";

// Accepted and found or not, both rejections, pasted forms, exponents,
// full-width digits, signs, other characters, and bytes that are not UTF-8.
inline const std::array<std::string, 36> kJudgedTexts = {
    "13800138000",
    "13900000000",
    "19999999999",
    "10000000000",
    "23800138000",
    "1380013800",
    "",
    "abc",
    "-",
    "-1380013800",
    "+8613800138",
    "138 0013 80",
    "138-0013-80",
    "1.38e10",
    "13800138e3",
    "1e11",
    "9e99",
    "-13800138000",
    "138001380001",
    "13800138000abc",
    " 13800138000",
    "\t13800138000",
    "１３８００１３８０００",
    "1３８００１３８０００",
    "13800138000\xFF",
    "\xFF",
    "+86 138 0013 8000",
    "0086-138-0013-8000",
    "8613800138000",
    "１3800138000",
    "手机13800138000",
    "13800138000\r",
    "1380013800\xE4\xB8",
    "１.３８ｅ１０",
    "\xF0\x9F\x98\x80"
    "13800138000",
    "18612345678",
};

}  // namespace zorvane_test
