// The settings store of the POSIX build against the system's profile functions
// under Wine: the same cases go through both, and their reads, write results
// and final file bytes must agree, apart from the listed disagreements, where
// the store keeps to its own rules and Wine's differing result is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "IniTextRun.h"
#include "SequenceFormat.h"
#include "WineProbe.h"

namespace differential {
namespace {

WineProbe* g_wine = nullptr;

class WineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      probe_ = std::make_unique<WineProbe>();
      g_wine = probe_.get();
    } catch (const std::exception& e) {
      setupError_ = e.what();
    }
  }
  void TearDown() override {
    g_wine = nullptr;
    probe_.reset();
  }
  const std::string& SetupError() const { return setupError_; }

 private:
  std::unique_ptr<WineProbe> probe_;
  std::string setupError_;
};

WineEnvironment* g_environment = nullptr;

// Wine's results of the cases, or a failure when Wine cannot run them.
std::vector<CaseResult> RunUnderWine(const std::vector<Case>& cases,
                                     const std::string& lang = "en_US.UTF-8") {
  if (!g_wine) throw std::runtime_error("Wine is not ready: " + g_environment->SetupError());
  return g_wine->Run(cases, lang);
}

Operation R(std::string section, std::string key, std::string fallback) {
  return {false, std::move(section), std::move(key), std::move(fallback)};
}
Operation W(std::string section, std::string key, std::string value) {
  return {true, std::move(section), std::move(key), std::move(value)};
}

std::string Describe(const Case& c) {
  std::ostringstream out;
  out << "case " << c.name << "\n  file before: "
      << (c.initialBytes ? "\"" + Escape(*c.initialBytes) + "\"" : std::string("none"));
  for (std::size_t i = 0; i < c.operations.size(); ++i) {
    const Operation& op = c.operations[i];
    out << "\n  " << i << ": " << (op.isWrite ? "W " : "R ") << "[" << Escape(op.section) << "] "
        << Escape(op.key) << " \"" << Escape(op.text) << "\"";
  }
  return out.str();
}

std::string DescribeFile(const std::optional<std::string>& bytes) {
  return bytes ? "\"" + Escape(*bytes) + "\"" : std::string("no file");
}

// Every way in which two results of one case differ, or nothing.
std::string Differences(const CaseResult& expected, const CaseResult& actual,
                        const char* expectedName, const char* actualName) {
  std::ostringstream out;
  const std::size_t steps = std::max(expected.steps.size(), actual.steps.size());
  for (std::size_t i = 0; i < steps; ++i) {
    const Step* e = i < expected.steps.size() ? &expected.steps[i] : nullptr;
    const Step* a = i < actual.steps.size() ? &actual.steps[i] : nullptr;
    if (e && a && *e == *a) continue;
    out << "\n  step " << i << ": " << expectedName << " \"" << (e ? Escape(e->text) : "-")
        << "\", " << actualName << " \"" << (a ? Escape(a->text) : "-") << "\"";
  }
  if (expected.finalBytes != actual.finalBytes) {
    out << "\n  file after: " << expectedName << " " << DescribeFile(expected.finalBytes) << ",\n"
        << "              " << actualName << " " << DescribeFile(actual.finalBytes);
  }
  return out.str();
}

// Runs the cases under Wine and natively; each must agree.
void ExpectAgreement(const std::vector<Case>& cases, const std::string& lang = "en_US.UTF-8") {
  const std::vector<CaseResult> wine = RunUnderWine(cases, lang);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The Japanese locale gives Wine's processes code page 932.
    const textutil::CodePage cp = lang.rfind("ja_JP", 0) == 0 ? textutil::CodePage::Cp932()
                                                             : textutil::CodePage::SingleByte();
    const std::string differences =
        Differences(wine[i], RunOnIniText(cases[i], cp), "Wine", "store");
    EXPECT_TRUE(differences.empty()) << Describe(cases[i]) << differences;
  }
}

const std::string kLong3000 = [] {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}();

