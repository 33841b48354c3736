// One Wine session for a whole test run: a private Wine prefix (or a kept one),
// the relay trace narrowed to the error box's MessageBoxW, a persistent
// wineserver so that a run does not pay for the server's start, and the
// environment in which every Wine process of the tests is started.
//
// Environment:
//   VELK_WINEPREFIX  a Wine prefix to use and keep (made there when missing);
//                    without it a fresh one is made in the session's scratch
//                    folder and removed at the end
//   VELK_WINE64      the 64-bit Wine loader (default: wine64 on PATH, then
//                    /usr/lib/wine/wine64)
//   VELK_WINESERVER  the wineserver (default: wineserver on PATH, then
//                    /usr/lib/wine/wineserver)
#pragma once

#include <string>
#include <vector>

namespace support {

class WineSession {
 public:
  // Makes the scratch folder (in TMPDIR, named after `stem`), sets up the
  // prefix and starts the server. Throws std::runtime_error when any of it fails.
  explicit WineSession(const std::string& stem);
  // Stops the server if it was started here and removes the scratch folder.
  ~WineSession();
  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

  // The words that start a Windows program: the 64-bit loader, without
  // address randomization where the system allows it. Without its preloader
  // (Debian ships none) Wine's loader lies at a fixed address and the kernel
  // puts its heap at random up to 1 GiB above it; about one start in a few
  // thousand that heap covers the page where Wine maps the shared user data
  // (0x7ffe0000), and Wine ends the process with status 1 before any of the
  // program has run ("failed to map the shared user data: c0000018"). Without
  // randomization the heap stays beside the loader.
  const std::vector<std::string>& Loader() const { return loader_; }
  const std::string& Prefix() const { return prefix_; }
  // A private temporary folder that lives as long as the session.
  const std::string& Scratch() const { return scratch_; }

  // The whole environment of a Wine process: this process's own, less what
  // would change Wine's behaviour, plus the prefix, the server, no debug
  // output, no offer to install Mono or Gecko, no display (so that a message
  // box returns at once) and the Unix locale `lang`, which sets the ANSI code
  // page (en_US.UTF-8 gives 1252, ja_JP.UTF-8 gives 932). NAME=value entries.
  std::vector<std::string> Environment(const std::string& lang) const;

  // Runs a command with that environment to its end, standard input and
  // output on /dev/null; returns its exit status (128 + signal when killed)
  // and leaves its standard error in `errorText`. `debugChannels` is the
  // value of WINEDEBUG.
  int RunToEnd(const std::vector<std::string>& argv, const std::string& lang,
               std::string& errorText, const std::string& debugChannels = "-all") const;

 private:
  void Start();
  void Stop();

  std::vector<std::string> loader_;
  std::string wineserver_;
  std::string scratch_;
  std::string prefix_;
  bool serverStarted_ = false;
};

// The path as a Windows program under Wine names it: an absolute /a/b becomes
// Z:\a\b; in a relative path only "/" becomes "\".
std::string WindowsPath(const std::string& hostPath);

// The line that the relay trace writes when a process loads RelayInclude;
// its presence shows that the trace is narrowed to the error box.
inline constexpr const char* kRelayIncludeLine = "L\"RelayInclude\" = L\"user32.MessageBoxW\"";

}  // namespace support
