#include "SettingsEncoding.h"

#include <cstdint>
#include <cstring>

#include "WindowsPaths.h"

namespace platform {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 character at `pos` by the standard, or 0 when none
// begins there. With `surrogates`, the three bytes of a surrogate count too.
std::size_t Utf8CharacterAt(std::string_view text, std::size_t pos, bool surrogates) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = at(0);
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && IsContinuation(at(1)) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !IsContinuation(at(1)) || !IsContinuation(at(2))) return 0;
    if (b0 == 0xE0 && at(1) < 0xA0) return 0;                 // overlong
    if (b0 == 0xED && at(1) >= 0xA0 && !surrogates) return 0;  // a surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !IsContinuation(at(1)) || !IsContinuation(at(2)) || !IsContinuation(at(3))) return 0;
    if ((b0 == 0xF0 && at(1) < 0x90) || (b0 == 0xF4 && at(1) >= 0x90)) return 0;
    return 4;
  }
  return 0;
}

std::string Utf16LittleEndian(std::string_view utf8) {
  const std::u16string units = Utf16FromUtf8(utf8);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace

SettingsText DecodeSettings(std::string bytes) {
  SettingsText decoded;
  if (bytes.starts_with(kUtf8Mark)) {
    decoded.encoding = SettingsEncoding::Utf8Marked;
    decoded.text = bytes.substr(kUtf8Mark.size());
  } else if (bytes.starts_with(kUtf16Mark)) {
    decoded.encoding = SettingsEncoding::Utf16Marked;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    std::size_t pos = kUtf16Mark.size();
    for (; pos + 1 < bytes.size(); pos += 2) {
      units += static_cast<char16_t>(static_cast<unsigned char>(bytes[pos]) |
                                     (static_cast<unsigned char>(bytes[pos + 1]) << 8));
    }
    decoded.text = Utf8FromUtf16(units);
    decoded.strayByte = bytes.substr(pos);
  } else {
    decoded.encoding = !IsAscii(bytes) && IsUtf8(bytes) ? SettingsEncoding::Utf8 : SettingsEncoding::Ansi;
    decoded.text = std::move(bytes);
  }
  return decoded;
}

std::string EncodeSettings(const SettingsText& text) {
  switch (text.encoding) {
    case SettingsEncoding::Ansi:
    case SettingsEncoding::Utf8:
      return text.text;
    case SettingsEncoding::Utf8Marked:
      return std::string(kUtf8Mark) + text.text;
    case SettingsEncoding::Utf16Marked:
      return std::string(kUtf16Mark) + Utf16LittleEndian(text.text) + text.strayByte;
  }
  return text.text;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = Utf8CharacterAt(text, pos, false);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

bool IsAscii(std::string_view text) {
  // Eight bytes at a time: a settings file may be large, and is looked at
  // whole for every argument.
  std::size_t pos = 0;
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) return false;
  }
  for (; pos < text.size(); ++pos) {
    if (static_cast<unsigned char>(text[pos]) >= 0x80) return false;
  }
  return true;
}

std::size_t WithoutCutCharacter(std::string_view text) {
  std::size_t lead = text.size();
  // The last character begins at most three bytes before the end.
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    if (!IsContinuation(static_cast<unsigned char>(text[text.size() - back]))) {
      lead = text.size() - back;
      break;
    }
  }
  if (lead == text.size()) return text.size();
  const auto b0 = static_cast<unsigned char>(text[lead]);
  const std::size_t wanted = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  return text.size() - lead < wanted ? lead : text.size();
}

namespace {

// The code point of a surrogate's three bytes at `pos`.
char32_t SurrogateAt(std::string_view text, std::size_t pos) {
  return 0xD000 | ((static_cast<unsigned char>(text[pos + 1]) & 0x3F) << 6) |
         (static_cast<unsigned char>(text[pos + 2]) & 0x3F);
}

std::string AsUnicodeFile(std::string_view text, bool surrogates, bool& exact) {
  if (IsAscii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = Utf8CharacterAt(text, pos, surrogates);
    // The two halves of one character, each as its three bytes, are that
    // character: so UTF-16 writes them, and so it reads back.
    if (surrogates && length == 3 && pos + 6 <= text.size() && static_cast<unsigned char>(text[pos]) == 0xED &&
        static_cast<unsigned char>(text[pos + 3]) == 0xED && Utf8CharacterAt(text, pos + 3, true) == 3) {
      const char32_t high = SurrogateAt(text, pos), low = SurrogateAt(text, pos + 3);
      if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        const char32_t c = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
        pos += 6;
        continue;
      }
    }
    if (length == 0) {
      // A surrogate's three bytes stand for one character; any other byte for itself.
      pos += Utf8CharacterAt(text, pos, true) == 3 ? 3 : 1;
      out += '?';
      exact = false;
      continue;
    }
    out.append(text.substr(pos, length));
    pos += length;
  }
  return out;
}

}  // namespace

std::string AsUtf8File(std::string_view text, bool& exact) { return AsUnicodeFile(text, false, exact); }

std::string AsUtf16File(std::string_view text, bool& exact) { return AsUnicodeFile(text, true, exact); }

}  // namespace platform