TEST(StoreAgainstWine, EdgeCases) {
  const std::vector<Case> cases = {
      {"quotes",
       "[S]\r\nA=\"yyyy mm\"\r\nB='abc'\r\nC=\"\"x\"\"\r\nD=\"\r\nE=\"abc\r\nF=\"abc'\r\n"
       "G=\"\"\r\nH=''\r\nI=\" 1 \"\r\n",
       {R("S", "A", "fb"), R("S", "B", "fb"), R("S", "C", "fb"), R("S", "D", "fb"),
        R("S", "E", "fb"), R("S", "F", "fb"), R("S", "G", "fb"), R("S", "H", "fb"),
        R("S", "I", "fb")}},
      {"empty and blank values", "[S]\r\nK=\r\nL= \t \r\n",
       {R("S", "K", "fb"), R("S", "L", "fb")}},
      {"3000-byte value", "[S]\r\nK=" + kLong3000 + "\r\nQ=\"" + kLong3000 + "\"\r\nE=" +
                              kLong3000.substr(0, 2047) + "\r\n",
       {R("S", "K", "fb"), R("S", "Q", "fb"), R("S", "E", "fb")}},
      {"3000-byte value written", std::nullopt, {W("S", "K", kLong3000), R("S", "K", "fb")}},
      {"3000-byte fallback", "[S]\r\n", {R("S", "K", kLong3000)}},
      {"names ignore letter case", "[Velkorane]\r\nMoveStampType=x\r\n",
       {R("vELKORANE", "movestamptype", "fb"), W("VELKORANE", "MOVESTAMPTYPE", "y"),
        R("Velkorane", "MoveStampType", "fb")}},
      {"letter case beyond ASCII", "[\xC9t\xE9]\r\nCl\xC9=1\r\n",
       {R("\xE9t\xE9", "cl\xE9", "fb"), R("\xC9t\xE9", "Cl\xC9", "fb")}},
      {"missing file", std::nullopt,
       {R("S", "K", "fb"), R("S", "K", "a b  "), R("S", "K", " \ta\t"), R("S", "K", "\t "),
        R("S", "K", "")}},
      {"fallback of a missing section and key", "[S]\r\nK=1\r\n",
       {R("T", "K", "abc   "), R("S", "J", "abc \t "), R("S", "J", "\"abc")}},
      // A fallback loses one enclosing pair of equal quotes, as a stored value
      // does: «""x""» passed on through a section that lacks the key reads «x».
      {"quoted fallback", "[S]\r\nC=\"\"x\"\"\r\n",
       {R("S", "K", "\"q\""), R("S", "K", "'q'  "), R("S", "K", "\"\"x\"\""), R("S", "K", "\"q'"),
        R("S", "K", "\""), R("S", "C", "fb"), R("T", "C", "\"x\"")}},
      {"blanks around keys and values", "[S]\r\n \tK \t= \t a b \t\r\nJ\t=\t\"q\" \r\n",
       {R("S", "K", "fb"), R("S", "J", "fb")}},
      {"blanks around the section name", "  [ S\t]  \r\nK=1\r\n", {R("S", "K", "fb")}},
      {"text after the header", "[S] ; note\r\nK=1\r\n", {R("S", "K", "fb")}},
      {"section name holding ']'", "[[x]y]\r\nK=2\r\n", {R("[x]y", "K", "fb")}},
      {"key of another section", "[S]\r\nJ=1\r\n[T]\r\nK=2\r\n", {R("S", "K", "fb")}},
      {"key before any section", "K=0\r\n[S]\r\nJ=1\r\n", {R("S", "K", "fb")}},
      {"non-breaking space is no blank", "[S]\r\nK=\xA0v\xA0\r\n", {R("S", "K", "fb")}},
      {"new file", std::nullopt, {W("S", "K", "V"), R("S", "K", "fb")}},
      {"new file, first run of the tool", std::nullopt,
       {W("Velkorane", "MoveStampType", "\"yyyymmdd\""),
        W("Velkorane", "MoveStampCharacter", "\"_\""),
        W("Velkorane", "MoveSeparatorNoCharacter", "\"-\""), W("Velkorane", "MovePrefix", "0"),
        W("Velkorane", "MoveOriginalFileName", "0"), W("Velkorane", "MoveMoveFolder", "\"\""),
        W("Backup", "MovePrefix", "1"), R("Velkorane", "MoveMoveFolder", "x")}},
      {"new section at the end", "[A]\r\nX=1\r\n", {W("S", "K", "V")}},
      {"new section, no final line end", "[A]\r\nX=1", {W("S", "K", "V")}},
      {"new key before another section", "[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n",
       {W("S", "K", "V")}},
      {"value replaced", "[S]\r\nA=1\r\nK=old\r\nB=2\r\n", {W("S", "K", "new")}},
      {"value replaced by the empty text", "[S]\r\nK=old\r\n", {W("S", "K", "")}},
      {"value stored as passed", std::nullopt,
       {W("S", "Q", "\"a b\""), W("S", "E", ""), W("S", "T", "a\tb  "), R("S", "Q", "fb"),
        R("S", "T", "fb")}},
      {"comment lines", "; top\r\n[S]\r\n;K=1\r\nJ=2\r\n[T]\r\n",
       {R("S", "K", "fb"), R("S", "J", "fb"), W("S", "K", "V")}},
      {"repeated sections and keys", "[S]\r\nK=1\r\nK=2\r\n[T]\r\nJ=3\r\n[s]\r\nK=4\r\nL=5\r\n",
       {R("S", "K", "fb"), R("S", "L", "fb"), W("S", "K", "V"), W("S", "L", "W")}},
      {"value holding '=' and ';'", "[S]\r\nK=a=b;c\r\n", {R("S", "K", "fb")}},
  };
  ExpectAgreement(cases);
}

