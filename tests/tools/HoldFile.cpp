// Test tool, Windows only: holds a file open with no sharing for a while, as
// another program (an editor, a backup or sync tool) may, so that the Wine
// suite can show what the tool does with a settings file held so.
//
//   hold_file <file> <milliseconds> <marker>
//
// Opens <file> for reading and writing, sharing nothing, then creates
// <marker> so that the test knows the file is held, waits, closes the file
// and ends with status 0; 1 when either cannot be opened.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const HANDLE marker = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(marker);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  CloseHandle(file);
  return 0;
}
