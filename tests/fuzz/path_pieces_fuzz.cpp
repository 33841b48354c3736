// The path pieces: any path, in the Windows style (separators "\" and ":",
// found where a character begins) or the POSIX one (every "/" byte).
//
// Input: byte 0 picks the code page, byte 1 the style; the rest is the path.
//
// Properties:
// - folderPart + fileName is the path; folderPart is empty or ends with a
//   separator, and fileName holds none.
// - The extension ends fileName and is empty or starts with a "." that
//   begins a character; no later character of it, and no character of a
//   name without extension, is a ".". The name without it is what
//   CutExtension gives.
// - NativeFolderText changes exactly the "\" that begin characters, into the
//   style's separator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "PathPieces.h"

namespace {

using textutil::CodePage;

const platform::PathStyle kWindows{"\\:", '\\', ".exe", false};
const platform::PathStyle kPosix{"/", '/', "", true};

// Where the separators of `style` stand in `text`.
std::vector<std::size_t> Separators(const platform::PathStyle& style, const CodePage& cp,
                                    std::string_view text) {
  std::vector<std::size_t> found;
  const auto take = [&](std::size_t pos) {
    if (style.separators.find(text[pos]) != std::string_view::npos) found.push_back(pos);
  };
  if (style.separatorBytes) {
    for (std::size_t pos = 0; pos < text.size(); ++pos) take(pos);
  } else {
    for (const std::size_t pos : fuzz::CharStarts(cp, text)) take(pos);
  }
  return found;
}

std::vector<std::size_t> Dots(const CodePage& cp, std::string_view text) {
  std::vector<std::size_t> found;
  for (const std::size_t pos : fuzz::CharStarts(cp, text)) {
    if (text[pos] == '.') found.push_back(pos);
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const CodePage cp = fuzz::PickCodePage(data[0]);
  const platform::PathStyle& style = data[1] % 2 == 0 ? kWindows : kPosix;
  const std::string path(reinterpret_cast<const char*>(data) + 2, size - 2);
  const stamp::PathPieces pieces = stamp::SplitPath(style, cp, path);
  const auto fail = [&](const char* what) {
    fuzz::Fail(what, {{"code page", fuzz::CodePageName(cp)},
                      {"style", style.separatorBytes ? "POSIX" : "Windows"},
                      {"path", path},
                      {"folderPart", pieces.folderPart},
                      {"fileName", pieces.fileName},
                      {"extension", pieces.extension}});
  };

  if (pieces.folderPart + pieces.fileName != path) fail("the pieces do not make the path");
  const std::vector<std::size_t> separators = Separators(style, cp, path);
  const std::size_t nameStart = separators.empty() ? 0 : separators.back() + 1;
  if (pieces.folderPart.size() != nameStart) {
    fail("the folder part does not end at the last separator");
  }
  if (!Separators(style, cp, pieces.fileName).empty()) fail("the file name holds a separator");

  const std::string& name = pieces.fileName;
  const std::string& extension = pieces.extension;
  if (extension.size() > name.size() ||
      name.compare(name.size() - extension.size(), std::string::npos, extension) != 0) {
    fail("the extension does not end the file name");
  }
  const std::vector<std::size_t> dots = Dots(cp, name);
  const std::size_t extensionStart = name.size() - extension.size();
  if (extension.empty() ? !dots.empty() : dots.empty() || dots.back() != extensionStart) {
    fail("the extension does not start at the last dot");
  }
  if (pieces.NameWithoutExtension() + extension != name ||
      stamp::CutExtension(cp, name) != pieces.NameWithoutExtension()) {
    fail("the name without extension differs from CutExtension");
  }

  const std::string native = stamp::NativeFolderText(style, cp, path);
  std::string expected = path;
  for (const std::size_t pos : fuzz::CharStarts(cp, path)) {
    if (path[pos] == '\\') expected[pos] = style.separator;
  }
  if (native != expected) {
    fuzz::Fail("the folder text is not turned into the style's separators",
               {{"code page", fuzz::CodePageName(cp)}, {"text", path}, {"native", native}});
  }
  return 0;
}