// Texts of the Japanese code page (932), with Wine's processes in that code
// page: second bytes equal to "\" and "]" must not count as those characters.
TEST(StoreAgainstWine, JapaneseCodePage) {
  const std::string software = "\x83\x5C\x83\x74\x83\x67";  // ソフト
  const std::string table = "\x95\x5C";                      // 表
  const std::string zo = "\x83\x5D";                         // ゾ, second byte "]"
  const std::vector<Case> cases = {
      {"double-byte names and values",
       "[" + software + "]\r\n" + table + "=\"" + zo + "\"\r\nK=" + software + "\r\n[" + zo +
           "]\r\nK=1\r\n",
       {R(software, table, "fb"), R(software, "K", "fb"), R(zo, "K", "fb"),
        W(zo, table, software), W(table, "K", "\"" + zo + "\""), R(table, "K", "fb")}},
      {"full-width letters keep their case", "[\x82\x81]\r\nK=1\r\n",  // ａ
       {R("\x82\x60", "K", "fb")}},                                     // Ａ
  };
  ExpectAgreement(cases, "ja_JP.UTF-8");
}

// Two double-byte characters whose second bytes are "A" and "a" are different
// names, not letter-case variants of one name.
TEST(StoreAgainstWine, SecondBytesAreNoLetters) {
  const std::vector<Case> cases = {
      {"ア is not ヂ", "[\x83\x41]\r\nK=1\r\n", {R("\x83\x61", "K", "fb")}},
  };
  ExpectAgreement(cases, "ja_JP.UTF-8");
}

// Names passed with blanks around them: blanks around a key are no part of it,
// and what was written must be found again by the next read and write.
TEST(StoreAgainstWine, BlanksAroundPassedNames) {
  const std::vector<Case> cases = {
      {"key with blanks", "[S]\r\n",
       {W("S", " K\t", "v"), R("S", " K\t", "fb"), R("S", "K", "fb"), W("S", " K\t", "w")}},
      {"section with blanks", std::nullopt,
       {W(" B ", "K", "v"), R(" B ", "K", "fb"), W(" B ", "K", "w")}},
      {"blanks around '=' in the file", "[S]\r\nK = 1 \r\n", {W("S", "K", "2")}},
  };
  ExpectAgreement(cases);
}

// ---- listed disagreements ----

Step ReadGave(std::string text) { return {false, std::move(text)}; }
const Step kWritten{true, "1"};

