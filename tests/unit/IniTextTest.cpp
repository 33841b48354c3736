#include "IniText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using textutil::IniText;
using namespace std::string_literals;

struct ReadCase {
  const char* what;
  std::string file;
  std::string section;
  std::string key;
  std::string fallback;
  std::string expected;
};

void ExpectReads(const ReadCase* begin, const ReadCase* end) {
  for (const ReadCase* c = begin; c != end; ++c) {
    EXPECT_EQ(IniText(c->file).Read(c->section, c->key, c->fallback), c->expected) << c->what;
  }
}

TEST(IniTextRead, ValuesAndFallbacks) {
  const ReadCase cases[] = {
      {"plain value", "[S]\r\nK=abc\r\n", "S", "K", "fb", "abc"},
      {"double quotes removed", "[S]\r\nK=\"yyyy mm\"\r\n", "S", "K", "fb", "yyyy mm"},
      {"single quotes removed", "[S]\r\nK='abc'\r\n", "S", "K", "fb", "abc"},
      {"only one pair removed", "[S]\r\nK=\"\"x\"\"\r\n", "S", "K", "fb", "\"x\""},
      {"lone quote kept", "[S]\r\nK=\"\r\n", "S", "K", "fb", "\""},
      {"quote on one side kept", "[S]\r\nK=\"abc\r\n", "S", "K", "fb", "\"abc"},
      {"unequal quotes kept", "[S]\r\nK=\"abc'\r\n", "S", "K", "fb", "\"abc'"},
      {"two quotes are the empty text", "[S]\r\nK=\"\"\r\n", "S", "K", "fb", ""},
      {"empty value is no fallback", "[S]\r\nK=\r\n", "S", "K", "fb", ""},
      {"blank value is empty", "[S]\r\nK= \t \r\n", "S", "K", "fb", ""},
      {"blanks around key and value", "[S]\r\n \tK \t= \t a b \t\r\n", "S", "K", "fb", "a b"},
      {"blanks inside quotes kept", "[S]\r\nK= \" 1 \" \r\n", "S", "K", "fb", " 1 "},
      {"value holds '='", "[S]\r\nK=a=b\r\n", "S", "K", "fb", "a=b"},
      {"names ignore letter case", "[Velkorane]\r\nMoveStampType=x\r\n", "vELKORANE",
       "movestamptype", "fb", "x"},
      {"no bytes (no file) give the fallback", "", "S", "K", "fb", "fb"},
      {"missing section", "[T]\r\nK=v\r\n", "S", "K", "fb", "fb"},
      {"missing key", "[S]\r\nJ=v\r\n", "S", "K", "fb", "fb"},
      {"key of the next section", "[S]\r\nJ=v\r\n[T]\r\nK=w\r\n", "S", "K", "fb", "fb"},
      {"key before any header", "K=v\r\n[S]\r\n", "S", "K", "fb", "fb"},
      {"fallback loses trailing spaces", "", "S", "K", "a b  ", "a b"},
      {"fallback keeps leading blanks and tabs", "", "S", "K", " a\t", " a\t"},
      // As the profile functions give it: a text passed on through a section
      // that lacks the key reads as a stored one would.
      {"fallback loses one pair of quotes", "", "S", "K", "\"\"x\"\"", "\"x\""},
      {"fallback loses single quotes", "", "S", "K", "'q'  ", "q"},
      {"fallback of a lone quote kept", "", "S", "K", "\"", "\""},
      {"stored value keeps trailing spaces inside quotes", "[S]\r\nK=\"a  \"\r\n", "S", "K",
       "fb", "a  "},
      // A value is handed over as a C string: it ends at a zero byte, and
      // the quotes are looked for in what is left.
      {"value ends at a zero byte", "[S]\r\nK=ab\0cd\r\n"s, "S", "K", "fb", "ab"},
      {"nothing before the zero byte", "[S]\r\nK=\0x\r\n"s, "S", "K", "fb", ""},
      {"quotes before the zero byte removed", "[S]\r\nK=\"a\"\0b\r\n"s, "S", "K", "fb",
       "a"},
      {"fallback ends at a zero byte", "", "S", "K", "a \0b"s, "a"},
  };
  ExpectReads(std::begin(cases), std::end(cases));
}

