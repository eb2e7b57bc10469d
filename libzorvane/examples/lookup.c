/* Looks up each argument with libzorvane's C API and prints one line each:
 *   cc lookup.c $(pkg-config --cflags --libs zorvane) -o lookup
 *   ./lookup 13800138000 23800138000 */
#include <stdio.h>
#include <string.h>

#include <zorvane/zorvane.h>

int main(int argc, char **argv) {
  zorvane_db *db;
  char *error = NULL;
  zorvane_status opened = zorvane_open(NULL, &db, &error);
  if (opened != ZORVANE_OK) {
    fprintf(stderr, "lookup: %s (%s)\n", error ? error : "out of memory",
            zorvane_status_name(opened));
    zorvane_free(error);
    return opened == ZORVANE_NO_SUCH_FILE ? 2 : 1;
  }
  if (zorvane_version_number() < ZORVANE_VERSION_NUMBER) {
    fprintf(stderr, "lookup: built for libzorvane %s, but it is %s\n", ZORVANE_VERSION,
            zorvane_version());
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    zorvane_record r;
    zorvane_lookup(db, argv[i], strlen(argv[i]), ZORVANE_NORMALIZE, &r);
    printf("%s\t%s\t%s\t%s\t%s\n", argv[i], zorvane_status_name(r.status), r.block, r.carrier,
           r.area);
  }
  printf("data version %s, %zu rows\n", zorvane_data_version(db), zorvane_row_count(db));
  zorvane_close(db);
  return 0;
}
