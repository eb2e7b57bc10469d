/*
 * Sets up UTF-8 arguments and console and removal of pending files on signals, then runs the
 * command without the program name.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "dbfile/atomic_file.h"
#include "os/os.h"
#include "tools/zorvane_db/commands.h"

int main(int argc, char** argv) {
  os::Utf8Arguments(&argc, &argv);
  os::Utf8Console();
  dbfile::RemovePendingFilesOnSignals();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return zorvane_db::RunZorvaneDb(args, std::cout, std::cerr);
}
