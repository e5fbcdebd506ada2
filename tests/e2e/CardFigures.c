// Folder cards of a fixed size for the end-to-end roads. Preloaded into a program started with
// OSTREL_CARD_FIGURES="<folder>:<total bytes>", it answers statvfs(2) for every path in or below
// the folder as a volume of that total, whose free bytes are the real ones, at most the total.
// Other paths get the file system's own answer. Only the roads preload it.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>

static int coveredTotal(const char* path, unsigned long long* total) {
  const char* setting = getenv("OSTREL_CARD_FIGURES");
  if (!setting || !path) return 0;
  const char* colon = strrchr(setting, ':');
  if (!colon || colon == setting) return 0;
  const size_t length = (size_t)(colon - setting);
  if (strncmp(path, setting, length) != 0 || (path[length] != '\0' && path[length] != '/')) return 0;
  char* end = NULL;
  *total = strtoull(colon + 1, &end, 10);
  return end && *end == '\0' && *total > 0;
}

#define SHRINK(figures, total)                                                     \
  do {                                                                             \
    const unsigned long long unit = (figures)->f_frsize ? (figures)->f_frsize : 1; \
    const unsigned long long blocks = (total) / unit;                              \
    (figures)->f_blocks = blocks;                                                  \
    if ((figures)->f_bfree > blocks) (figures)->f_bfree = blocks;                  \
    if ((figures)->f_bavail > blocks) (figures)->f_bavail = blocks;                \
  } while (0)

// The call of the C library, then the card's figures where the path is in a card folder.
#define FIGURES_CALL(name, type)                                                   \
  int name(const char* path, struct type* figures) {                               \
    static int (*real)(const char*, struct type*) = NULL;                          \
    if (!real) real = (int (*)(const char*, struct type*))dlsym(RTLD_NEXT, #name); \
    if (!real) return -1;                                                          \
    const int result = real(path, figures);                                        \
    unsigned long long total = 0;                                                  \
    if (result == 0 && coveredTotal(path, &total)) SHRINK(figures, total);         \
    return result;                                                                 \
  }

FIGURES_CALL(statvfs, statvfs)
FIGURES_CALL(statvfs64, statvfs64)
