#include "WineProbe.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace differential {
namespace {

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string WineProbe::FindProbe() {
  const char* probe = std::getenv("VELK_PROFILE_PROBE");
  const std::string path = probe ? probe : "";
  if (path.empty() || access(path.c_str(), R_OK) != 0) {
    throw std::runtime_error("no profile probe at \"" + path + "\" (VELK_PROFILE_PROBE)");
  }
  return std::filesystem::absolute(path).string();
}

// The probe is looked for first, so that a missing one costs no Wine set-up.
WineProbe::WineProbe() : probe_(FindProbe()), session_("velk-differential") {}

std::vector<CaseResult> WineProbe::Run(const std::vector<Case>& cases, const std::string& lang) {
  const std::string ini = session_.Scratch() + "/settings.ini";
  const std::string sequence = session_.Scratch() + "/sequence.txt";
  const std::string result = session_.Scratch() + "/result.txt";
  WriteFile(sequence, FormatCases(cases));
  std::filesystem::remove(result);

  std::string errorText;
  std::vector<std::string> argv = session_.Loader();
  argv.insert(argv.end(), {probe_, support::WindowsPath(ini), support::WindowsPath(sequence),
                           support::WindowsPath(result)});
  const int status = session_.RunToEnd(argv, lang, errorText);
  if (status != 0) {
    throw std::runtime_error("profile_probe ended with status " + std::to_string(status) + ": " +
                             errorText);
  }
  std::vector<CaseResult> results = ParseResults(ReadFileOrEmpty(result));
  if (results.size() != cases.size()) {
    throw std::runtime_error("profile_probe reported " + std::to_string(results.size()) +
                             " cases of " + std::to_string(cases.size()));
  }
  return results;
}

}  // namespace differential
