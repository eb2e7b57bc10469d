/* Looks up each argument with libzorvane's C API and prints one line each:
 *   cc lookup.c $(pkg-config --cflags --libs zorvane) -o lookup
 *   ./lookup 13800138000 23800138000 */
#include <stdio.h>
#include <string.h>

#include <zorvane.h>

int main(int argc, char **argv) {
  char *error = NULL;
  zorvane_db *db = zorvane_open(NULL, &error);
  if (db == NULL) {
    fprintf(stderr, "lookup: %s\n", error);
    zorvane_free(error);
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
