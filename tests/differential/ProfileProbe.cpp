// Test tool, Windows only: applies cases of settings reads and writes through
// the system's profile functions and reports what they gave, in the format of
// SequenceFormat.h.
//
//   profile_probe <settings file> <sequence file> <result file>
//
// Every case runs on the one settings file: it is deleted, given the case's
// starting bytes (when the case has any), read and written through
// GetPrivateProfileStringA (2048-byte buffer) and WritePrivateProfileStringA,
// flushed with WritePrivateProfileStringA(NULL, NULL, NULL, file), which also
// drops the system's cached copy, and then read back byte for byte.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "SequenceFormat.h"

namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void FlushProfile(const std::string& path) {
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
}

differential::CaseResult RunCase(const std::string& iniPath, const differential::Case& c) {
  differential::CaseResult result{c.name, {}, std::nullopt};
  if (!DeleteFileA(iniPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    throw std::runtime_error("cannot delete " + iniPath);
  }
  if (c.initialBytes) WriteWholeFile(iniPath, *c.initialBytes);

  for (const differential::Operation& op : c.operations) {
    if (op.isWrite) {
      const BOOL written = WritePrivateProfileStringA(op.section.c_str(), op.key.c_str(),
                                                      op.text.c_str(), iniPath.c_str());
      result.steps.push_back({true, written ? "1" : "0"});
    } else {
      char buffer[2048];
      const DWORD length = GetPrivateProfileStringA(op.section.c_str(), op.key.c_str(),
                                                    op.text.c_str(), buffer, sizeof buffer,
                                                    iniPath.c_str());
      result.steps.push_back({false, std::string(buffer, length)});
    }
  }
  FlushProfile(iniPath);
  result.finalBytes = ReadWholeFile(iniPath);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: profile_probe <settings file> <sequence file> <result file>\n");
    return 2;
  }
  const std::string iniPath = argv[1];
  try {
    const std::optional<std::string> sequence = ReadWholeFile(argv[2]);
    if (!sequence) throw std::runtime_error(std::string("cannot read ") + argv[2]);
    std::vector<differential::CaseResult> results;
    FlushProfile(iniPath);  // nothing of this file may be cached before the first case
    for (const differential::Case& c : differential::ParseCases(*sequence)) {
      results.push_back(RunCase(iniPath, c));
    }
    WriteWholeFile(argv[3], differential::FormatResults(results));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "profile_probe: %s\n", e.what());
    return 1;
  }
  return 0;
}
