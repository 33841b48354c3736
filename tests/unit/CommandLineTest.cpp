#include "CommandLine.h"

#include <gtest/gtest.h>

using textutil::SplitCommandLine;
using textutil::CodePage;
using Words = std::vector<std::string>;

namespace {

struct SplitCase {
  const char* name;
  const char* line;
  Words arguments;
};

const SplitCase kCases[] = {
    {"no arguments", "prog.exe", {}},
    {"only blanks after the program", "prog.exe   \t ", {}},
    {"quoted program", "\"C:\\Program Files\\prog.exe\" a b", {"a", "b"}},
    {"quoted path with spaces", "p \"C:\\My Data\\report.txt\"", {"C:\\My Data\\report.txt"}},
    {"unquoted path with spaces", "p C:\\My Data\\report.txt", {"C:\\My", "Data\\report.txt"}},
    {"adjacent quote pair between words", "p a \"\" b", {"a", "b"}},
    {"several quote pairs between words", "p a \"\"\"\" \"\" b", {"a", "b"}},
    {"quote pair at the end", "p a \"\"", {"a"}},
    {"lone quote at the end", "p a \"", {"a"}},
    {"backslash before a closing quote", "p \"C:\\Data\\\" next", {"C:\\Data\\", "next"}},
    {"quoted stretch inside a word", "p ab\"c d\"ef g", {"abc def", "g"}},
    {"unclosed stretch runs to the end", "p \"a b", {"a b"}},
    {"quote pair inside a word is an empty stretch", "p a\"\"b", {"ab"}},
    {"control characters separate words", "p a\x01\x1F\x7f b\x0B\x0C", {"a", "\x7f", "b"}},
    {"blanks inside quotes belong to the word", "p \"\t a \"", {"\t a "}},
    {"high bytes are word characters", "p \xE9t\xE9", {"\xE9t\xE9"}},
};

TEST(SplitCommandLine, Table) {
  for (const auto& c : kCases) {
    EXPECT_EQ(SplitCommandLine(CodePage::SingleByte(), c.line), c.arguments) << c.name;
  }
}

TEST(SplitCommandLine, DoubleByteCharactersStepAsOne) {
  const auto cp932 = CodePage::Cp932();
  // KATAKANA SO (0x83 0x5C) before a closing quote and PO (0x83 0x7C): their
  // second bytes are no backslash or bar, and the quote still closes.
  EXPECT_EQ(SplitCommandLine(cp932, "p \"C:\\\x83\\\x83|\\a b.txt\" c"),
            (Words{"C:\\\x83\\\x83|\\a b.txt", "c"}));
  EXPECT_EQ(SplitCommandLine(cp932, "p \x83\\ \x83|"), (Words{"\x83\\", "\x83|"}));
}

}  // namespace
