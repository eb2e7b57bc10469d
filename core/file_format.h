// The location database file (Mobile_DB.dat): everything its writer
// (zorvane-db, dbfile/) and its readers (the data-access layer, the library)
// must agree on, defined here and nowhere else. docs/database-format.md
// explains it for people; this header is the final word.
//
// The file is an SQLite 3 database. It is ours when its metadata table has
// the row kFormatKey = kFormat; anything else, however like it, is refused.
// The tables hold the data; the lookup image and the area-code table repeat
// it in other forms, and triggers drop both on any change to the tables so
// that a reader never answers from a stale copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace file_format {

// ---------------------------------------------------------------------------
// Limits of the data.

// A block is the first seven digits of a mobile number, and every mobile
// number starts with 1. Places are numbered with 16 bits (the image's ids).
inline constexpr std::uint32_t kLowestBlock = 1000000;
inline constexpr std::uint32_t kHighestBlock = 1999999;
inline constexpr std::size_t kBlockCount = kHighestBlock - kLowestBlock + 1;
inline constexpr std::size_t kMaxPlaces = 65535;

// A data version is 1 to kMaxDataVersion printable ASCII characters without
// blanks: the image keeps it in a field of this size.
inline constexpr std::size_t kMaxDataVersion = 16;

// ---------------------------------------------------------------------------
// The schema.

// Rows inserted in key order fill their pages completely, so the page size
// matters little for the blocks table (about eleven bytes a row); small pages
// waste less in the small tables. On the shipped data: 4 KiB 7.3 MB,
// 64 KiB 7.6 MB.
inline constexpr int kPageSize = 4096;

inline constexpr std::string_view kMetaTable = "zorvane_meta";
inline constexpr std::string_view kPlacesTable = "places";
inline constexpr std::string_view kBlocksTable = "blocks";
// The view the window queries, one row per block.
inline constexpr std::string_view kMobileView = "Mobile";
// The block number: the rowid of blocks, the first column of Mobile.
inline constexpr std::string_view kNumColumn = "num";

// The six texts of a place, in the order of the places table's columns, of
// the image's strings and of the place texts the builder takes.
enum class Field : std::uint8_t {
  kArea = 0,
  kT = 1,
  kProvince = 2,
  kCity = 3,
  kZip = 4,
  kCode = 5
};
inline constexpr std::size_t kFieldCount = 6;
// The column of each Field, in places and in Mobile alike.
inline constexpr std::array<std::string_view, kFieldCount> kFieldColumns = {
    "area", "t", "province", "city", "zip", "code"};

// The CREATE statements of the metadata table, places, blocks and the view
// Mobile, in the order the writer runs them:
//
//   CREATE TABLE zorvane_meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
//   CREATE TABLE places(id INTEGER PRIMARY KEY, area, t, province, city,
//                       zip, code: each TEXT NOT NULL);
//   CREATE TABLE blocks(num INTEGER PRIMARY KEY, place INTEGER NOT NULL);
//   CREATE VIEW Mobile AS SELECT num, area, t, zip, code, province, city
//     FROM blocks b JOIN places p ON p.id = b.place;
//
// blocks.num is the rowid, so it stores no key of its own: a text table keyed
// by num would be half as large again. The window's statement compares num
// with a quoted text; integer affinity turns the text into a number, and
// SQLite answers with a rowid search.
const std::string& SchemaSql();

// The window's statement without its quoted block ("select * from Mobile
// where num="), and with it (block '1380013').
const std::string& MobileQueryHead();
std::string MobileQuery(std::string_view block);
// Every row of Mobile.
const std::string& MobileScanQuery();
// Every block with its place's texts, by block: num, then the six texts in
// Field order (what the view joins, straight from the tables).
const std::string& BlocksWithPlacesQuery();

// ---------------------------------------------------------------------------
// The metadata table: one row per key, each value of one SQLite type, which a
// reader requires.

inline constexpr std::string_view kMetaValueColumn = "value";

inline constexpr std::string_view kFormatKey = "format";  // TEXT
inline constexpr std::string_view kFormat = "zorvane-location-db 1";
inline constexpr std::string_view kDataVersionKey = "data_version";  // TEXT
inline constexpr std::string_view kRowCountKey = "row_count";        // INTEGER, rows of blocks
inline constexpr std::string_view kSaltKey = "password_salt";        // BLOB
inline constexpr std::string_view kIterationsKey = "password_iterations";  // INTEGER
inline constexpr std::string_view kVerifierKey = "password_verifier";      // BLOB
inline constexpr std::string_view kImageKey = "lookup_image";              // BLOB, below
inline constexpr std::string_view kAreaCodesKey = "area_codes";            // TEXT, below

// The value of one key (a row, or none).
std::string MetaValueQuery(std::string_view key);
// Every row: key, value.
const std::string& MetaScanQuery();
// Every row: key, and the value only for the given keys (NULL for the
// others), so that a scan loads no large value it does not need.
std::string MetaScanQuery(std::initializer_list<std::string_view> keys);
// One row, bound as ?1 key and ?2 value.
const std::string& MetaInsertStatement();

// ---------------------------------------------------------------------------
// The triggers: one per guarded table and kind of change, named
// <table>_<change>_drops_image, each deleting the lookup image and the
// area-code table from the metadata. They are created last, so that the rows
// the writer inserts fire none.

