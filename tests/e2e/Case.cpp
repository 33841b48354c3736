#include "Case.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "Environment.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Makes every folder below `path` writable again so that it can be removed.
void Unlock(const fs::path& path) {
  std::error_code ignored;
  ::chmod(path.c_str(), 0700);
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
  }
}

}  // namespace

// ---- times ----

std::time_t UtcTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = 0;
  return timegm(&tm);  // whatever TZ says, also before main has set it
}


Case::Case() : runner_(Runner::Get()) {
  std::string base = support::EnvOr("TMPDIR", "");
  if (base.empty()) base = "/tmp";
  std::string pattern = base + "/velk-e2e-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("mkdtemp in " + base);
  // The program reports its own folder with links resolved; so must we.
  char* real = realpath(pattern.c_str(), nullptr);
  if (!real) Fail("realpath " + pattern);
  root_ = real;
  std::free(real);
}

Case::~Case() {
  if (std::getenv("VELK_KEEP")) {
    std::cerr << "[ kept     ] " << root_ << "\n";
    return;
  }
  Unlock(root_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string Case::Host(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

std::string Case::Program(const std::string& relative) const { return runner_.ProgramPath(Host(relative)); }

void Case::PlaceExecutable(const std::string& identity, const std::string& baseName, const std::string& folder) {
  const std::string built = runner_.BuiltExecutable(identity);
  exeFolder_ = folder.empty() ? "" : folder + "/";
  const std::string placed = Host(exeFolder_ + baseName + runner_.ExeSuffix());
  std::error_code error;
  fs::copy_file(built, placed, fs::copy_options::overwrite_existing, error);
  if (error) throw std::runtime_error("cannot copy " + built + " to " + placed + ": " + error.message());
  if (::chmod(placed.c_str(), 0755) != 0) Fail("chmod " + placed);
  exeBaseName_ = baseName;
}

void Case::PlaceCaptureTimeHelper() {
  if (runner_.UnderWine()) return;
  const std::string built = fs::path(runner_.BuiltExecutable("Velkorane")).parent_path() / "velkorane-capture-time";
  const std::string placed = Host(exeFolder_ + "velkorane-capture-time");
  std::error_code error;
  fs::copy_file(built, placed, fs::copy_options::overwrite_existing, error);
  if (error) throw std::runtime_error("cannot copy " + built + " to " + placed + ": " + error.message());
  if (::chmod(placed.c_str(), 0755) != 0) Fail("chmod " + placed);
}

void Case::MakeFolder(const std::string& relative) {
  std::error_code error;
  fs::create_directories(Host(relative), error);
  if (error) throw std::runtime_error("cannot create " + Host(relative) + ": " + error.message());
}

void Case::MakeFile(const std::string& relative, const std::string& bytes, std::time_t lastWrite) {
  const std::string path = Host(relative);
  const auto slash = relative.rfind('/');
  if (slash != std::string::npos) MakeFolder(relative.substr(0, slash));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  SetLastWrite(relative, lastWrite);
}

void Case::SetLastWrite(const std::string& relative, std::time_t lastWrite) {
  const std::string path = Host(relative);
  const timespec times[2] = {{lastWrite, 0}, {lastWrite, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) Fail("utimensat " + path);
}


namespace {

// Where an executable may not keep its settings beside itself, the native
// build keeps them in the user's configuration folder: the case's own.
RunOptions WithConfigHome(const RunOptions& options, const Runner& runner, const std::string& configHome) {
  RunOptions withConfig = options;
  bool named = false;
  for (const auto& [name, value] : options.env) named = named || name == "XDG_CONFIG_HOME";
  if (!named && !runner.UnderWine()) withConfig.env.emplace_back("XDG_CONFIG_HOME", configHome);
  return withConfig;
}

}  // namespace

RunResult Case::Run(const std::vector<std::string>& arguments, const RunOptions& options) const {
  if (exeBaseName_.empty()) throw std::runtime_error("no executable placed in the case folder");
  return runner_.Run(Host(ExeRelative()), arguments, Host(options.cwd), WithConfigHome(options, runner_, ConfigHome()));
}

Invocation Case::Prepare(const std::vector<std::string>& arguments, const RunOptions& options) const {
  if (exeBaseName_.empty()) throw std::runtime_error("no executable placed in the case folder");
  return PrepareOf(exeBaseName_, arguments, options);
}

Invocation Case::PrepareOf(const std::string& baseName, const std::vector<std::string>& arguments,
                           const RunOptions& options) const {
  return runner_.Prepare(Host(exeFolder_ + baseName + runner_.ExeSuffix()), arguments, Host(options.cwd),
                         WithConfigHome(options, runner_, ConfigHome()));
}

RunResult Case::RunCommandLine(const std::string& rawArguments, const RunOptions& options) const {
  if (exeBaseName_.empty()) throw std::runtime_error("no executable placed in the case folder");
  // "@" keeps cmd from echoing the line to standard output.
  const std::string script = runner_.ScratchFile("run.cmd");
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << "@\"" << Program(ExeRelative()) << "\" " << rawArguments << "\r\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + script);
  }
  return runner_.RunBatch(script, Host(options.cwd), options);
}

// ---- expectations ----

}  // namespace e2e