TEST(IniTextRead, LineForms) {
  const ReadCase cases[] = {
      {"LF line ends", "[A]\nK=1\n[S]\nK=2\n", "S", "K", "fb", "2"},
      {"CR line ends", "[A]\rK=1\r[S]\rK=2\r", "S", "K", "fb", "2"},
      {"mixed line ends", "[A]\rK=1\n[S]\r\nK=2", "S", "K", "fb", "2"},
      {"no final line end", "[S]\r\nK=2", "S", "K", "fb", "2"},
      {"blank lines", "\r\n[S]\r\n\r\n  \r\nK=2\r\n", "S", "K", "fb", "2"},
      {"comment line", "[S]\r\n;K=1\r\n  ; K=3\r\nK=2\r\n", "S", "K", "fb", "2"},
      {"commented key only", "[S]\r\n;K=1\r\n", "S", "K", "fb", "fb"},
      {"line without '='", "[S]\r\nK\r\nK=2\r\n", "S", "K", "fb", "2"},
      {"repeated key: first wins", "[S]\r\nK=1\r\nK=2\r\n", "S", "K", "fb", "1"},
      {"repeated section: first wins", "[S]\r\nK=1\r\n[S]\r\nK=2\r\n", "S", "K", "fb", "1"},
      {"repeated section: later one ignored", "[S]\r\nJ=1\r\n[s]\r\nK=2\r\n", "S", "K", "fb",
       "fb"},
      {"blanks around and inside header", "  [ S\t]  \r\nK=2\r\n", "S", "K", "fb", "2"},
      {"text after ']' ignored", "[S] ; note\r\nK=2\r\n", "S", "K", "fb", "2"},
      {"name holding ']'", "[[x]y]\r\nK=2\r\n", "[x]y", "K", "fb", "2"},
      {"header without ']'", "[S\r\nK=2\r\n", "S", "K", "fb", "2"},
      {"'[' later in a line is no header", "[S]\r\nJ=[T]\r\nK=2\r\n", "S", "K", "fb", "2"},
  };
  ExpectReads(std::begin(cases), std::end(cases));
}

TEST(IniTextRead, LongValueIsCutTo2047Bytes) {
  const std::string value(3000, 'v');
  const std::string cut(2047, 'v');
  const ReadCase cases[] = {
      {"3000 bytes", "[S]\r\nK=" + value + "\r\n", "S", "K", "fb", cut},
      {"quotes removed before the cut", "[S]\r\nK=\"" + value + "\"\r\n", "S", "K", "fb", cut},
      {"2047 bytes kept whole", "[S]\r\nK=" + cut + "\r\n", "S", "K", "fb", cut},
      {"long fallback", "", "S", "K", value, cut},
  };
  ExpectReads(std::begin(cases), std::end(cases));
}

struct WriteCase {
  const char* what;
  std::string before;
  std::string section;
  std::string key;
  std::string value;
  std::string after;
};

TEST(IniTextWrite, ExactBytes) {
  const WriteCase cases[] = {
      {"empty file", "", "S", "K", "V", "[S]\r\nK=V\r\n"},
      {"new section at the end", "[A]\r\nX=1\r\n", "S", "K", "V", "[A]\r\nX=1\r\n[S]\r\nK=V\r\n"},
      {"new section, no final line end", "[A]\r\nX=1", "S", "K", "V",
       "[A]\r\nX=1\r\n[S]\r\nK=V\r\n"},
      {"new section after blank and comment lines", "[A]\r\nX=1\r\n\r\n;end\r\n", "S", "K", "V",
       "[A]\r\nX=1\r\n\r\n;end\r\n[S]\r\nK=V\r\n"},
      {"new section in an LF file", "[A]\nX=1\n", "S", "K", "V", "[A]\nX=1\n[S]\r\nK=V\r\n"},
      {"new section in a CR file", "[A]\rX=1\r", "S", "K", "V", "[A]\rX=1\r[S]\r\nK=V\r\n"},
      {"new key when other sections follow", "[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n", "S", "K", "V",
       "[S]\r\nA=1\r\nB=2\r\nK=V\r\n[T]\r\nC=3\r\n"},
      {"new key before closing blank and comment lines",
       "[S]\r\nA=1\r\n;note\r\n\r\n[T]\r\n", "S", "K", "V",
       "[S]\r\nA=1\r\nK=V\r\n;note\r\n\r\n[T]\r\n"},
      {"new key in a section without keys", "[S]\r\n\r\n[T]\r\n", "S", "K", "V",
       "[S]\r\nK=V\r\n\r\n[T]\r\n"},
      {"new key after a header without line end", "[S]", "S", "K", "V", "[S]\r\nK=V\r\n"},
      {"new key after a last line without line end", "[S]\r\nA=1", "S", "K", "V",
       "[S]\r\nA=1\r\nK=V\r\n"},
      {"new key in an LF file", "[S]\nA=1\n[T]\n", "S", "K", "V", "[S]\nA=1\nK=V\r\n[T]\n"},
      {"value replaced, other lines untouched", "; top\r\n[S]\r\nA=1\r\nK=old\r\nB=2\r\n", "S",
       "K", "new", "; top\r\n[S]\r\nA=1\r\nK=new\r\nB=2\r\n"},
      {"value replaced: the line is key=value, the key spelled as it was", "[s]\r\n  mOVE K =  old  \r\n",
       "S", "Move k", "new", "[s]\r\nmOVE K=new\r\n"},
      {"names passed with blanks around them", "[S]\r\nK=old\r\n", " S\t", "\tK ", "new",
       "[S]\r\nK=new\r\n"},
      {"empty value replaced", "[S]\r\nK=\r\n", "S", "K", "V", "[S]\r\nK=V\r\n"},
      {"value replaced by the empty text", "[S]\r\nK=old\r\n", "S", "K", "", "[S]\r\nK=\r\n"},
      {"value replaced in an LF file", "[S]\nK=old\nB=2\n", "S", "K", "new", "[S]\nK=new\nB=2\n"},
      {"value replaced in a CR file", "[S]\rK=old\rB=2\r", "S", "K", "new", "[S]\rK=new\rB=2\r"},
      {"value replaced on a last line without line end", "[S]\r\nK=old", "S", "K", "new",
       "[S]\r\nK=new"},
      {"repeated key: first replaced", "[S]\r\nK=1\r\nK=2\r\n", "S", "K", "V",
       "[S]\r\nK=V\r\nK=2\r\n"},
      {"repeated section: first one written", "[S]\r\nA=1\r\n[T]\r\n[S]\r\nK=2\r\n", "S", "K",
       "V", "[S]\r\nA=1\r\nK=V\r\n[T]\r\n[S]\r\nK=2\r\n"},
      {"commented key is no key", "[S]\r\n;K=1\r\n", "S", "K", "V", "[S]\r\nK=V\r\n;K=1\r\n"},
      {"value stored exactly as passed", "", "S", "K", "\"a b\" ", "[S]\r\nK=\"a b\" \r\n"},
  };
  for (const auto& c : cases) {
    IniText ini(c.before);
    ini.Write(c.section, c.key, c.value);
    EXPECT_EQ(ini.Bytes(), c.after) << c.what;
  }
}

