#include "PathPieces.h"

namespace stamp {

using textutil::FindLastOf;

std::string CutExtension(const textutil::CodePage& cp, const std::string& fileName) {
  const auto dot = FindLastOf(cp, fileName, ".");
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

PathPieces SplitPath(const platform::PathStyle& style, const textutil::CodePage& cp,
                     const std::string& path) {
  const auto last = style.separatorBytes ? path.find_last_of(style.separators)
                                         : FindLastOf(cp, path, style.separators);
  const std::size_t nameStart = last == std::string::npos ? 0 : last + 1;
  PathPieces pieces;
  pieces.folderPart = path.substr(0, nameStart);
  pieces.fileName = path.substr(nameStart);
  const auto dot = FindLastOf(cp, pieces.fileName, ".");
  if (dot != std::string::npos) pieces.extension = pieces.fileName.substr(dot);
  return pieces;
}

std::string NativeFolderText(const platform::PathStyle& style, const textutil::CodePage& cp,
                             const std::string& folderText) {
  std::string out = folderText;
  for (std::size_t pos = 0; pos < out.size(); pos += textutil::CharLength(cp, out, pos)) {
    if (out[pos] == '\\') out[pos] = style.separator;
  }
  return out;
}

}  // namespace stamp
