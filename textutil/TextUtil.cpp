#include "TextUtil.h"

namespace textutil {

CodePage CodePage::SingleByte() { return CodePage{}; }

CodePage CodePage::Utf8() {
  CodePage cp;
  cp.kind = Kind::Utf8;
  return cp;
}

CodePage CodePage::Cp932() {
  std::array<bool, 256> lead{};
  for (int b = 0x81; b <= 0x9F; ++b) lead[b] = true;
  for (int b = 0xE0; b <= 0xFC; ++b) lead[b] = true;
  return FromLeadBytes(lead);
}

CodePage CodePage::FromLeadBytes(const std::array<bool, 256>& leadBytes) {
  CodePage cp;
  cp.kind = Kind::DoubleByte;
  cp.leadBytes = leadBytes;
  return cp;
}

std::size_t CharLength(const CodePage& cp, std::string_view text, std::size_t pos) {
  const std::size_t left = text.size() - pos;
  const auto byte = static_cast<unsigned char>(text[pos]);
  switch (cp.kind) {
    case CodePage::Kind::SingleByte:
      return 1;
    case CodePage::Kind::DoubleByte:
      // A lead byte at the very end, or before a zero byte, stands alone.
      return (cp.leadBytes[byte] && left >= 2 && text[pos + 1] != '\0') ? 2 : 1;
    case CodePage::Kind::Utf8: {
      std::size_t want = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      std::size_t n = 1;
      while (n < want && n < left && (static_cast<unsigned char>(text[pos + n]) & 0xC0) == 0x80) ++n;
      return n;
    }
  }
  return 1;
}

std::size_t FindChar(const CodePage& cp, std::string_view text, char ch, std::size_t from) {
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(cp, text, pos)) {
    if (pos >= from && text[pos] == ch) return pos;
  }
  return std::string_view::npos;
}

std::size_t FindLastOf(const CodePage& cp, std::string_view text, std::string_view chars) {
  std::size_t found = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(cp, text, pos)) {
    if (chars.find(text[pos]) != std::string_view::npos) found = pos;
  }
  return found;
}

char AsciiLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string FoldAsciiCase(const CodePage& cp, std::string_view text) {
  std::string folded(text);
  // Only a double-byte code page has second bytes that look like letters; in
  // the others every ASCII byte begins a character.
  if (cp.kind != CodePage::Kind::DoubleByte) {
    for (char& ch : folded) ch = AsciiLower(ch);
    return folded;
  }
  for (std::size_t pos = 0; pos < folded.size(); pos += CharLength(cp, folded, pos)) {
    folded[pos] = AsciiLower(folded[pos]);
  }
  return folded;
}

bool HasWordAt(std::string_view text, std::size_t pos, std::string_view lowerWord) {
  if (pos > text.size() || text.size() - pos < lowerWord.size()) return false;
  for (std::size_t i = 0; i < lowerWord.size(); ++i) {
    if (AsciiLower(text[pos + i]) != lowerWord[i]) return false;
  }
  return true;
}

int BoolToInt(Flag flag) { return flag == 1 ? 1 : 0; }

Flag IntToBool(std::int32_t value) { return value != 0 ? 1 : 0; }

Text ZeroPad(std::int32_t number, std::int32_t width) {
  Text digits = std::to_string(number);
  if (width > 0 && static_cast<std::size_t>(width) > digits.size()) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  return digits;
}

Text StripAllQuotes(Text text) {
  while (!text.empty() && text.front() == '"' && text.back() == '"' && text.size() >= 2) {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

Text StripQuotePair(Text text) {
  if (text.size() >= 3 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

Text QuoteValue(Text text) {
  const Text inner = StripQuotePair(std::move(text));
  Text quoted;
  quoted.reserve(inner.size() + 2);
  quoted.append(1, '"').append(inner).append(1, '"');
  return quoted;
}

namespace {

// The forbidden characters in the order in which they are searched.
Flag HasNoneOf(const CodePage& cp, const Text& text, std::string_view forbidden) {
  if (text.empty()) return 0;
  for (char ch : forbidden) {
    if (FindChar(cp, text, ch) != std::string_view::npos) return 0;
  }
  return 1;
}

}  // namespace

Flag IsValidFolderText(const CodePage& cp, const Text& text) {
  return HasNoneOf(cp, text, "/,;*?\"<>|");
}

Flag IsValidNameText(const CodePage& cp, const Text& text) {
  return HasNoneOf(cp, text, "\\/:,;*?\"<>|");
}

}  // namespace textutil