// The tool's first run writes its options one after another into a fresh file.
TEST(IniTextWrite, SuccessiveWritesBuildOneSection) {
  IniText ini;
  ini.Write("Velkorane", "MoveStampType", "\"yyyymmdd\"");
  ini.Write("Velkorane", "MovePrefix", "0");
  ini.Write("Backup", "MovePrefix", "1");
  ini.Write("Velkorane", "MoveMoveFolder", "\"\"");
  ini.Write("velkorane", "moveprefix", "1");
  EXPECT_EQ(ini.Bytes(),
            "[Velkorane]\r\nMoveStampType=\"yyyymmdd\"\r\nMovePrefix=1\r\n"
            "MoveMoveFolder=\"\"\r\n[Backup]\r\nMovePrefix=1\r\n");
  EXPECT_EQ(ini.Read("Velkorane", "MoveStampType", "x"), "yyyymmdd");
  EXPECT_EQ(ini.Read("Velkorane", "MoveMoveFolder", "x"), "");
  EXPECT_EQ(ini.Read("Backup", "MovePrefix", "x"), "1");
}

}  // namespace

namespace {

// ア (0x83 0x41) and ヂ (0x83 0x61) differ only in a second byte that reads
// as a letter byte by byte: in code page 932 they are different names.
TEST(IniTextNames, SecondBytesAreNoLetters) {
  const std::string bytes = "[\x83\x41]\r\nK=1\r\n";
  EXPECT_EQ(textutil::IniText(bytes, textutil::CodePage::Cp932()).Read("\x83\x61", "K", "fb"), "fb");
  EXPECT_EQ(textutil::IniText(bytes, textutil::CodePage::Cp932()).Read("\x83\x41", "k", "fb"), "1");
  EXPECT_EQ(textutil::IniText(bytes).Read("\x83\x61", "K", "fb"), "1");
}

}  // namespace

namespace {

// Letters beyond ASCII: their case is the system's business, which the text
// is given as a fold; without one only ASCII letters fold.
TEST(IniTextNames, FoldOfTheSystem) {
  const auto latin = [](std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
      const auto b = static_cast<unsigned char>(c);
      if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) c = static_cast<char>(b + 0x20);
    }
    return folded;
  };
  const std::string bytes = "[\xC4pfel]\r\nK=1\r\n";
  EXPECT_EQ(IniText(bytes).Read("\xE4PFEL", "k", "fb"), "fb");
  IniText folded(bytes, textutil::CodePage::SingleByte(), latin);
  EXPECT_EQ(folded.Read("\xE4PFEL", "k", "fb"), "1");
  folded.Write("\xE4pfel", "J", "2");  // into the section that is there
  EXPECT_EQ(folded.Bytes(), "[\xC4pfel]\r\nK=1\r\nJ=2\r\n");
}

}  // namespace
