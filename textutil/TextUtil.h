// Small stateless operations on texts, flags and numbers, and the character
// stepping that every search over a multibyte text goes through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textutil {

// A text is a byte string in the system's multibyte code page.
using Text = std::string;

// A one-byte truth value: 0 is false, 1 is true; other bytes can reach
// BoolToInt and count as false there.
using Flag = std::uint8_t;

// How characters begin in a code page. In a double-byte code page a lead
// byte and the byte after it form one character, so a search for "\" must
// never stop on the second byte of a character.
struct CodePage {
  enum class Kind { SingleByte, Utf8, DoubleByte };
  Kind kind = Kind::SingleByte;
  std::array<bool, 256> leadBytes{};  // DoubleByte only

  static CodePage SingleByte();
  static CodePage Utf8();
  static CodePage Cp932();  // built-in lead-byte table of the Japanese code page
  static CodePage FromLeadBytes(const std::array<bool, 256>& leadBytes);
};

// Bytes of the character that begins at `pos` (at least 1, never past the end).
std::size_t CharLength(const CodePage& cp, std::string_view text, std::size_t pos);

// First position at or after `from` where `ch` begins a character; npos if none.
std::size_t FindChar(const CodePage& cp, std::string_view text, char ch, std::size_t from = 0);

// Last position where any byte of `chars` begins a character; npos if none.
std::size_t FindLastOf(const CodePage& cp, std::string_view text, std::string_view chars);

// ASCII letters only: the letter case of other characters is the system's
// business (its lower-case mapping), never that of the tool's own names.
char AsciiLower(char ch);

// `text` with its ASCII capitals lowered where a character begins, so that
// the second byte of a double-byte character is never taken for a letter.
std::string FoldAsciiCase(const CodePage& cp, std::string_view text);

// The code point `c` (at most U+10FFFF) appended to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Whether `text` holds `lowerWord` (ASCII, lower case) at `pos`, letters
// compared without regard to case.
bool HasWordAt(std::string_view text, std::size_t pos, std::string_view lowerWord);

// ---- flags and numbers, as the settings file stores them ----

// 1 for the flag byte 1, 0 for every other byte.
int BoolToInt(Flag flag);

// true for every value but 0, negative ones included.
Flag IntToBool(std::int32_t value);

// The decimal text of `number` with zeros in front up to `width` bytes (in
// front of a minus sign too: -5 to width 3 is "0-5"); never cut.
Text ZeroPad(std::int32_t number, std::int32_t width);

// ---- quotes (the double quote, byte 0x22) ----

// Takes one enclosing pair of double quotes off, again and again, while the
// text is at least 2 bytes long: "" becomes empty, a lone " stays.
Text StripAllQuotes(Text text);

// Takes one enclosing pair off a text of at least 3 bytes; "" stays.
Text StripQuotePair(Text text);

// The text with at most one enclosing pair taken off and one put on: how the
// settings file stores a text value.
Text QuoteValue(Text text);

// ---- name checks ----

// Whether a folder text may name a subfolder: not empty, and none of / , ; *
// ? " < > | where a character begins (\ and : pass).
Flag IsValidFolderText(const CodePage& cp, const Text& text);

// Whether a text may stand in a file name: not empty, and none of \ / : , ;
// * ? " < > | where a character begins.
Flag IsValidNameText(const CodePage& cp, const Text& text);

}  // namespace textutil
