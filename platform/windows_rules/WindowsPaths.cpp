#include "WindowsPaths.h"

#include <vector>

#include "TextUtil.h"

namespace platform {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDriveAbsolute(std::string_view p) {
  return p.size() >= 3 && IsDriveLetter(p[0]) && p[1] == ':' && p[2] == '\\';
}

// \\?\ hands the rest to the file system untouched, \\.\ names a device:
// neither is the program's to change.
bool IsVerbatim(std::string_view p) {
  return p.size() >= 4 && p[0] == '\\' && p[1] == '\\' && (p[2] == '?' || p[2] == '.') && p[3] == '\\';
}

std::string WithBackslashes(std::string_view p) {
  std::string out(p);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// The current folder in its plain form, should the process have been given
// it in the \\?\ form.
std::string PlainFolder(std::string_view folder) {
  const std::string f = WithBackslashes(folder);
  if (f.starts_with("\\\\?\\UNC\\")) return "\\\\" + f.substr(8);
  if (f.starts_with("\\\\?\\") && IsDriveAbsolute(std::string_view(f).substr(4))) return f.substr(4);
  return f;
}

// Bytes of the root of a full path: "C:\", or "\\server\share\" (the whole
// path when it ends before the share's separator); 0 for any other path.
std::size_t RootLength(std::string_view p) {
  if (IsDriveAbsolute(p)) return 3;
  if (p.size() < 2 || p[0] != '\\' || p[1] != '\\') return 0;
  const std::size_t serverEnd = p.find('\\', 2);
  if (serverEnd == std::string_view::npos) return p.size();
  const std::size_t shareEnd = p.find('\\', serverEnd + 1);
  return shareEnd == std::string_view::npos ? p.size() : shareEnd + 1;
}

// A full path with its segments resolved as the system resolves them.
std::string Resolved(const std::string& full) {
  const std::size_t rootLength = RootLength(full);
  std::vector<std::string> segments;
  std::size_t pos = rootLength;
  const bool endsInSeparator = full.size() > rootLength && full.back() == '\\';
  while (pos < full.size()) {
    std::size_t end = full.find('\\', pos);
    if (end == std::string::npos) end = full.size();
    std::string segment = full.substr(pos, end - pos);
    const bool last = end == full.size();
    pos = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    if (last) {
      while (!segment.empty() && (segment.back() == '.' || segment.back() == ' ')) segment.pop_back();
    } else if (segment.back() == '.') {
      segment.pop_back();
    }
    if (!segment.empty()) segments.push_back(std::move(segment));
  }
  std::string out = full.substr(0, rootLength);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '\\';
    out += segments[i];
  }
  if (endsInSeparator && !segments.empty()) out += '\\';
  return out;
}

}  // namespace

// ---- UTF-8 and UTF-16 ----

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    if (b0 < 0x80) {
      out += static_cast<char16_t>(b0);
      i += 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && IsContinuation(at(1))) {
      out += static_cast<char16_t>(((b0 & 0x1F) << 6) | (at(1) & 0x3F));
      i += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && i + 2 < n && IsContinuation(at(1)) && IsContinuation(at(2)) &&
               (b0 != 0xE0 || at(1) >= 0xA0)) {
      // Surrogates included: the three bytes of a lone one.
      out += static_cast<char16_t>(((b0 & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F));
      i += 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && i + 3 < n && IsContinuation(at(1)) && IsContinuation(at(2)) &&
               IsContinuation(at(3)) && (b0 != 0xF0 || at(1) >= 0x90) && (b0 != 0xF4 || at(1) < 0x90)) {
      const char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(at(1) & 0x3F) << 12) |
                         (char32_t(at(2) & 0x3F) << 6) | char32_t(at(3) & 0x3F);
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      i += 4;
    } else {
      out += u'\uFFFD';
      i += 1;
    }
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      textutil::AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
      ++i;
    } else {
      textutil::AppendUtf8(out, u);
    }
  }
  return out;
}

std::size_t Utf16Length(std::string_view utf8) { return Utf16FromUtf8(utf8).size(); }

// ---- paths ----

std::string WindowsFullPath(std::string_view path, std::string_view currentFolder) {
  if (path.empty() || IsVerbatim(path)) return std::string(path);
  const std::string p = WithBackslashes(path);
  if (IsVerbatim(p)) return p;  // the same forms written with "/"
  const std::string folder = PlainFolder(currentFolder);
  const std::size_t folderRoot = RootLength(folder);
  std::string full;
  if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == ':') {
    if (IsDriveAbsolute(p)) {
      full = p;
    } else if (IsDriveAbsolute(folder) && textutil::AsciiLower(folder[0]) == textutil::AsciiLower(p[0])) {
      full = folder + "\\" + p.substr(2);
    } else {
      full = p.substr(0, 2) + "\\" + p.substr(2);
    }
  } else if (p.starts_with("\\\\")) {
    full = p;
  } else if (folderRoot == 0) {
    return p;  // no full current folder to go by
  } else if (p[0] == '\\') {
    std::string root = folder.substr(0, folderRoot);
    if (root.back() != '\\') root += '\\';
    full = root + p.substr(1);
  } else {
    full = folder + "\\" + p;
  }
  return Resolved(full);
}

std::string WindowsSystemPath(std::string_view path, std::string_view currentFolder) {
  const std::string full = WindowsFullPath(path, currentFolder);
  if (IsVerbatim(full) || Utf16Length(full) <= kPlainPathLimit) return full;
  if (IsDriveAbsolute(full)) return "\\\\?\\" + full;
  if (full.starts_with("\\\\")) return "\\\\?\\UNC\\" + full.substr(2);
  return full;
}

bool IsReservedDeviceName(std::string_view fileName) {
  std::string_view base = fileName.substr(0, fileName.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string lower;
  for (const char c : base) lower += textutil::AsciiLower(c);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
  if (!lower.starts_with("com") && !lower.starts_with("lpt")) return false;
  const std::string_view number = std::string_view(lower).substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool HasSearchWildcard(std::string_view path) {
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  return path.find_first_of("*?<>\"") != std::string_view::npos;
}

}  // namespace platform
