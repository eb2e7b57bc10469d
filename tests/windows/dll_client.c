/* A C program that uses zorvane.dll as a Windows user's program would: the
 * database path in UTF-8, its own folder's, which may hold any character.
 *   dll_client NUMBER      the database in Source\ beside this program
 *   dll_client -d NUMBER   the library's default database
 * Prints the record's fields and the path the library opened. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <zorvane/zorvane.h>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  const int default_db = argc > 2 && strcmp(argv[1], "-d") == 0;
  const char *number = argv[argc - 1];
  wchar_t wide[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(NULL, wide, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return 3;
  wchar_t *slash = wcsrchr(wide, L'\\');
  if (slash == NULL) return 3;
  wcscpy(slash + 1, L"Source\\Mobile_DB.dat");
  char path[MAX_PATH * 16];
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, sizeof path, NULL, NULL) == 0) return 3;

  zorvane_db *db;
  char *error = NULL;
  zorvane_status opened = zorvane_open(default_db ? NULL : path, &db, &error);
  if (opened != ZORVANE_OK) {
    fprintf(stderr, "dll_client: %s (%s)\n", error ? error : "out of memory",
            zorvane_status_name(opened));
    zorvane_free(error);
    return 1;
  }
  zorvane_record r;
  zorvane_lookup(db, number, strlen(number), 0, &r);
  printf("%s\t%s\t%s\t%s\n", zorvane_status_name(r.status), r.block, r.carrier, r.area);
  printf("%s\n", zorvane_path(db));
  zorvane_close(db);
  return 0;
}
