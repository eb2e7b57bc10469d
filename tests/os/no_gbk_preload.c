/* Preloaded into a program, this makes iconv_open refuse GBK, as on a
 * minimal system without glibc's GBK module; every other conversion goes
 * to the C library's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <string.h>
#include <strings.h>

typedef iconv_t (*iconv_open_function)(const char *, const char *);

static int is_gbk(const char *name) { return strncasecmp(name, "GBK", 3) == 0; }

__attribute__((visibility("default"))) iconv_t iconv_open(const char *to, const char *from) {
  if (is_gbk(to) || is_gbk(from)) {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  /* The C library's own, found after this one. */
  void *symbol = dlsym(RTLD_NEXT, "iconv_open");
  iconv_open_function real;
  memcpy(&real, &symbol, sizeof real);
  return real(to, from);
}
