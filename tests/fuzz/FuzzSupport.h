// What every fuzz target shares: the code page taken from the input, the
// splitting of an input into fields, and the report of a failed property.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TextUtil.h"

namespace fuzz {

// The text as a C++ string literal, so that a failing input can be pasted
// into a unit test.
inline std::string Literal(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += ch;
    } else {
      // A hex escape runs on over hex digits, so the literal is closed and
      // reopened after it.
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      out += "\"\"";
    }
  }
  out += '"';
  return out;
}

// A property that does not hold: the message and the texts involved go to
// standard error, and the abort makes libFuzzer keep the input as a crash.
[[noreturn]] inline void Fail(
    const char* what, std::initializer_list<std::pair<const char*, std::string_view>> texts = {}) {
  std::fprintf(stderr, "\n*** property failed: %s\n", what);
  for (const auto& [name, text] : texts) {
    std::fprintf(stderr, "    %s = %s\n", name, Literal(text).c_str());
  }
  std::abort();
}

// The code page that an input byte names.
inline textutil::CodePage PickCodePage(unsigned char byte) {
  switch (byte % 3) {
    case 0:
      return textutil::CodePage::SingleByte();
    case 1:
      return textutil::CodePage::Utf8();
    default:
      return textutil::CodePage::Cp932();
  }
}

inline const char* CodePageName(const textutil::CodePage& cp) {
  switch (cp.kind) {
    case textutil::CodePage::Kind::SingleByte:
      return "single byte";
    case textutil::CodePage::Kind::Utf8:
      return "UTF-8";
    default:
      return "932";
  }
}

// The pieces of `bytes` between `separator` bytes (one more than there are
// separators).
inline std::vector<std::string> Fields(std::string_view bytes, char separator) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t end = bytes.find(separator);
    fields.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) return fields;
    bytes.remove_prefix(end + 1);
  }
}

// The positions where characters of `text` begin in `cp`.
inline std::vector<std::size_t> CharStarts(const textutil::CodePage& cp, std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size(); pos += textutil::CharLength(cp, text, pos)) {
    starts.push_back(pos);
  }
  return starts;
}

}  // namespace fuzz
