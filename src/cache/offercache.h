// SPDX-License-Identifier: MIT
/* liboffercache: reads the service cache that offerscan installs, for the
 * programs that build a Services menu from it. C interface; see offercache(3).
 *
 * A handle is read-only once opened: every function below that takes a
 * const offercache * may be called on the same handle from several threads
 * at once. Strings returned as const char * point into the library's copy
 * of the file and stay valid until offercache_close. Entries are numbered
 * from 0 in the order of the cache. Every query answers a NULL handle as it
 * answers an empty cache.
 *
 * Each function says the library version that added it; those without a
 * note are of 1.0. The soname stays liboffercache.so.1 while calls are
 * only added.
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

/* The version of this header (1.1); offercache_version() gives the
 * library's own. */
#define OFFERCACHE_VERSION "1.1"
#define OFFERCACHE_VERSION_MAJOR 1
#define OFFERCACHE_VERSION_MINOR 1

/* The largest cache file the library reads: larger ones are refused with
 * OFFERCACHE_TOO_LARGE (1.1). */
#define OFFERCACHE_MAX_FILE_SIZE 67108864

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

/* Why opening failed (1.1). */
typedef enum offercache_status {
  OFFERCACHE_OK = 0,
  /* No cache: nothing at the path or a directory on the way is missing
   * (ENOENT, ENOTDIR), or, for the installed cache, no home directory. The
   * normal state of an account that has never run offerscan: show no
   * services, quietly. */
  OFFERCACHE_NO_CACHE = 1,
  /* The system refused access (EACCES, EPERM). */
  OFFERCACHE_NOT_PERMITTED = 2,
  /* Not a cache: no regular file, or a file that breaks a rule of the
   * format (the message names the rule and the byte). */
  OFFERCACHE_INVALID = 3,
  /* Larger than OFFERCACHE_MAX_FILE_SIZE. */
  OFFERCACHE_TOO_LARGE = 4,
  /* Opening or reading failed otherwise (EIO, ELOOP, EMFILE, ...; errno
   * holds the error). */
  OFFERCACHE_IO_ERROR = 5,
  /* Out of memory. */
  OFFERCACHE_NO_MEMORY = 6
} offercache_status;

/* Opens the cache at path, or the user's installed cache when path is NULL
 * ($HOME, else the password database's home directory, then
 * .plinth/services/.cache_4_0.<processor>). The library reads the file into
 * memory of its own (at most OFFERCACHE_MAX_FILE_SIZE bytes) and checks that
 * copy against every rule of the format, so nothing another process does to
 * the file later can change what the handle reads. An empty file is a valid
 * cache without entries. On failure returns NULL and, when message is not
 * NULL, writes a line (at most message_size bytes with its NUL) naming the
 * path and the reason: for an invalid file the rule it breaks and the byte
 * offset. */
OFFERCACHE_API offercache *offercache_open(const char *path, char *message, size_t message_size);

/* As offercache_open, and says why it failed (1.1): returns OFFERCACHE_OK and
 * stores the handle in *cache, or another status, stores NULL and writes the
 * message as offercache_open does. cache must not be NULL. */
OFFERCACHE_API offercache_status offercache_open_status(const char *path, offercache **cache, char *message,
                                                        size_t message_size);

/* Frees the handle; NULL is allowed. */
OFFERCACHE_API void offercache_close(offercache *cache);

/* The path the handle was opened from ("" for NULL). */
OFFERCACHE_API const char *offercache_path(const offercache *cache);

/* 1 when the file at the handle's path is no longer the one it opened (a
 * run of offerscan installed a new cache, or the file went away): reopen
 * to see the new services. 0 while it is the same file; 1 for NULL. */
OFFERCACHE_API int offercache_is_stale(const offercache *cache);

/* The library's version, as "1.1" (1.1). */
OFFERCACHE_API const char *offercache_version(void);

/* The cache format version the library reads: 3 (1.1). */
OFFERCACHE_API int offercache_format_version(void);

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

/* The user's languages, from the POSIX locale variables, as names to pass
 * to offercache_title and offercache_key, most preferred first (1.1).
 * The locale is the first of LC_ALL, LC_MESSAGES and LANG that is set and
 * not empty; unless it is C or POSIX, the colon list LANGUAGE comes first,
 * else the locale alone. Each entry such as "fr_FR.UTF-8@euro" gives
 * "fr_FR", "fr" and the English name of the language ("French") when it is
 * one of ISO 639-1; each name is given once. "default" is not in the list:
 * the title and key calls fall back to it anyway.
 * Stores the names while both languages (capacity pointers) and buffer
 * (buffer_size bytes, for the names that are not English names) have room,
 * and returns how many it stored: 16 pointers and 256 bytes hold more than
 * any usual environment asks for. English names point into the library.
 * Reads the environment: not safe while another thread changes it. */
OFFERCACHE_API size_t offercache_user_languages(const char **languages, size_t capacity, char *buffer,
                                                size_t buffer_size);

/* Change notification (1.1). A watch on the cache at path (NULL: the
 * user's installed cache) gives a descriptor that becomes readable when the
 * cache may have changed: add it to an event loop (poll, GLib, Qt) for
 * reading, and when it is readable call offercache_watch_drain, which reads
 * what is pending and tells whether the cache file changed. The watch holds
 * while the cache's directory does not exist yet: it waits in the nearest
 * directory that exists and follows the path down as it is created. Create
 * the watch before opening the cache, so that no change falls between.
 * A watch is used by one thread at a time. Returns NULL with a message, as
 * offercache_open does, when the system gives no watch. */
typedef struct offercache_watch offercache_watch;

OFFERCACHE_API offercache_watch *offercache_watch_open(const char *path, char *message, size_t message_size);

/* The descriptor to wait on for reading; it is the watch's own (non-blocking,
 * close-on-exec): do not read or close it. -1 for NULL. */
OFFERCACHE_API int offercache_watch_fd(const offercache_watch *watch);

/* Reads every pending notification without waiting; returns 1 when the
 * file at the path is another file, or another size or time, than at the
 * last drain (or at offercache_watch_open) -- a run installed a new cache,
 * or it appeared or went away: reopen it --; 0 when it is the same (the
 * descriptor also wakes for other files of the directory); -1 with errno
 * on an error of the system, or for NULL. Allocates nothing. */
OFFERCACHE_API int offercache_watch_drain(offercache_watch *watch);

/* Closes the descriptor and frees the watch; NULL is allowed. */
OFFERCACHE_API void offercache_watch_close(offercache_watch *watch);

#ifdef __cplusplus
}
#endif

#endif /* OFFERCACHE_H */
