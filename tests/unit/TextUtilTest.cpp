#include "TextUtil.h"

#include <gtest/gtest.h>

#include <climits>

using namespace textutil;

namespace {

struct QuoteCase {
  const char* argument;
  const char* allQuotes;
  const char* quotePair;
  const char* quoted;
};

const QuoteCase kQuoteCases[] = {
    {"", "", "", "\"\""},
    {"\"", "\"", "\"", "\"\"\""},
    {"\"\"", "", "\"\"", "\"\"\"\""},
    {"\"\"\"", "\"", "\"", "\"\"\""},
    {"\"\"\"\"", "", "\"\"", "\"\"\"\""},
    {"\"x\"", "x", "x", "\"x\""},
    {"\"\"\"x\"\"\"", "x", "\"\"x\"\"", "\"\"\"x\"\"\""},
    {"x", "x", "x", "\"x\""},
    {"\"abc", "\"abc", "\"abc", "\"\"abc\""},
    {"abc\"", "abc\"", "abc\"", "\"abc\"\""},
    {"a\"b", "a\"b", "a\"b", "\"a\"b\""},
    {"\"a\"b\"", "a\"b", "a\"b", "\"a\"b\""},
};

TEST(QuoteOperations, Table) {
  for (const auto& c : kQuoteCases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(StripAllQuotes(c.argument), c.allQuotes);
    EXPECT_EQ(StripQuotePair(c.argument), c.quotePair);
    EXPECT_EQ(QuoteValue(c.argument), c.quoted);
  }
}

TEST(ZeroPad, Table) {
  const struct {
    std::int32_t number, width;
    const char* expected;
  } cases[] = {
      {1, 2, "01"},   {9, 2, "09"},     {10, 2, "10"},   {100, 2, "100"},
      {0, 2, "00"},   {-5, 2, "-5"},    {-10, 2, "-10"}, {-5, 3, "0-5"},
      {7, 0, "7"},    {7, -1, "7"},     {INT_MIN, 2, "-2147483648"},
      {INT_MAX, 12, "002147483647"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZeroPad(c.number, c.width), c.expected) << c.number << " width " << c.width;
  }
}

TEST(Flags, OnlyTheByteOneIsTrueAndOnlyZeroIsFalse) {
  EXPECT_EQ(BoolToInt(1), 1);
  for (Flag other : {0, 2, 255}) EXPECT_EQ(BoolToInt(other), 0) << int(other);
  for (std::int32_t value : {1, -1, INT_MIN, INT_MAX}) EXPECT_EQ(IntToBool(value), 1) << value;
  EXPECT_EQ(IntToBool(0), 0);
}

TEST(NameChecks, EmptyIsInvalidAndPlainTextsAreValid) {
  const auto cp = CodePage::SingleByte();
  EXPECT_FALSE(IsValidFolderText(cp, ""));
  EXPECT_FALSE(IsValidNameText(cp, ""));
  for (const char* text : {" ", ".", "..", "report", "r\xC3\xA9sum\xC3\xA9", "a\tb", "-_~"}) {
    EXPECT_TRUE(IsValidFolderText(cp, text)) << text;
    EXPECT_TRUE(IsValidNameText(cp, text)) << text;
  }
  EXPECT_TRUE(IsValidFolderText(cp, "a\\b"));
  EXPECT_FALSE(IsValidNameText(cp, "a\\b"));
  EXPECT_TRUE(IsValidFolderText(cp, "C:"));
  EXPECT_FALSE(IsValidNameText(cp, "C:"));
}

TEST(NameChecks, EachForbiddenCharacterAnywhere) {
  const auto cp = CodePage::SingleByte();
  for (char ch : std::string("/,;*?\"<>|")) {
    for (const std::string& text : {std::string(1, ch), ch + std::string("ab"),
                                   "a" + std::string(1, ch) + "b", "ab" + std::string(1, ch)}) {
      EXPECT_FALSE(IsValidFolderText(cp, text)) << text;
      EXPECT_FALSE(IsValidNameText(cp, text)) << text;
    }
  }
}

TEST(NameChecks, SecondBytesOfDoubleByteCharactersAreNoCharacters) {
  const auto cp932 = CodePage::Cp932();
  const std::string so = "\x83\x5C";  // KATAKANA LETTER SO
  const std::string po = "\x83\x7C";  // KATAKANA LETTER PO
  for (const std::string& text : {so, po, so + po, "\x81\x81" + so}) {
    EXPECT_TRUE(IsValidFolderText(cp932, text));
    EXPECT_TRUE(IsValidNameText(cp932, text));
  }
  EXPECT_FALSE(IsValidNameText(cp932, so + "\\"));  // the last byte begins a character
  EXPECT_FALSE(IsValidNameText(cp932, po + "|"));
  EXPECT_TRUE(IsValidNameText(cp932, "a\x83"));  // a lead byte at the end stands alone
  // In a single-byte code page the same bytes hold a backslash.
  EXPECT_FALSE(IsValidNameText(CodePage::SingleByte(), so));
  EXPECT_TRUE(IsValidFolderText(CodePage::SingleByte(), so));
  // UTF-8 has no ASCII trail bytes.
  EXPECT_TRUE(IsValidNameText(CodePage::Utf8(), "\xE3\x82\xBD"));
  EXPECT_FALSE(IsValidNameText(CodePage::Utf8(), "\xE3\x82\xBD/"));
}

TEST(CharacterSearch, RunsOfLeadBytesPairUpFromTheStart) {
  const auto cp932 = CodePage::Cp932();
  // Three lead bytes then a backslash: the backslash is the second byte of
  // the second character. Two lead bytes then a backslash: it stands alone.
  EXPECT_EQ(FindChar(cp932, "\x81\x81\x81\\", '\\'), std::string::npos);
  EXPECT_EQ(FindChar(cp932, "\x81\x81\\", '\\'), 2u);
  EXPECT_EQ(FindChar(cp932, "\x83\\x\\", '\\'), 3u);
  EXPECT_EQ(FindLastOf(cp932, "a\\b\x83\\", "\\:"), 1u);
  EXPECT_EQ(FindLastOf(CodePage::SingleByte(), "a\\b\x83\\", "\\:"), 4u);
}

// A lead byte pairs with the byte after it, but never with a zero byte (the
// end of a C string) and never past the end of the text.
TEST(CharacterSearch, LeadByteBeforeZeroOrAtTheEndStandsAlone) {
  const auto cp932 = CodePage::Cp932();
  EXPECT_EQ(CharLength(cp932, std::string("\x83\0\\", 3), 0), 1u);
  EXPECT_EQ(CharLength(cp932, "\x83", 0), 1u);
  EXPECT_EQ(CharLength(cp932, "\x83\\", 0), 2u);
  EXPECT_EQ(FindChar(cp932, std::string("\x83\0\\", 3), '\\'), 2u);
}

}  // namespace
