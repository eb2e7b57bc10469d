/* libzorvane's C API: which carrier issued an eleven-digit Chinese mobile
 * number and where it belongs, judged exactly as Zorvane's window judges it.
 * For any language with a foreign-function interface.
 *
 *   zorvane_db *db;
 *   char *error = NULL;
 *   if (zorvane_open(NULL, &db, &error) != ZORVANE_OK) {  (NULL: the default database)
 *     fprintf(stderr, "%s\n", error); zorvane_free(error); }
 *   zorvane_record r;
 *   zorvane_lookup(db, "13800138000", 11, 0, &r);     r.status == ZORVANE_OK,
 *                                                     r.carrier "中国移动", r.area "北京"
 *   zorvane_close(db);
 *
 * With ZORVANE_ALL_NUMBERS, landlines and service numbers are answered
 * too; zorvane_cities_of_area_code and its kin answer the other way round.
 *
 * Texts are UTF-8. An open database never changes, so any number of threads
 * may look up in one at once, without locks. No call keeps a pointer to its
 * arguments. Every failure has a status of its own, below 0, apart from
 * every answer. */
#ifndef ZORVANE_H
#define ZORVANE_H

#include <stddef.h>

#include "zorvane/export.h"
#include "zorvane/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zorvane_db zorvane_db;

typedef enum {
  ZORVANE_OK = 0,          /* found */
  ZORVANE_NOT_FOUND = 1,   /* a mobile number, but its block is not in the database */
  ZORVANE_BAD_LENGTH = 2,  /* rejected: not eleven digits (the window's digit-count message) */
  ZORVANE_BAD_PREFIX = 3,  /* rejected: does not begin with 1 (its first-digit message) */
  ZORVANE_LANDLINE = 4,    /* ZORVANE_ALL_NUMBERS only: a landline of a known area code */
  ZORVANE_SERVICE = 5,     /* ZORVANE_ALL_NUMBERS only: a service number (see
                              zorvane_service_class) */
  /* Failures: */
  ZORVANE_INVALID_ARGUMENT = -1, /* a NULL handle, record or text, or an unknown flag */
  ZORVANE_OUT_OF_MEMORY = -2,
  /* zorvane_open only: */
  ZORVANE_NO_SUCH_FILE = -3,   /* no file at the path */
  ZORVANE_CANNOT_READ = -4,    /* a file, but it cannot be read: no permission, a read error;
                                  or a system that cannot convert GBK */
  ZORVANE_NOT_A_DATABASE = -5, /* not a Zorvane database, or a damaged one */
  ZORVANE_WRONG_PASSWORD = -6  /* a Zorvane database with another password */
} zorvane_status;

typedef struct {
  zorvane_status status;
  char block[32]; /* what the window asks the database for: seven digits for an
                     eleven-digit number, up to 28 characters for odd input; a landline's
                     or service number's digits; NUL-terminated */
  unsigned char service; /* which service number, for ZORVANE_SERVICE (read it with
                            zorvane_service_class and zorvane_service_name); else 0 */
  /* The block's data, "" when absent; "" all of them unless the status is
     ZORVANE_OK or ZORVANE_LANDLINE. A landline has an empty carrier, the
     area code with its 0 ("0755"), and the code's provinces, cities and
     postal codes, each once, joined by "/" when the code is shared (in the
     order of the postal codes); area is the province and the city as for a
     mobile number. Valid until zorvane_close. */
  const char *carrier, *area, *province, *city, *zip, *area_code;
} zorvane_record;
/* The layout is part of the ABI. On 64-bit systems: size 88; status at 0,
 * block at 4, service at 36, carrier 40, area 48, province 56, city 64,
 * zip 72, area_code 80 (tests/libzorvane/test_record_abi.c checks it). */

/* A city of the area-code table; the texts are valid until zorvane_close. */
typedef struct {
  const char *area_code, *province, *city, *zip;
} zorvane_city;

/* Flags of a lookup. */
#define ZORVANE_NORMALIZE 1u /* first accept pasted forms: blanks, dashes, dots, full-width
                                digits, +86/0086/86 before eleven digits */
#define ZORVANE_ALL_NUMBERS 2u /* a text rejected as a mobile number is also read as a
                                  landline or a service number */

/* Opens a location database (path NULL or "": $ZORVANE_DB, else the one the
 * program installs) into *db and returns ZORVANE_OK. On failure sets *db to
 * NULL and returns why: ZORVANE_NO_SUCH_FILE, ZORVANE_CANNOT_READ,
 * ZORVANE_NOT_A_DATABASE, ZORVANE_WRONG_PASSWORD, ZORVANE_OUT_OF_MEMORY, or
 * ZORVANE_INVALID_ARGUMENT for a NULL db; and, when error is not NULL, sets
 * *error to a message in English naming the file, to free with
 * zorvane_free (NULL when there was no memory for it). */
