/* SPDX-License-Identifier: MIT */
/* Lists the Services menu for a plain-text selection, titled in the user's
 * languages: cc services_menu.c $(pkg-config --cflags --libs offercache) */
#include <offercache.h>
#include <stdio.h>

int main(int argc, char **argv) {
  char message[512], title[256], key[5], names[256];
  offercache *cache;
  offercache_status status = offercache_open_status(argc > 1 ? argv[1] : NULL, &cache, message, sizeof message);
  if (status == OFFERCACHE_NO_CACHE) return 0; /* no services yet: an empty menu, and no warning */
  if (status != OFFERCACHE_OK) {
    fprintf(stderr, "services_menu: %s\n", message);
    return 1;
  }
  const char *languages[16], *send[] = {"TPStringPboardType"};
  size_t language_count = offercache_user_languages(languages, 16, names, sizeof names);
  size_t found[64], count = offercache_services(cache, send, 1, NULL, 0, found, 64);
  for (size_t i = 0; i < count && i < 64; ++i) {
    offercache_title(cache, found[i], languages, language_count, title, sizeof title);
    offercache_key(cache, found[i], languages, language_count, key);
    printf("%s%s%s\n", title, key[0] ? "\tCtrl-" : "", key);
  }
  offercache_close(cache);
  return 0;
}
