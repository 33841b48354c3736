#include "SettingsEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::SettingsEncoding;
using namespace std::string_literals;

// Each UTF-16 unit of an ASCII text, little-endian.
std::string Utf16(const std::string& ascii) {
  std::string bytes;
  for (const char c : ascii) bytes += std::string(1, c) + '\0';
  return bytes;
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  SettingsEncoding encoding;
  std::string text;
};

const DecodeCase kDecodeCases[] = {
    {"no bytes", "", SettingsEncoding::Ansi, ""},
    {"plain ASCII", "[S]\r\nK=v\r\n", SettingsEncoding::Ansi, "[S]\r\nK=v\r\n"},
    {"UTF-8 without mark", "[S]\r\nK=\xC3\x84rchiv\r\n", SettingsEncoding::Utf8, "[S]\r\nK=\xC3\x84rchiv\r\n"},
    {"UTF-8 mark", "\xEF\xBB\xBF[S]\r\n", SettingsEncoding::Utf8Marked, "[S]\r\n"},
    {"the mark decides", "\xEF\xBB\xBFK=\xC4", SettingsEncoding::Utf8Marked, "K=\xC4"},
    {"UTF-16 mark", "\xFF\xFE" + Utf16("[S]\r\nK=v"), SettingsEncoding::Utf16Marked, "[S]\r\nK=v"},
    {"UTF-16 beyond the BMP", "\xFF\xFE\x3C\xD8\x89\xDF", SettingsEncoding::Utf16Marked, "\xF0\x9F\x8E\x89"},
    {"UTF-16 lone surrogate", "\xFF\xFE\x00\xD8"s + Utf16("A"), SettingsEncoding::Utf16Marked, "\xED\xA0\x80" "A"},
    // What is not UTF-8 by the standard is the ANSI code page's.
    {"code page 1252", "K=\xC4rchiv", SettingsEncoding::Ansi, "K=\xC4rchiv"},
    {"code page 932", "K=\x83\x41", SettingsEncoding::Ansi, "K=\x83\x41"},
    {"overlong form", "K=\xC0\xAF", SettingsEncoding::Ansi, "K=\xC0\xAF"},
    {"surrogate in UTF-8", "K=\xED\xA0\x80", SettingsEncoding::Ansi, "K=\xED\xA0\x80"},
    {"character cut short", "K=\xE3\x82", SettingsEncoding::Ansi, "K=\xE3\x82"},
    {"beyond U+10FFFF", "K=\xF4\x90\x80\x80", SettingsEncoding::Ansi, "K=\xF4\x90\x80\x80"},
    {"UTF-16 big-endian is no encoding of its own", "\xFE\xFF\0["s, SettingsEncoding::Ansi, "\xFE\xFF\0["s},
};

TEST(DecodeSettings, EncodingFromTheBytes) {
  for (const DecodeCase& c : kDecodeCases) {
    const platform::SettingsText decoded = platform::DecodeSettings(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding) << c.what;
    EXPECT_EQ(decoded.text, c.text) << c.what;
  }
}

// Every file comes back byte for byte, whatever is in it.
TEST(EncodeSettings, EveryFileComesBack) {
  for (const DecodeCase& c : kDecodeCases) {
    EXPECT_EQ(platform::EncodeSettings(platform::DecodeSettings(c.bytes)), c.bytes) << c.what;
  }
  const std::string odd = "\xFF\xFE" + Utf16("[S]") + "x";  // a last byte that makes no unit
  EXPECT_EQ(platform::DecodeSettings(odd).text, "[S]");
  EXPECT_EQ(platform::EncodeSettings(platform::DecodeSettings(odd)), odd);
}

TEST(EncodeSettings, NewTextInTheFilesEncoding) {
  EXPECT_EQ(platform::EncodeSettings({SettingsEncoding::Utf16Marked, "K=\xC3\xA9\r\n", ""}),
            "\xFF\xFE" "K\0=\0\xE9\0\r\0\n\0"s);
  EXPECT_EQ(platform::EncodeSettings({SettingsEncoding::Utf8Marked, "K=1", ""}), "\xEF\xBB\xBFK=1");
}

TEST(WithoutCutCharacter, OnlyACharacterCutShortGoes) {
  const struct {
    std::string text;
    std::size_t kept;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xE3\x82\xA2", 4},          // ア whole
      {"a\xE3\x82", 1},              // ア cut after two of its bytes
      {"a\xE3", 1},                  // after one
      {"a\xF0\x9F\x8E", 1},          // a four-byte character cut
      {"a\xC3\xA9", 3},
      {"a\xED\xA0\x80", 4},          // a surrogate's three bytes are whole
      {"\x83\x41\x83", 3},           // not UTF-8 at all: nothing is taken for a cut
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::WithoutCutCharacter(c.text), c.kept) << testing::PrintToString(c.text);
  }
}

// What a UTF-8 file cannot hold becomes "?"; a UTF-16 file holds a lone
// surrogate.
TEST(AsUnicodeFile, WhatTheFileCannotHold) {
  const struct {
    std::string text;
    std::string utf8, utf16;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"\xD0\x91\xD1\x8D", "\xD0\x91\xD1\x8D", "\xD0\x91\xD1\x8D"},
      {"a\xED\xB2\x83" "b", "a?b", "a\xED\xB2\x83" "b"},
      {"a\x83" "b", "a?b", "a?b"},
      // The halves of 🎉 each as three bytes are that one character in UTF-16.
      {"\xED\xA0\xBC\xED\xBE\x89", "??", "\xF0\x9F\x8E\x89"},
  };
  for (const auto& c : cases) {
    bool exact8 = true, exact16 = true;
    EXPECT_EQ(platform::AsUtf8File(c.text, exact8), c.utf8);
    EXPECT_EQ(platform::AsUtf16File(c.text, exact16), c.utf16);
    EXPECT_EQ(exact8, c.utf8 == c.text);
    EXPECT_EQ(exact16, c.utf16.find('?') == std::string::npos || c.text.find('?') != std::string::npos);
  }
}

}  // namespace