// A case on which Wine and the store are known to differ. The expected steps
// and file are what the store must give: the rules' result, or where the rules
// leave the matter to the store, the store's own documented choice. The Wine
// steps and file are what Wine 8.0 gives; they are checked too, so that the
// list stays exact.
struct Disagreement {
  bool breaksRule;  // Wine breaks a stated rule (else: a matter left to the store)
  const char* note;
  Case c;
  std::vector<Step> expectedSteps;
  std::optional<std::string> expectedFile;
  std::vector<Step> wineSteps;
  std::optional<std::string> wineFile;
};

const std::vector<Disagreement>& Disagreements() {
  static const std::vector<Disagreement> list = {
      {true, "a fallback of spaces only keeps one space in Wine",
       {"fallback of spaces only", std::nullopt, {R("S", "K", "   "), R("S", "K", " ")}},
       {ReadGave(""), ReadGave("")}, std::nullopt,
       {ReadGave(" "), ReadGave(" ")}, std::nullopt},
      {true, "Wine drops the blanks in front of a value it writes",
       {"written value with blanks in front", std::nullopt,
        {W("S", "K", "  v  "), R("S", "K", "fb")}},
       {kWritten, ReadGave("v")}, "[S]\r\nK=  v  \r\n",
       {kWritten, ReadGave("v")}, "[S]\r\nK=v  \r\n"},
      {true, "Wine keeps the blanks after a value it writes only until a later write "
             "rewrites the file",
       {"written value with blanks after it, then another write", std::nullopt,
        {W("S", "K", "v \t "), W("S", "T", "1"), R("S", "K", "fb")}},
       {kWritten, kWritten, ReadGave("v")}, "[S]\r\nK=v \t \r\nT=1\r\n",
       {kWritten, kWritten, ReadGave("v")}, "[S]\r\nK=v\r\nT=1\r\n"},
      {true, "Wine trims control characters (VT, FF, SUB) around values and keys as blanks",
       {"control characters around a value and a key", "[S]\r\nV=\x0Bv\x0C\r\nU=\x1Au\x1A\r\n\x0BK=1\r\n",
        {R("S", "V", "fb"), R("S", "U", "fb"), R("S", "K", "fb")}},
       {ReadGave("\x0Bv\x0C"), ReadGave("\x1Au\x1A"), ReadGave("fb")},
       "[S]\r\nV=\x0Bv\x0C\r\nU=\x1Au\x1A\r\n\x0BK=1\r\n",
       {ReadGave("v"), ReadGave("u"), ReadGave("1")},
       "[S]\r\nV=\x0Bv\x0C\r\nU=\x1Au\x1A\r\n\x0BK=1\r\n"},
      {false, "Wine rewrites every line with CR LF; the store keeps the lines it does not write",
       {"LF-only file", "[A]\nX=1\n[S]\nK=old\n",
        {R("S", "K", "fb"), W("S", "K", "new"), W("A", "Y", "2"), W("T", "Z", "3")}},
       {ReadGave("old"), kWritten, kWritten, kWritten},
       "[A]\nX=1\nY=2\r\n[S]\nK=new\n[T]\r\nZ=3\r\n",
       {ReadGave("old"), kWritten, kWritten, kWritten},
       "[A]\r\nX=1\r\nY=2\r\n[S]\r\nK=new\r\n[T]\r\nZ=3\r\n"},
      {false, "as for LF, with CR alone",
       {"CR-only file", "[A]\rX=1\r[S]\rK=old\r",
        {R("S", "K", "fb"), R("A", "X", "fb"), W("S", "K", "new"), W("A", "Y", "2"),
         W("T", "Z", "3")}},
       {ReadGave("old"), ReadGave("1"), kWritten, kWritten, kWritten},
       "[A]\rX=1\rY=2\r\n[S]\rK=new\r[T]\r\nZ=3\r\n",
       {ReadGave("old"), ReadGave("1"), kWritten, kWritten, kWritten},
       "[A]\r\nX=1\r\nY=2\r\n[S]\r\nK=new\r\n[T]\r\nZ=3\r\n"},
      {false, "Wine gives the last line of the file a line end when it rewrites it",
       {"value replaced on a last line without line end", "[S]\r\nK=old", {W("S", "K", "new")}},
       {kWritten}, "[S]\r\nK=new", {kWritten}, "[S]\r\nK=new\r\n"},
      {false, "a new key: Wine adds it after comment lines closing the section, the store "
              "after the section's last key line",
       {"comment closing a section", "[S]\r\nJ=2\r\n; end of S\r\n[T]\r\n", {W("S", "K", "V")}},
       {kWritten}, "[S]\r\nJ=2\r\nK=V\r\n; end of S\r\n[T]\r\n",
       {kWritten}, "[S]\r\nJ=2\r\n; end of S\r\nK=V\r\n[T]\r\n"},
      {false, "Wine drops blank lines when it rewrites the file",
       {"blank lines", "\r\n[S]\r\n\r\nK=1\r\n\r\n[T]\r\nJ=2\r\n",
        {R("S", "K", "fb"), W("S", "N", "3"), W("U", "M", "4")}},
       {ReadGave("1"), kWritten, kWritten},
       "\r\n[S]\r\n\r\nK=1\r\nN=3\r\n\r\n[T]\r\nJ=2\r\n[U]\r\nM=4\r\n",
       {ReadGave("1"), kWritten, kWritten},
       "[S]\r\nK=1\r\nN=3\r\n[T]\r\nJ=2\r\n[U]\r\nM=4\r\n"},
      {false, "Wine takes a line without '=' for a key without a value (its read gives the "
              "fallback, its write fills that line); the store passes such lines over",
       {"line without '='", "[S]\r\nK\r\nK=1\r\nL\r\n", {R("S", "K", "fb"), W("S", "L", "x")}},
       {ReadGave("1"), kWritten}, "[S]\r\nK\r\nK=1\r\nL=x\r\nL\r\n",
       {ReadGave("fb"), kWritten}, "[S]\r\nK\r\nK=1\r\nL=x\r\n"},
      {false, "Wine takes a line starting with '[' but without ']' for no header; the store "
              "for a header running to the line end",
       {"header without ']'", "[S]\r\nK=3\r\n[T\r\nK=4\r\n", {R("T", "K", "fb"), R("S", "K", "fb")}},
       {ReadGave("4"), ReadGave("3")}, "[S]\r\nK=3\r\n[T\r\nK=4\r\n",
       {ReadGave("fb"), ReadGave("3")}, "[S]\r\nK=3\r\n[T\r\nK=4\r\n"},
  };
  return list;
}

