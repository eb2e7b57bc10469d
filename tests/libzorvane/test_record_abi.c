/* The layout of zorvane_record, compiled as C: a program built against one
 * version of the library reads the records of another, so no field may
 * move. The figures are those the header states for 64-bit systems. */
#include <stddef.h>
#include <stdint.h>

#include "zorvane/zorvane.h"

#if SIZE_MAX > 0xFFFFFFFFu || defined(__LP64__) || defined(_WIN64)
_Static_assert(sizeof(zorvane_record) == 88, "zorvane_record's size");
_Static_assert(offsetof(zorvane_record, status) == 0, "status");
_Static_assert(offsetof(zorvane_record, block) == 4, "block");
_Static_assert(sizeof(((zorvane_record *)0)->block) == 32, "block's size");
_Static_assert(offsetof(zorvane_record, service) == 36, "service");
_Static_assert(offsetof(zorvane_record, carrier) == 40, "carrier");
_Static_assert(offsetof(zorvane_record, area) == 48, "area");
_Static_assert(offsetof(zorvane_record, province) == 56, "province");
_Static_assert(offsetof(zorvane_record, city) == 64, "city");
_Static_assert(offsetof(zorvane_record, zip) == 72, "zip");
_Static_assert(offsetof(zorvane_record, area_code) == 80, "area_code");
_Static_assert(sizeof(zorvane_status) == 4, "zorvane_status's size");
_Static_assert(sizeof(zorvane_city) == 32, "zorvane_city's size");
_Static_assert(sizeof(zorvane_carrier_blocks) == 16, "zorvane_carrier_blocks's size");
#endif

/* Run, it checks what a compiler may not: the version macros and the
 * library agree. */
int main(void) { return zorvane_version_number() == ZORVANE_VERSION_NUMBER ? 0 : 1; }
