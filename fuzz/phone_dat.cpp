// Any bytes as a phone.dat file. The importer either refuses them with a
// message, leaving its output alone, or gives a table that passes every
// check a table must pass; that table is then built into a lookup image,
// which must open and give every block its place's texts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/lookup_image.h"
#include "dbfile/block_table.h"
#include "dbfile/phone_dat.h"

namespace {

// Aborts with the broken rule's text, so any failed check ends the run as a crash that the fuzzer
// records with its input.
void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "phone_dat: %s\n", what);
  std::abort();
}

// Re-checks an accepted table on its own terms: it has rows, at most kMaxPlaces places, each place
// passes CheckPlace, blocks are in range and strictly ascending, and each place id is in range.
void CheckTable(const dbfile::BlockTable& table) {
  Expect(!table.blocks.empty(), "an accepted table has rows");
  Expect(table.places.size() <= zorvane::kMaxPlaces, "place ids fit 16 bits");
  for (const dbfile::Place& p : table.places) {
    Expect(dbfile::CheckPlace(p).empty(), "every place passes CheckPlace");
  }
  // Starting at 0 lets any first block pass the ascent check; each later block must exceed the one
  // before, so a duplicate fails.
  std::uint32_t previous = 0;
  // Indexed by place id minus one, since ids start at 1; it catches places that no block names.
  std::vector<bool> used(table.places.size(), false);
  for (const dbfile::Block& b : table.blocks) {
    Expect(b.num >= zorvane::kLowestBlock && b.num <= zorvane::kHighestBlock, "block in range");
    Expect(b.num > previous, "blocks ascend without duplicates");
    Expect(b.place >= 1 && b.place <= table.places.size(), "place id in range");
    // Reached only after the range check above, so the index lies in 0..places.size()-1.
    used[b.place - 1u] = true;
    previous = b.num;
  }
  // With three places and blocks naming only 1 and 3, slot 1 stays false and this aborts.
  for (bool u : used) Expect(u, "every place is used by a block");
}

void CheckImage(const dbfile::BlockTable& table, std::string_view data_version) {
  std::vector<std::string> areas;
  // The reserve keeps push_back from reallocating, so areas.back() stays where it was placed for
  // the whole loop.
  areas.reserve(table.places.size());
  std::vector<zorvane::PlaceTexts> places;
  for (const dbfile::Place& p : table.places) {
    areas.push_back(p.Area());
    places.push_back({areas.back(), p.T(), p.province, p.city, p.zip, p.code});
  }
  std::vector<zorvane::BlockPlace> blocks;
  for (const dbfile::Block& b : table.blocks) blocks.push_back({b.num, b.place});
  std::vector<std::uint8_t> bytes;
  std::string error;
  zorvane::LookupImage image;
  Expect(zorvane::BuildImage(places, blocks, data_version, &bytes, &error),
         "an accepted table builds an image");
  Expect(zorvane::LookupImage::Open(bytes, &image, &error), "the image opens");
  Expect(image.row_count() == table.blocks.size(), "the image has every row");
  for (const dbfile::Block& b : table.blocks) {
    Expect(image.PlaceId(b.num) == b.place, "the image gives each block its place");
    const dbfile::Place& p = table.PlaceOf(b);
    Expect(image.Text(b.place, zorvane::Field::kProvince) == p.province &&
               image.Text(b.place, zorvane::Field::kCity) == p.city &&
               image.Text(b.place, zorvane::Field::kZip) == p.zip &&
               image.Text(b.place, zorvane::Field::kCode) == p.code &&
               image.Text(b.place, zorvane::Field::kT) == p.T(),
           "the image gives the place's texts");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbfile::PhoneDat dat;
  // A marker value: a refusal that wrote the version would change it.
  dat.version = "untouched";
  std::string error;
  if (!dbfile::ParsePhoneDat(std::span(data, size), &dat, &error)) {
    Expect(!error.empty(), "a refusal says why");
    // A refusal must leave the version marker and the block list as they were before the call.
    Expect(dat.version == "untouched" && dat.table.blocks.empty(), "a refusal leaves the output");
    return 0;
  }
  Expect(dat.version.size() == 4, "the version is four digits");
  Expect(zorvane::IsValidDataVersion(dat.data_version), "the data version is one the tool accepts");
  CheckTable(dat.table);
  CheckImage(dat.table, dat.data_version);
  return 0;
}
