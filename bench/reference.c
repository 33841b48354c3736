/* The smallest program that does the move build's job, for the benchmark to
 * hold the tool against: for every argument, a regular file last written in
 * 1980..2107 is renamed to "<folder>/<name>_<yyyymmdd><ext>", numbered "-01",
 * "-02", ... "-100" ... while that name is taken, and never replacing anything.
 *
 *   reference [--settings FILE] [--name BASE] PATH...
 *
 * --settings FILE  read FILE whole and scan it once for a key before every
 *                  argument, as the tool reads its settings file afresh
 * --name BASE      name every result BASE_<stamp><ext>, as a copy of the tool
 *                  kept under another name does
 *
 * A refused rename ends the run with status 1; everything else that is not a
 * dated file to be is skipped quietly. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Keeps the scan of the settings text from being optimised away. */
static volatile size_t settings_hits;

static char *settings_buffer;
static size_t settings_capacity;

static void read_settings(const char *path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t size = 0;
  for (;;) {
    if (size == settings_capacity) {
      settings_capacity = settings_capacity ? 2 * settings_capacity : 1 << 14;
      settings_buffer = realloc(settings_buffer, settings_capacity);
      if (!settings_buffer) abort();
    }
    const ssize_t n = read(fd, settings_buffer + size, settings_capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += (size_t)n;
  }
  close(fd);

  /* One pass: every line is looked at for the key the tool needs first. */
  static const char key[] = "MoveStampType=";
  size_t hits = 0;
  for (const char *line = settings_buffer, *end = settings_buffer + size; line < end;) {
    const char *eol = memchr(line, '\n', (size_t)(end - line));
    if (!eol) eol = end;
    if ((size_t)(eol - line) >= sizeof key - 1 && memcmp(line, key, sizeof key - 1) == 0) ++hits;
    line = eol + 1;
  }
  settings_hits += hits;
}

static int taken(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

static void stamp(const char *path, const char *base) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return;
  struct tm local;
  if (!localtime_r(&st.st_mtime, &local)) return;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return;
  local.tm_sec -= local.tm_sec % 2; /* no visible effect with a date-only stamp */
  char stamp_text[32];
  snprintf(stamp_text, sizeof stamp_text, "%04d%02d%02d", year, local.tm_mon + 1, local.tm_mday);

  const char *slash = strrchr(path, '/');
  const char *file = slash ? slash + 1 : path;
  const int folder_length = (int)(file - path);
  const char *dot = strrchr(file, '.');
  const char *ext = dot ? dot : file + strlen(file);
  const char *name = base ? base : file;
  const int name_length = base ? (int)strlen(base) : (int)(ext - file);

  const size_t capacity = strlen(path) + strlen(name) + 64;
  char *target = malloc(capacity);
  if (!target) abort();
  snprintf(target, capacity, "%.*s%.*s_%s%s", folder_length, path, name_length, name, stamp_text,
           ext);
  for (int number = 1; taken(target); ++number) {
    snprintf(target, capacity, "%.*s%.*s_%s-%02d%s", folder_length, path, name_length, name,
             stamp_text, number, ext);
  }
  if (renameat2(AT_FDCWD, path, AT_FDCWD, target, RENAME_NOREPLACE) != 0) {
    fprintf(stderr, "reference: %s -> %s: %s\n", path, target, strerror(errno));
    exit(1);
  }
  free(target);
}

int main(int argc, char **argv) {
  const char *settings = NULL;
  const char *base = NULL;
  int i = 1;
  for (; i < argc; ++i) {
    if (strcmp(argv[i], "--settings") == 0 && i + 1 < argc) {
      settings = argv[++i];
    } else if (strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
      base = argv[++i];
    } else if (strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      break;
    }
  }
  for (; i < argc; ++i) {
    if (settings) read_settings(settings);
    stamp(argv[i], base);
  }
  return 0;
}
