// zorvane-lookup beyond the window: numbers of every kind (--all-numbers)
// and the reverse lookups of the area-code table (--area-code, --city,
// --zip), answered by the library.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class ReverseKind { kAreaCode, kCity, kZip };

// Prints the cities that answer `text` as a table with a header line (for
// --city also the blocks of each carrier). Exit status: 0 found, 1 none
// found or the database unreadable.
int RunReverseLookup(const std::string& database, ReverseKind kind, const std::string& text);

// Looks each number up with all numbers: a landline or a service number is
// printed in the result box's manner; any other number goes to
// `window_lookup`, the window's own lookup (with normalize, as the eleven
// digits of a pasted mobile number), so that mobile answers stay exactly the
// window's. Exit status as the window's lookups: 0 every number
// answered, 1 any rejected or the database unreadable.
int RunAllNumbers(const std::string& database, const std::vector<std::string>& numbers,
                  bool normalize,
                  const std::function<int(const std::vector<std::string>&)>& window_lookup);
