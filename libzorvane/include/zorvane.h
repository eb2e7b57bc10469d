/* libzorvane's C API: which carrier issued an eleven-digit Chinese mobile
 * number and where it belongs, judged exactly as Zorvane's window judges it.
 * For any language with a foreign-function interface.
 *
 *   char *error = NULL;
 *   zorvane_db *db = zorvane_open(NULL, &error);      (NULL: the default database)
 *   if (db == NULL) { fprintf(stderr, "%s\n", error); zorvane_free(error); }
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
 * arguments. */
#ifndef ZORVANE_H
#define ZORVANE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZORVANE_C_API __attribute__((visibility("default")))

typedef struct zorvane_db zorvane_db;

typedef enum {
  ZORVANE_OK = 0,          /* found */
  ZORVANE_NOT_FOUND = 1,   /* a mobile number, but its block is not in the database */
  ZORVANE_BAD_LENGTH = 2,  /* rejected: not eleven digits (the window's digit-count message) */
  ZORVANE_BAD_PREFIX = 3,  /* rejected: does not begin with 1 (its first-digit message) */
  ZORVANE_LANDLINE = 4,    /* ZORVANE_ALL_NUMBERS only: a landline of a known area code */
  ZORVANE_SERVICE = 5,     /* ZORVANE_ALL_NUMBERS only: a service number (see
                              zorvane_service_class) */
  ZORVANE_INVALID_ARGUMENT = -1 /* a NULL handle or record, or an unknown flag */
} zorvane_status;

typedef struct {
  zorvane_status status;
  char block[32]; /* what the window asks the database for: seven digits for an
                     eleven-digit number, up to 28 characters for odd input; a landline's
                     or service number's digits; NUL-terminated */
  unsigned char service; /* which service number, for ZORVANE_SERVICE (read it with
                            zorvane_service_class and zorvane_service_name); else 0 */
  const char *carrier, *area, *province, *city, *zip, *area_code; /* "" when absent; valid
                                                                      until zorvane_close; for
                                                                      a landline the code's
                                                                      cities joined by "/" */
} zorvane_record;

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
 * program installs). On failure returns NULL and, when error is not NULL,
 * sets *error to a message to free with zorvane_free. */
ZORVANE_C_API zorvane_db *zorvane_open(const char *path, char **error);

/* Judges text[0..length) and fills *record; returns record->status. */
ZORVANE_C_API zorvane_status zorvane_lookup(const zorvane_db *db, const char *text, size_t length,
                                            unsigned flags, zorvane_record *record);

/* Looks up count texts into records[0..count). lengths may be NULL when
 * every text is NUL-terminated. Returns 0, or -1 (nothing looked up) for a
 * NULL handle, array or text, or an unknown flag. */
ZORVANE_C_API int zorvane_lookup_many(const zorvane_db *db, const char *const *texts,
                                      const size_t *lengths, size_t count, unsigned flags,
                                      zorvane_record *records);

/* A service number's class ("emergency", "public_service", "carrier_service",
 * "national_service", "toll_free") and its well-known name (110: "报警");
 * "" when the record is not ZORVANE_SERVICE or has no such name. */
ZORVANE_C_API const char *zorvane_service_class(const zorvane_record *record);
ZORVANE_C_API const char *zorvane_service_name(const zorvane_record *record);

/* The cities of an area code ("0755" or "755"), of a city or province name
 * (with or without 市, 省 ...), or of a postal code: writes up to capacity
 * of them to cities (which may be NULL when capacity is 0) and returns how
 * many there are; 0 for a NULL handle or text. */
ZORVANE_C_API size_t zorvane_cities_of_area_code(const zorvane_db *db, const char *code,
                                                 zorvane_city *cities, size_t capacity);
ZORVANE_C_API size_t zorvane_cities_named(const zorvane_db *db, const char *name,
                                          zorvane_city *cities, size_t capacity);
ZORVANE_C_API size_t zorvane_cities_of_zip(const zorvane_db *db, const char *zip,
                                           zorvane_city *cities, size_t capacity);

ZORVANE_C_API const char *zorvane_data_version(const zorvane_db *db); /* "" for NULL */
ZORVANE_C_API size_t zorvane_row_count(const zorvane_db *db);        /* 0 for NULL */
/* "ok", "not_found", "bad_length", "bad_prefix", "landline", "service";
 * "invalid_argument" for -1. */
ZORVANE_C_API const char *zorvane_status_name(zorvane_status status);
ZORVANE_C_API const char *zorvane_version(void); /* "MAJOR.MINOR.PATCH" */

ZORVANE_C_API void zorvane_close(zorvane_db *db); /* NULL is allowed */
ZORVANE_C_API void zorvane_free(void *p);

#ifdef __cplusplus
}
#endif

#endif /* ZORVANE_H */
