// The name of a temporary file written beside a file and renamed onto it when
// complete (a copy, a rewritten settings file). Named after the file and the
// process, so that a user who finds one left by a killed run sees what it is:
// ".report_20040619.txt.4242-0.tmp".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How many names a writer tries before it gives up: another process may hold
// the first ones.
inline constexpr int kTemporaryNameAttempts = 100;

// The longest file name kept in a temporary name, in the units the system
// counts (bytes on POSIX, UTF-16 units on Windows): with the rest of the name
// it stays within the 255 units a name may hold.
inline constexpr std::size_t kTemporaryNameKeeps = 200;

// The temporary name for the file `fileName` in `folder` (its folder part, the
// separator included), made by process `processId` as its `counter`-th.
// `fileNameUnits` is the length of `fileName` in the system's units; a longer
// name than kTemporaryNameKeeps gives way to "Velkorith".
std::string TemporaryNameBeside(std::string_view folder, std::string_view fileName, std::size_t fileNameUnits,
                                unsigned long processId, unsigned counter);

// The process id in `name` (a file name, without folder) when it is a
// temporary name that TemporaryNameBeside makes for `fileName`; nothing
// otherwise, and nothing when `fileName` gives way to "Velkorith", whose
// temporary names could be any long file's.
std::optional<unsigned long> TemporaryNameProcess(std::string_view name, std::string_view fileName,
                                                  std::size_t fileNameUnits);

}  // namespace platform
