#include "CommandLine.h"

namespace textutil {

namespace {

bool IsBlank(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte >= 1 && byte <= 32;
}

// Reads one word from `pos`; an empty word means the line has ended.
std::string NextWord(const textutil::CodePage& cp, std::string_view line, std::size_t& pos) {
  for (;;) {
    while (pos < line.size() && IsBlank(line[pos])) pos += textutil::CharLength(cp, line, pos);
    if (pos + 1 < line.size() && line[pos] == '"' && line[pos + 1] == '"') {
      pos += 2;
    } else {
      break;
    }
  }
  std::string word;
  while (pos < line.size() && line[pos] != '\0' && !IsBlank(line[pos])) {
    if (line[pos] == '"') {
      ++pos;
      while (pos < line.size() && line[pos] != '\0' && line[pos] != '"') {
        const auto n = textutil::CharLength(cp, line, pos);
        word.append(line.substr(pos, n));
        pos += n;
      }
      if (pos < line.size() && line[pos] == '"') ++pos;
    } else {
      const auto n = textutil::CharLength(cp, line, pos);
      word.append(line.substr(pos, n));
      pos += n;
    }
  }
  return word;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const textutil::CodePage& cp, std::string_view line) {
  const auto nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);
  std::size_t pos = 0;
  NextWord(cp, line, pos);  // the program itself
  std::vector<std::string> arguments;
  for (std::string word = NextWord(cp, line, pos); !word.empty(); word = NextWord(cp, line, pos)) {
    arguments.push_back(std::move(word));
  }
  return arguments;
}

}  // namespace textutil
