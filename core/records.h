// The records of the batch lookup in its three output formats.
//
// A record is assembled from five pieces:
//
//   head | input | mid(status) | block | tail(place)
//
// Only the input and the block vary from line to line; the head, the four
// mids and the tail of every place (the carrier, location and codes, escaped
// for the format, up to the record's end) are built once when the data is
// loaded. Every piece is followed in memory by at least kSlack readable
// bytes, so the hot loop copies short pieces with one fixed-size copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/judge.h"
#include "core/lookup_image.h"
#include "core/place_table.h"
#include "zorvane/database.h"

namespace zorvane {

class LocationData;

enum class Format : std::uint8_t { kTsv, kCsv, kJsonl };

// Fields of a record, in order; the header line of tsv and csv names them so.
inline constexpr std::string_view kFieldNames[] = {
    "input", "status", "block", "carrier", "area", "province", "city", "zip", "area_code"};
// The fields that a record of all numbers adds at its end: a service
// number's class and well-known name (empty for every other answer).
inline constexpr std::string_view kAllNumbersFieldNames[] = {"service_class", "service_name"};

struct Piece {
  const char* data;
  std::size_t size;
};

inline constexpr std::size_t kSlack = 64;

// Copies a piece to out (which has room for kSlack bytes more than the
// piece) and returns the end of the copy. A piece of up to kCopy bytes is
// copied as kCopy bytes, in a few fixed moves.
template <std::size_t kCopy = kSlack>
inline char* PutPiece(char* out, Piece piece) noexcept {
  static_assert(kCopy <= kSlack);
  if (piece.size <= kCopy) {
    std::memcpy(out, piece.data, kCopy);
  } else {
    std::memcpy(out, piece.data, piece.size);
  }
  return out + piece.size;
}

class RecordFormat {
 public:
  // The pieces of every answer of the data (see LocationData). With
  // all_numbers the records have the fields kAllNumbersFieldNames too.
  RecordFormat(Format format, const LocationData& data, bool all_numbers = false);
  // The pieces of an image's places alone (for tests of the batch loop).
  RecordFormat(Format format, const LookupImage& image);
  RecordFormat(const RecordFormat&) = delete;
  RecordFormat& operator=(const RecordFormat&) = delete;

  Format format() const { return format_; }
  // The header line (empty for jsonl).
  std::string_view header() const { return header_; }

  Piece head() const { return head_; }
  Piece mid(Status status) const { return mids_[static_cast<std::size_t>(status)]; }
  // Answer 0, and every rejected line, has empty fields (null in jsonl).
  const Piece& tail(std::uint32_t place) const { return tails_[place]; }

  // Writes an input text (valid UTF-8) between the head and the mid, escaped
  // as the format wants it (tsv: backslash, tab, CR and LF as \\ \t \r \n;
  // csv: quoted when it holds a comma, quote, CR or LF; jsonl: a JSON string's
  // contents), and returns the end. The other characters a terminal acts on
  // (C0 and C1 controls, DEL, bidirectional controls) show as U+FFFD in tsv
  // and csv and as \u escapes in jsonl, in every field. Needs room for
  // MaxInputSize bytes.
  char* PutInput(char* out, std::string_view utf8) const;
  static std::size_t MaxInputSize(std::size_t bytes) { return 6 * bytes + 2; }

  // The most that a record needs besides its input field and the block.
  std::size_t max_pieces_size() const { return max_pieces_size_; }

  // What follows a common text's eleven digits in its record, by place of
  // the lookup image (0: not_found): the mid of its status, the block's seven
  // digits (zeros here, the text's own in the record, from block_at) and the
  // tail. One copy instead of three, of up to kRestSlack bytes in a fixed
  // size: every rest is followed by kRestSlack readable bytes.
  struct Rest {
    const char* data;
    std::uint32_t size;
    std::uint32_t block_at;
  };
  static constexpr std::size_t kRestSlack = 128;
  const Rest* rests() const { return rests_.data(); }

 private:
  // Answers from first_service on are services 1, 2, ...; answers 1 to
  // image_places are the lookup image's places.
  RecordFormat(Format format, const PlaceTable& places, std::uint32_t image_places,
               std::uint32_t first_service, bool all_numbers);
  void BuildRests(std::uint32_t image_places);

  Format format_;
  std::string header_;
  std::string arena_;  // every piece, then kSlack zero bytes
  Piece head_{};
  Piece mids_[kAllStatusCount]{};
  std::vector<Piece> tails_;
  std::size_t max_pieces_size_ = 0;
  std::string rest_arena_;  // every rest, then kRestSlack bytes
  std::vector<Rest> rests_;
};

}  // namespace zorvane
