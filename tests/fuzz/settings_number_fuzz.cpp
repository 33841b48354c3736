// The number reader: any text, and texts built from any 32-bit number.
//
// Input: the whole input is one text to read. Its first eleven bytes, where
// there are that many, also build two texts of known value: bytes 0 to 3 a
// 32-bit number written in decimal (byte 4: leading spaces, a "+" before a
// positive number, leading zeros, "-0" for zero), bytes 5 to 8 one written in
// hexadecimal (bytes 9 and 10: the prefix, a sign, leading zeros, the case of
// the digits, leading spaces).
//
// Properties:
// - The decimal text of every 32-bit number reads back exactly; so does a
//   hexadecimal one, as its bits in two's complement, negated after "-".
// - Any other text gives exactly what the grammar says, read here with the
//   C library's digit conversion: leading spaces, one optional sign, then
//   decimal digits whose value fits in 32 bits, or a prefix ($, x, X, 0x, 0X)
//   and hexadecimal digits with at most eight after the leading zeros;
//   nothing after them. Whatever the grammar refuses gives the fallback
//   (tried with two fallbacks, so that no value passes for one by chance).
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "SettingsNumber.h"

namespace {

bool AllOf(std::string_view digits, bool hex) {
  for (const char c : digits) {
    const bool decimal = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!decimal && !(hex && letter)) return false;
  }
  return true;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The value that the documented grammar gives `text`, or none.
std::optional<std::int32_t> GrammarValue(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t prefix = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    prefix = 2;
  } else if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
    prefix = 1;
  }
  const std::string_view digits = text.substr(prefix);
  if (digits.empty() || !AllOf(digits, prefix > 0)) return std::nullopt;
  const std::string_view significant = WithoutLeadingZeros(digits);

  if (prefix > 0) {
    if (significant.size() > 8) return std::nullopt;
    std::uint32_t bits = 0;
    std::from_chars(significant.data(), significant.data() + significant.size(), bits, 16);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  if (significant.size() > 10) return std::nullopt;
  std::int64_t magnitude = 0;
  std::from_chars(significant.data(), significant.data() + significant.size(), magnitude);
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

void ExpectReads(const std::string& text, std::int32_t expected) {
  // A fallback that differs from the value, so that it cannot pass for it.
  const std::int32_t fallback = ~expected;
  const std::int32_t got = stamp::ParseSettingsNumber(text, fallback);
  if (got != expected) {
    fuzz::Fail(
        "a number does not read back",
        {{"text", text}, {"expected", std::to_string(expected)}, {"read", std::to_string(got)}});
  }
}

std::uint32_t Word(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string Hex(std::uint32_t bits, bool upper) {
  char buffer[8];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, bits, 16);
  std::string digits(buffer, result.ptr);
  if (upper) {
    for (char& c : digits) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> value = GrammarValue(text);
  for (const std::int32_t fallback : {INT32_C(0x13579BDF), INT32_C(-0x2468ACE0)}) {
    const std::int32_t got = stamp::ParseSettingsNumber(text, fallback);
    if (got != value.value_or(fallback)) {
      fuzz::Fail(value ? "a number the grammar allows reads otherwise"
                       : "a text the grammar refuses does not give the fallback",
                 {{"text", text},
                  {"grammar", value ? std::to_string(*value) : "fallback"},
                  {"read", std::to_string(got)}});
    }
  }

  if (size < 11) return 0;

  const auto number = static_cast<std::int32_t>(Word(data));
  const std::uint8_t form = data[4];
  std::string decimal(form & 7, ' ');
  const std::int64_t wide = number;
  if (wide < 0) {
    decimal += '-';
  } else if (number == 0 && (form & 0x80) != 0) {
    decimal += '-';  // "-0" is zero
  } else if ((form & 8) != 0) {
    decimal += '+';
  }
  decimal.append(form >> 4 & 7, '0');
  decimal += std::to_string(wide < 0 ? -wide : wide);
  ExpectReads(decimal, number);

  const std::uint32_t bits = Word(data + 5);
  const std::uint8_t hexForm = data[9];
  const std::uint8_t hexMore = data[10];
  static const char* const kPrefixes[] = {"$", "x", "X", "0x", "0X"};
  const int sign = (hexForm >> 3 & 3) % 3;  // none, "+", "-"
  std::string hex(hexMore >> 1 & 3, ' ');
  if (sign == 1) hex += '+';
  if (sign == 2) hex += '-';
  hex += kPrefixes[(hexForm & 7) % 5];
  hex.append(hexForm >> 5 & 3, '0');
  hex += Hex(bits, (hexMore & 1) != 0);
  ExpectReads(hex, static_cast<std::int32_t>(sign == 2 ? 0u - bits : bits));
  return 0;
}
