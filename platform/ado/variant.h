// A field value of the data-access layer, tagged with its type code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ado {

// Value kinds with the type codes of the data-access layer.
enum VarType : std::uint16_t {
  kVtEmpty = 0,
  kVtNull = 1,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtR4 = 4,
  kVtR8 = 5,
  kVtCurrency = 6,
  kVtDate = 7,
  kVtBstr = 8,
  kVtBool = 11,
  kVtDecimal = 14,
  kVtI1 = 16,
  kVtUI1 = 17,
  kVtUI2 = 18,
  kVtUI4 = 19,
  kVtI8 = 20,
  kVtUI8 = 21,
  kVtInt = 22,
  kVtUInt = 23,
  kVtVoid = 24,
  kVtLpStr = 30,
  kVtLpWStr = 31,
  kVtBlob = 65,
  kVtBlobObject = 70,
  kVtArrayUI1 = 0x2011,  // an array (0x2000) of unsigned bytes (17)
};

// One field value. Which member holds it follows from vt:
//   integer: every integer kind and boolean (non-zero is true; the provider
//            gives -1 for true, as Jet does), the 32-bit
//            word of kVtVoid, currency in units of 1/10000;
//   real:    kVtR4 (already rounded to 4-byte precision), kVtR8, kVtDecimal,
//            kVtDate (days since 1899-12-30, the fraction being the time);
//   text:    kVtBstr and kVtLpWStr;  narrow: kVtLpStr;
//   bytes:   kVtBlob, kVtBlobObject, kVtArrayUI1.
struct Variant {
  std::uint16_t vt = kVtEmpty;
  std::int64_t integer = 0;
  double real = 0;
  std::u16string text;
  std::string narrow;
  std::vector<std::uint8_t> bytes;
};

}  // namespace ado