TEST(StoreAgainstWine, ListedDisagreements) {
  std::vector<Case> cases;
  for (const Disagreement& d : Disagreements()) cases.push_back(d.c);
  const std::vector<CaseResult> wine = RunUnderWine(cases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Disagreement& d = Disagreements()[i];
    const CaseResult expected{d.c.name, d.expectedSteps, d.expectedFile};
    const CaseResult recorded{d.c.name, d.wineSteps, d.wineFile};
    const std::string storeDifferences =
        Differences(expected, RunOnIniText(d.c), "expected", "store");
    EXPECT_TRUE(storeDifferences.empty()) << Describe(d.c) << storeDifferences;
    const std::string wineDifferences = Differences(recorded, wine[i], "listed", "Wine");
    EXPECT_TRUE(wineDifferences.empty())
        << "Wine no longer gives the listed result ("
        << (d.breaksRule ? "Wine breaks a rule: " : "left to the store: ") << d.note << ")\n"
        << Describe(d.c) << wineDifferences;
  }
}

// ---- generated sequences ----

// A fixed generator, so that every run and every machine sees the same cases.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : state_(seed) {}

  // 0 .. n-1.
  std::size_t Below(std::size_t n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((state_ >> 33) % n);
  }
  bool OneIn(std::size_t n) { return Below(n) == 0; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  std::uint64_t state_;
};