inline constexpr std::array<std::string_view, 2> kGuardedTables = {kBlocksTable, kPlacesTable};
inline constexpr std::array<std::string_view, 3> kGuardedChanges = {"insert", "update", "delete"};
std::string ImageGuardName(std::string_view table, std::string_view change);
// The CREATE TRIGGER statements of all of them.
const std::string& ImageGuardsSql();

// ---------------------------------------------------------------------------
// The password verifier. The password is never stored: the file holds
// kVerifierKey = PBKDF2-HMAC-SHA256(password as UTF-8, kSaltKey,
// kIterationsKey). The password is a constant of the program, so this is
// access control, not secrecy.

// Chosen so that deriving the verifier, and so opening, stays short.
inline constexpr int kDefaultIterations = 3000;
// The most a file may ask for. The count is read from the file before the
// password is checked, so a damaged file could otherwise make an open derive
// for hours (2^31 - 1 iterations); this bound keeps it well under a second.
inline constexpr int kMaxIterations = 100 * kDefaultIterations;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kVerifierBytes = 32;

struct PasswordVerifier {
  std::vector<std::uint8_t> salt;
  int iterations = 0;
  std::vector<std::uint8_t> verifier;
};

// A new verifier with a fresh random salt. The password is UTF-8. Throws
// std::runtime_error when no random bytes can be had, and
// std::invalid_argument for fewer than one or more than kMaxIterations.
PasswordVerifier MakeVerifier(std::string_view password, int iterations = kDefaultIterations);

// True when the password derives the stored verifier (compared in constant
// time); false for a verifier out of the limits above.
bool CheckPassword(const PasswordVerifier& stored, std::string_view password);

// ---------------------------------------------------------------------------
// The lookup image, the value of kImageKey: every row of Mobile in one flat
// byte string, so that a lookup is an array index and two string views, with
// no parsing beyond one validation pass when the image is loaded. All
// integers are little-endian; offsets count from the first byte of the image.
//
//   offset  size  field
//   0       8     magic "ZVLOOKUP"
//   8       4     format version (kImageVersion)
//   12      4     first block F (seven-digit block number)
//   16      4     block count N: the image covers blocks F .. F+N-1
//   20      4     place count P: place ids are 1..P, 0 means "no row"
//   24      4     row count: how many of the N ids are not 0
//   28      4     ids offset (always 64)
//   32      4     string-index offset (a multiple of 4)
//   36      4     string-pool offset
//   40      4     string-pool size S
//   44      16    data version, ASCII, padded with zero bytes
//   60      4     image size, including the checksum
//   64      2N    place id of each block F+i, uint16
//   ...     0..2  zero padding to a multiple of 4
//   ...     4(6P+1) string index: string k is pool[idx[k], idx[k+1]);
//                   idx[0] = 0, idx[6P] = S, never decreasing
//   ...     S     string pool, UTF-8, no terminators
//   ...     32    SHA-256 of every byte before it
//
// Place p (1-based) owns strings 6(p-1)+f, with f its Field: area, t,
// province, city, zip, code, the same texts as the Mobile row of the block.
//
// Range: an image covers blocks kLowestBlock..kHighestBlock at most (2 MB of
// ids). A block outside [F, F+N) simply has no row.
namespace image {

inline constexpr std::string_view kMagic = "ZVLOOKUP";
inline constexpr std::uint32_t kImageVersion = 1;
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kChecksumSize = 32;

// The header's field offsets, as in the table above.
inline constexpr std::size_t kVersionAt = 8;
inline constexpr std::size_t kFirstBlockAt = 12;
inline constexpr std::size_t kBlockCountAt = 16;
inline constexpr std::size_t kPlaceCountAt = 20;
inline constexpr std::size_t kRowCountAt = 24;
inline constexpr std::size_t kIdsAt = 28;
inline constexpr std::size_t kIndexAt = 32;
inline constexpr std::size_t kPoolAt = 36;
inline constexpr std::size_t kPoolSizeAt = 40;
inline constexpr std::size_t kDataVersionAt = 44;
inline constexpr std::size_t kImageSizeAt = 60;

static_assert(kDataVersionAt + kMaxDataVersion == kImageSizeAt);
static_assert(kImageSizeAt + 4 == kHeaderSize);

}  // namespace image

// ---------------------------------------------------------------------------
// The area-code table, the value of kAreaCodesKey: each city that some block
// names, with its area code, province and postal code, one city a line:
//
//   CODE <TAB> PROVINCE <TAB> CITY <TAB> ZIP <LF>
//
// CODE is 0 and then 10, 2x, or three digits 3xx..9xx; the other fields are
// non-empty place texts without kCityJoiner, which joins the cities of a
// shared code in a landline's fields. Lines are sorted by code, then by
// postal code as a number, then by city (bytes), and no line repeats: the
// order in which a landline of a shared code names its cities.
namespace area_codes {

inline constexpr std::size_t kFields = 4;  // CODE, PROVINCE, CITY, ZIP
inline constexpr char kFieldSeparator = '\t';
inline constexpr char kLineEnd = '\n';
inline constexpr char kCityJoiner = '/';

}  // namespace area_codes

}  // namespace file_format
