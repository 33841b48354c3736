// Only spaces may lead (a tab does not), and nothing at all may follow the
// digits. A hexadecimal number is its 32 bits read as two's complement, then
// negated when "-" came first, with wrap-around: "-$FFFFFFFF" is 1, and
// "-$80000000" stays -2147483648 since that value is its own negation.
#include "SettingsNumber.h"

#include <cstddef>

namespace stamp {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the hexadecimal prefix at `pos`, or 0 when there is none.
std::size_t HexPrefixLength(const std::string& text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const char c = text[pos];
  if (c == '$' || c == 'x' || c == 'X') return 1;
  if (c == '0' && pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) return 2;
  return 0;
}

}  // namespace

std::int32_t ParseSettingsNumber(const std::string& text, std::int32_t fallback) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }

  if (const std::size_t prefix = HexPrefixLength(text, pos)) {
    pos += prefix;
    if (pos == text.size()) return fallback;
    std::uint32_t bits = 0;
    int significant = 0;
    for (; pos < text.size(); ++pos) {
      const int digit = HexDigitValue(text[pos]);
      if (digit < 0) return fallback;
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) return fallback;
      bits = bits << 4 | static_cast<std::uint32_t>(digit);
    }
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }

  if (pos == text.size()) return fallback;
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return fallback;
    magnitude = magnitude * 10 + (text[pos] - '0');
    if (magnitude > limit) return fallback;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace stamp
