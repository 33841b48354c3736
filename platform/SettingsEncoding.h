// The encodings a settings file may have, told from its bytes, and the text
// the settings engine works on: the file's own bytes for the ANSI code page,
// UTF-8 for the Unicode encodings. Every file comes back byte for byte when
// its text is encoded again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class SettingsEncoding {
  Ansi,          // the system's ANSI code page, byte for byte (plain ASCII and a new file too)
  Utf8,          // UTF-8 without a byte-order mark, as Notepad saves a file by default
  Utf8Marked,    // UTF-8 after the mark EF BB BF
  Utf16Marked,   // UTF-16 little-endian after the mark FF FE
};

struct SettingsText {
  SettingsEncoding encoding = SettingsEncoding::Ansi;
  // Ansi: the file's bytes; otherwise UTF-8 without the mark, in which a
  // UTF-16 unit that pairs with none is carried as the three bytes of its
  // number.
  std::string text;
  // UTF-16 only: a last byte that makes no whole unit, kept as it was.
  std::string strayByte;
};

// A file that begins with the UTF-8 mark, or whose bytes are valid UTF-8 and
// hold one above 0x7F, is UTF-8; one that begins with FF FE is UTF-16; any
// other is in the ANSI code page (plain ASCII included).
SettingsText DecodeSettings(std::string bytes);

// The file's bytes for `text`, with its encoding's mark.
std::string EncodeSettings(const SettingsText& text);

// Whether `text` is UTF-8 by the standard: no overlong forms, no surrogates,
// nothing above U+10FFFF, no character cut short.
bool IsUtf8(std::string_view text);

bool IsAscii(std::string_view text);

// How many bytes of `text` remain without a UTF-8 character that was cut
// short at its end (a value cut to its first 2047 bytes).
std::size_t WithoutCutCharacter(std::string_view text);

// `text` as a UTF-8 file can hold it: a byte that begins no UTF-8 character,
// and a surrogate carried as its three bytes, become "?" each. `exact` is
// set false when anything had to change.
std::string AsUtf8File(std::string_view text, bool& exact);

// The same for a UTF-16 file, which holds a surrogate that pairs with none.
std::string AsUtf16File(std::string_view text, bool& exact);

}  // namespace platform
