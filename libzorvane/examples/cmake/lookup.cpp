// Looks up each argument with libzorvane's C++ API.
#include <zorvane/database.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  zorvane::OpenError error;
  // "" opens DefaultDatabasePath(), so ZORVANE_DB picks the file when set.
  const auto db = zorvane::Database::Open("", &error);
  if (!db) {
    std::cerr << "lookup: " << error.message << '\n';
    // Exit 2 marks a missing file, and every other open failure exits 1.
    return error.code == zorvane::OpenErrorCode::kNoSuchFile ? 2 : 1;
  }
  for (int i = 1; i < argc; ++i) {
    // Default LookupOptions: no normalizing of pasted forms and no landline or service reading.
    const zorvane::Record r = db->Lookup(argv[i]);
    std::cout << argv[i] << '\t' << zorvane::StatusName(r.status) << '\t' << r.block() << '\t'
              << r.carrier << '\t' << r.area << '\n';
  }
  std::cout << "library " << zorvane::Version() << ", data version " << db->data_version() << '\n';
  return 0;
}
