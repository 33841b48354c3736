// The command-line splitter: any raw command line.
//
// Input: byte 0 picks the code page; the rest is the line.
//
// Properties:
// - Every argument is non-empty, holds no zero byte, and no character of it
//   is a double quote (in code page 932 a second byte may be one: it belongs
//   to the character before it). Blanks stay in quoted stretches.
// - The line made of a program word and every argument in double quotes
//   splits into the same arguments. The last argument may end in a lead byte
//   that stood alone at the end of the line; a closing quote would become its
//   second byte, so that argument's quote is left open, which the rules
//   allow (a stretch runs to the end).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "CommandLine.h"

namespace {

using textutil::CodePage;

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " | ") + word;
  return out;
}

// Whether a double quote after `word` begins a character of its own.
bool QuoteStandsAfter(const CodePage& cp, const std::string& word) {
  const std::string quoted = word + '"';
  const std::vector<std::size_t> starts = fuzz::CharStarts(cp, quoted);
  return starts.back() == word.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const CodePage cp = fuzz::PickCodePage(data[0]);
  const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> arguments = textutil::SplitCommandLine(cp, line);

  for (const std::string& argument : arguments) {
    if (argument.empty()) fuzz::Fail("an empty argument", {{"line", line}});
    if (argument.find('\0') != std::string::npos) {
      fuzz::Fail("an argument holds a zero byte", {{"line", line}, {"argument", argument}});
    }
    for (const std::size_t pos : fuzz::CharStarts(cp, argument)) {
      if (argument[pos] == '"') {
        fuzz::Fail("an argument holds a double quote",
                   {{"code page", fuzz::CodePageName(cp)}, {"line", line}, {"argument", argument}});
      }
    }
  }

  std::string requoted = "p";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    requoted += " \"" + arguments[i];
    if (i + 1 < arguments.size() || QuoteStandsAfter(cp, arguments[i])) requoted += '"';
  }
  const std::vector<std::string> again = textutil::SplitCommandLine(cp, requoted);
  if (again != arguments) {
    const std::string first = Joined(arguments);
    const std::string second = Joined(again);
    fuzz::Fail("the arguments in quotes split differently", {{"code page", fuzz::CodePageName(cp)},
                                                             {"line", line},
                                                             {"quoted line", requoted},
                                                             {"arguments", first},
                                                             {"split again", second}});
  }
  return 0;
}
