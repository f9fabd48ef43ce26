/* SPDX-License-Identifier: MIT */
/* Lists the Services menu for a plain-text selection: cc services_menu.c $(pkg-config --cflags --libs offercache) */
#include <offercache.h>
#include <stdio.h>

int main(int argc, char **argv) {
  char message[512], title[256], key[5];
  offercache *cache = offercache_open(argc > 1 ? argv[1] : NULL, message, sizeof message);
  if (cache == NULL) {
    fprintf(stderr, "services_menu: %s\n", message);
    return 1;
  }
  const char *send[] = {"TPStringPboardType"}, *languages[] = {"French"};
  size_t found[64], count = offercache_services(cache, send, 1, NULL, 0, found, 64);
  for (size_t i = 0; i < count && i < 64; ++i) {
    offercache_title(cache, found[i], languages, 1, title, sizeof title);
    offercache_key(cache, found[i], languages, 1, key);
    printf("%s%s%s\n", title, key[0] ? "\tCtrl-" : "", key);
  }
  offercache_close(cache);
  return 0;
}
