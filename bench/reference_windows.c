/* The smallest Windows program that does the move build's job, for the
 * benchmark to hold the Windows build against under Wine, as reference.c is
 * for the native build: for every argument, the file that the system's file
 * search finds, last written in 1980..2107 by its local date, is renamed to
 * "<folder>\<name>_<yyyymmdd><ext>", numbered "-01", "-02", ... while that
 * name is taken, and never replacing anything.
 *
 *   reference_windows [--settings FILE] [--name BASE] PATH...
 *
 * --settings FILE  read FILE whole and scan it once for a key before every
 *                  argument, as the tool reads its settings file afresh
 * --name BASE      name every result BASE_<stamp><ext>
 *
 * A refused rename ends the run with status 1; everything else that is not a
 * dated file to be is skipped quietly. Built with MinGW-w64 (-municode). */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* Keeps the scan of the settings text from being optimised away. */
static volatile size_t settings_hits;

static char *settings_buffer;
static DWORD settings_capacity;

static void read_settings(const wchar_t *path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD size = 0;
  for (;;) {
    if (size == settings_capacity) {
      settings_capacity = settings_capacity ? 2 * settings_capacity : 1 << 14;
      settings_buffer = realloc(settings_buffer, settings_capacity);
      if (!settings_buffer) abort();
    }
    DWORD n = 0;
    if (!ReadFile(file, settings_buffer + size, settings_capacity - size, &n, NULL) || n == 0) break;
    size += n;
  }
  CloseHandle(file);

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

static int taken(const wchar_t *path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

static void stamp(const wchar_t *path, const wchar_t *base) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(path, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
  FILETIME local;
  SYSTEMTIME time;
  if (!FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &time)) return;
  if (time.wYear < 1980 || time.wYear > 2107) return;
  wchar_t stamp_text[32];
  swprintf(stamp_text, 32, L"%04u%02u%02u", time.wYear, time.wMonth, time.wDay);

  const wchar_t *slash = wcsrchr(path, L'\\');
  const wchar_t *file = slash ? slash + 1 : path;
  const int folder_length = (int)(file - path);
  const wchar_t *dot = wcsrchr(file, L'.');
  const wchar_t *ext = dot ? dot : file + wcslen(file);
  const wchar_t *name = base ? base : file;
  const int name_length = base ? (int)wcslen(base) : (int)(ext - file);

  const size_t capacity = wcslen(path) + wcslen(name) + 64;
  wchar_t *target = malloc(capacity * sizeof(wchar_t));
  if (!target) abort();
  swprintf(target, capacity, L"%.*ls%.*ls_%ls%ls", folder_length, path, name_length, name, stamp_text, ext);
  for (int number = 1; taken(target); ++number) {
    swprintf(target, capacity, L"%.*ls%.*ls_%ls-%02d%ls", folder_length, path, name_length, name, stamp_text,
             number, ext);
  }
  if (!MoveFileExW(path, target, 0)) {
    fwprintf(stderr, L"reference_windows: %ls -> %ls: error %lu\n", path, target, GetLastError());
    exit(1);
  }
  free(target);
}

int wmain(int argc, wchar_t **argv) {
  const wchar_t *settings = NULL;
  const wchar_t *base = NULL;
  int i = 1;
  for (; i < argc; ++i) {
    if (wcscmp(argv[i], L"--settings") == 0 && i + 1 < argc) {
      settings = argv[++i];
    } else if (wcscmp(argv[i], L"--name") == 0 && i + 1 < argc) {
      base = argv[++i];
    } else if (wcscmp(argv[i], L"--") == 0) {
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