// A name in a random letter case.
std::string RandomCase(Generator& g, std::string name) {
  for (char& c : name) {
    if (g.OneIn(4)) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

const std::vector<std::string> kSections = {"Velkorane", "Velkorith", "Backup", "S", "two words"};
const std::vector<std::string> kKeys = {"MoveStampType", "MovePrefix", "CopyMoveFolder", "K",
                                        "key two"};

// Bytes of a text inside a value: no line ends, no NUL.
std::string RandomText(Generator& g, std::size_t length) {
  static const std::string alphabet =
      "abcXYZ019 _-.:/\\\"'=;[]$%\t\xE9\xC9\x81\xFF";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[g.Below(alphabet.size())];
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A value as the tool or a user writes one, without blanks at either end:
// Wine does not store those as passed (listed above), and they would hide
// every other difference.
std::string RandomValue(Generator& g) {
  std::string value;
  switch (g.Below(8)) {
    case 0: value = ""; break;
    case 1: value = "\"" + RandomText(g, g.Below(12)) + "\""; break;
    case 2: value = "'" + RandomText(g, g.Below(12)) + "'"; break;
    case 3: value = "\"\"" + RandomText(g, g.Below(6)) + "\"\""; break;
    case 4: value = g.OneIn(2) ? "\"" : "\"" + RandomText(g, 1 + g.Below(8)); break;
    case 5: value = RandomText(g, 2000 + g.Below(1200)); break;
    case 6: value = std::to_string(static_cast<int>(g.Below(200000)) - 100000); break;
    default: value = RandomText(g, 1 + g.Below(20)); break;
  }
  std::size_t first = 0, end = value.size();
  while (first < end && IsBlank(value[first])) ++first;
  while (end > first && IsBlank(value[end - 1])) --end;
  return value.substr(first, end - first);
}

// A fallback: any text but one that is all spaces (listed above), enclosed
// in quotes now and then.
std::string RandomFallback(Generator& g) {
  for (;;) {
    std::string text = g.OneIn(5) ? std::string() : RandomText(g, 1 + g.Below(10));
    if (g.OneIn(4)) text = (g.OneIn(2) ? "\"" : "'") + text + (g.OneIn(2) ? "\"" : "'");
    if (g.OneIn(3)) text += "   ";
    const bool allSpaces = !text.empty() && text.find_first_not_of(' ') == std::string::npos;
    if (!allSpaces) return text;
  }
}

using NamePair = std::pair<std::string, std::string>;  // section, key

// A settings file in the form both write: headers and key lines, CR LF.
// Every section and key in it is added to `names`.
std::string RandomFile(Generator& g, std::vector<NamePair>& names) {
  std::string bytes;
  const std::size_t sections = g.Below(4);
  for (std::size_t s = 0; s < sections; ++s) {
    const std::string section = RandomCase(g, g.Pick(kSections));
    bytes += "[" + section + "]\r\n";
    const std::size_t keys = g.Below(5);
    for (std::size_t k = 0; k < keys; ++k) {
      const std::string key = RandomCase(g, g.Pick(kKeys));
      bytes += key + "=" + RandomValue(g) + "\r\n";
      names.emplace_back(section, key);
    }
  }
  return bytes;
}

// Reads and writes interleaved; half of them aim at a name that the file
// already holds, in another letter case, so that values are found and replaced.
Case RandomSequence(Generator& g, std::size_t index) {
  Case c;
  c.name = "generated " + std::to_string(index);
  std::vector<NamePair> names;
  if (!g.OneIn(5)) c.initialBytes = RandomFile(g, names);
  const std::size_t operations = 1 + g.Below(14);
  for (std::size_t i = 0; i < operations; ++i) {
    NamePair name{g.Pick(kSections), g.Pick(kKeys)};
    if (!names.empty() && g.OneIn(2)) name = g.Pick(names);
    std::string section = RandomCase(g, name.first);
    std::string key = RandomCase(g, name.second);
    if (g.OneIn(2)) {
      names.emplace_back(section, key);
      c.operations.push_back(W(std::move(section), std::move(key), RandomValue(g)));
    } else {
      c.operations.push_back(R(std::move(section), std::move(key), RandomFallback(g)));
    }
  }
  return c;
}

TEST(StoreAgainstWine, GeneratedSequences) {
  Generator g(20240531);
  std::vector<Case> cases;
  for (std::size_t i = 0; i < 400; ++i) cases.push_back(RandomSequence(g, i));
  ExpectAgreement(cases);
}

}  // namespace
}  // namespace differential

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  differential::g_environment = new differential::WineEnvironment;
  ::testing::AddGlobalTestEnvironment(differential::g_environment);
  return RUN_ALL_TESTS();
}