ZORVANE_EXPORT zorvane_status zorvane_open(const char *path, zorvane_db **db, char **error);

/* Judges text[0..length) and fills *record; returns record->status, which
 * is ZORVANE_OUT_OF_MEMORY when memory ran out on the way (eleven plain
 * digits need none; some other texts do). */
ZORVANE_EXPORT zorvane_status zorvane_lookup(const zorvane_db *db, const char *text, size_t length,
                                             unsigned flags, zorvane_record *record);

/* Looks up count texts into records[0..count). lengths may be NULL when
 * every text is NUL-terminated. Returns how many records failed (their
 * status ZORVANE_OUT_OF_MEMORY), so 0 when every text was judged; or -1,
 * nothing looked up, for a NULL handle, array or text, or an unknown flag. */
ZORVANE_EXPORT int zorvane_lookup_many(const zorvane_db *db, const char *const *texts,
                                       const size_t *lengths, size_t count, unsigned flags,
                                       zorvane_record *records);

/* A service number's class ("emergency", "public_service", "carrier_service",
 * "national_service", "toll_free") and its well-known name (110: "报警");
 * "" when the record is not ZORVANE_SERVICE or has no such name. */
ZORVANE_EXPORT const char *zorvane_service_class(const zorvane_record *record);
ZORVANE_EXPORT const char *zorvane_service_name(const zorvane_record *record);

/* What the cities_* functions return when they fail: a NULL handle or text,
 * or out of memory. No count of cities comes near it. */
#define ZORVANE_CITIES_FAILED ((size_t)-1)

/* The cities of an area code ("0755" or "755"), of a city or province name
 * (with or without 市, 省 ...), or of a postal code: writes up to capacity
 * of them to cities (which may be NULL when capacity is 0) and returns how
 * many there are, 0 for none; ZORVANE_CITIES_FAILED on failure. */
ZORVANE_EXPORT size_t zorvane_cities_of_area_code(const zorvane_db *db, const char *code,
                                                  zorvane_city *cities, size_t capacity);
ZORVANE_EXPORT size_t zorvane_cities_named(const zorvane_db *db, const char *name,
                                           zorvane_city *cities, size_t capacity);
ZORVANE_EXPORT size_t zorvane_cities_of_zip(const zorvane_db *db, const char *zip,
                                            zorvane_city *cities, size_t capacity);

/* How many blocks of a city each carrier has, most first: writes up to
 * capacity of them to blocks (which may be NULL when capacity is 0) and
 * returns how many carriers there are, 0 for a city without blocks;
 * ZORVANE_CITIES_FAILED for a NULL handle or city, or out of memory. The
 * city's texts are compared (a zorvane_city from the functions above, or
 * texts of the caller's own); each carrier text is valid until
 * zorvane_close. */
typedef struct {
  const char *carrier;
  size_t blocks;
} zorvane_carrier_blocks;
ZORVANE_EXPORT size_t zorvane_blocks_of(const zorvane_db *db, const zorvane_city *city,
                                        zorvane_carrier_blocks *blocks, size_t capacity);

ZORVANE_EXPORT const char *zorvane_data_version(const zorvane_db *db); /* "" for NULL */
ZORVANE_EXPORT size_t zorvane_row_count(const zorvane_db *db);         /* 0 for NULL */
/* The file that was opened, as given (or the default path); "" for NULL. */
ZORVANE_EXPORT const char *zorvane_path(const zorvane_db *db);
/* "" when the answers come from the file's lookup image; otherwise why the
 * table was read instead. "" for NULL. */
ZORVANE_EXPORT const char *zorvane_notice(const zorvane_db *db);
/* "" when the area codes come from the file's own table; otherwise why they
 * were derived from the blocks. "" for NULL. */
ZORVANE_EXPORT const char *zorvane_area_codes_notice(const zorvane_db *db);
/* "ok", "not_found", "bad_length", "bad_prefix", "landline", "service",
 * "invalid_argument", "out_of_memory", "no_such_file", "cannot_read",
 * "not_a_database", "wrong_password"; "unknown" for any other value. */
ZORVANE_EXPORT const char *zorvane_status_name(zorvane_status status);
/* The library's own version, which may be newer than the one compiled
 * against (ZORVANE_VERSION, ZORVANE_VERSION_NUMBER). */
ZORVANE_EXPORT const char *zorvane_version(void); /* "MAJOR.MINOR.PATCH" */
ZORVANE_EXPORT int zorvane_version_number(void);  /* MAJOR * 1000000 + MINOR * 1000 + PATCH */

ZORVANE_EXPORT void zorvane_close(zorvane_db *db); /* NULL is allowed */
ZORVANE_EXPORT void zorvane_free(void *p);

#ifdef __cplusplus
}
#endif

#endif /* ZORVANE_H */
