// SPDX-License-Identifier: MIT
/* liboffercache: reads the service cache that offerscan installs, for the
 * programs that build a Services menu from it. C interface; see offercache(3).
 *
 * A handle is read-only once opened: every function below may be called on
 * the same handle from several threads at once. Strings returned as const
 * char * point into the mapped file and stay valid until offercache_close.
 * Entries are numbered from 0 in the order of the cache.
 */
#ifndef OFFERCACHE_H
#define OFFERCACHE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define OFFERCACHE_API __attribute__((visibility("default")))
#else
#define OFFERCACHE_API
#endif

/* The cache file format this library reads. */
#define OFFERCACHE_FORMAT_VERSION 3

typedef struct offercache offercache;

typedef enum offercache_kind {
  OFFERCACHE_MESSAGE = 0,
  OFFERCACHE_FILTER = 1,
  OFFERCACHE_PRINT_FILTER = 2,
  OFFERCACHE_SPELL_CHECKER = 3
} offercache_kind;

/* Bits of offercache_entry.flags, as the file stores them. */
enum {
  OFFERCACHE_NO_ACTIVATE = 0x02,      /* a message: do not activate the provider */
  OFFERCACHE_DEVICE_DEPENDENT = 0x02, /* a print filter: device dependent */
  OFFERCACHE_NO_DEACTIVATE = 0x04,
  OFFERCACHE_IS_FILTER = 0x08,
  OFFERCACHE_IS_SPELL_CHECKER = 0x10,
  OFFERCACHE_IS_PRINT_FILTER = 0x20,
  OFFERCACHE_FROM_PROPERTY_LIST = 0x40
};

/* One entry. Strings are the bytes the cache holds ("" when the entry has
 * none); a spell checker's send types are its languages. */
typedef struct offercache_entry {
  offercache_kind kind;
  const char *message;
  const char *port;
  const char *path;
  const char *user_data;
  const char *host;
  const char *provider;
  int32_t timeout;
  uint16_t flags;
  size_t send_type_count;
  size_t return_type_count;
} offercache_entry;

/* Opens the cache at path, or the user's installed cache when path is NULL
 * ($HOME, else the password database's home directory, then
 * .plinth/services/.cache_4_0.<processor>). The file is mapped read-only
 * and checked against every structural rule of the format. An empty file is
 * a valid cache without entries. On failure returns NULL and, when message
 * is not NULL, writes a line (at most message_size bytes with its NUL)
 * naming the path and the reason: for an invalid file the rule it breaks
 * and the byte offset. */
OFFERCACHE_API offercache *offercache_open(const char *path, char *message, size_t message_size);

/* Unmaps the file and frees the handle; NULL is allowed. */
OFFERCACHE_API void offercache_close(offercache *cache);

/* The path the handle was opened from. */
OFFERCACHE_API const char *offercache_path(const offercache *cache);

/* 1 when the file at the handle's path is no longer the one it opened (a
 * run of offerscan installed a new cache, or the file went away): reopen
 * to see the new services. 0 while it is the same file. */
OFFERCACHE_API int offercache_is_stale(const offercache *cache);

OFFERCACHE_API size_t offercache_entry_count(const offercache *cache);

/* Fills *entry for entry index; returns 0, or -1 when there is no such entry. */
OFFERCACHE_API int offercache_get_entry(const offercache *cache, size_t index, offercache_entry *entry);

/* The n-th send or return type of an entry (from 0); NULL past the last one. */
OFFERCACHE_API const char *offercache_send_type(const offercache *cache, size_t index, size_t n);
OFFERCACHE_API const char *offercache_return_type(const offercache *cache, size_t index, size_t n);

/* The queries below write the numbers of the entries they find, in cache
 * order, into found (at most capacity of them: the first ones) and return
 * how many there are in all, so a caller whose array was too small can call
 * again with a larger one. They walk the type groups of the cache, judging
 * each group once, and allocate nothing. */

/* Message services for a selection: those whose send types are empty or
 * share a type with send_types, and whose return types are empty or share
 * a type with return_types. Either list may be empty (count 0). */
OFFERCACHE_API size_t offercache_services(const offercache *cache, const char *const *send_types, size_t send_count,
                                          const char *const *return_types, size_t return_count, size_t *found,
                                          size_t capacity);

/* Filters that take type from; with to not NULL, only those that give it. */
OFFERCACHE_API size_t offercache_filters(const offercache *cache, const char *from, const char *to, size_t *found,
                                         size_t capacity);

/* Spell checkers for a language. */
OFFERCACHE_API size_t offercache_spell_checkers(const offercache *cache, const char *language, size_t *found,
                                                size_t capacity);

/* All print filters. */
OFFERCACHE_API size_t offercache_print_filters(const offercache *cache, size_t *found, size_t capacity);

/* The menu title of an entry as UTF-8: for the first of the preferred
 * languages that has one, else for "default", else the message name
 * (languages compare without regard to ASCII case). Written into buffer
 * like snprintf (cut at a character boundary when it does not fit); returns
 * the title's full length in bytes without its NUL. */
OFFERCACHE_API size_t offercache_title(const offercache *cache, size_t index, const char *const *languages,
                                       size_t language_count, char *buffer, size_t buffer_size);

/* The key equivalent of an entry, chosen by language as the title is (but
 * without the message fallback): its Unicode code point, 0 when it has none.
 * When utf8 is not NULL it receives the character as UTF-8 with a NUL
 * ("" for none). */
OFFERCACHE_API uint32_t offercache_key(const offercache *cache, size_t index, const char *const *languages,
                                       size_t language_count, char utf8[5]);

#ifdef __cplusplus
}
#endif

#endif /* OFFERCACHE_H */
