#include "SettingsEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::SettingsEncoding;
using platform::SettingsStore;
using textutil::CodePage;
using namespace std::string_literals;

// A Western ANSI code page as the Windows build sees one, with the core in
// UTF-8: the bytes A0..FF are U+00A0..U+00FF; 80..9F decode to nothing and
// travel as the surrogate U+DC80..U+DC9F; no other character is spelled.
// Letters fold as Latin-1's do, in either form.
class LatinCodePage final : public platform::SettingsCodePage {
 public:
  const CodePage& Ansi() const override { return cp_; }

  std::string FromAnsi(std::string_view ansi) const override {
    std::string core;
    for (const char c : ansi) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) core += c;
      else if (b < 0xA0) core += {'\xED', '\xB2', static_cast<char>(b)};  // U+DC80 + (b - 0x80)
      else core += {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
    }
    return core;
  }

  std::string ToAnsi(std::string_view text, bool& exact) const override {
    std::string ansi;
    for (std::size_t i = 0; i < text.size();) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b < 0x80) {
        ansi += text[i++];
      } else if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size()) {
        ansi += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        i += 2;
      } else if (b == 0xED && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB2) {
        ansi += text[i + 2];
        i += 3;
      } else {
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        ansi += '?';
        exact = false;
        i += length;
      }
    }
    return ansi;
  }

  std::string FoldedName(std::string_view name, bool utf8) const override {
    std::string latin = utf8 ? std::string(name) : FromAnsi(name);
    for (std::size_t i = 0; i < latin.size(); ++i) {
      const auto b = static_cast<unsigned char>(latin[i]);
      if (b >= 'A' && b <= 'Z') latin[i] = static_cast<char>(b + 0x20);
      // À..Þ (C3 80..C3 9E, but ×) lower to à..þ.
      if (b == 0xC3 && i + 1 < latin.size()) {
        const auto next = static_cast<unsigned char>(latin[i + 1]);
        if (next >= 0x80 && next <= 0x9E && next != 0x97) latin[i + 1] = static_cast<char>(next + 0x20);
        ++i;
      }
    }
    return latin;
  }

 private:
  CodePage cp_ = CodePage::SingleByte();
};

// What the engine asked of the disk.
struct DiskLog {
  int prepared = 0;
  std::vector<std::string> rewrites;
};

class RecordingDisk final : public platform::SettingsDisk {
 public:
  RecordingDisk(DiskLog& log, bool mayWrite, bool rewriteWorks)
      : log_(log), mayWrite_(mayWrite), rewriteWorks_(rewriteWorks) {}
  bool PrepareRewrite() override {
    ++log_.prepared;
    return mayWrite_;
  }
  bool Rewrite(const std::string& bytes) override {
    log_.rewrites.push_back(bytes);
    return rewriteWorks_;
  }

 private:
  DiskLog& log_;
  bool mayWrite_, rewriteWorks_;
};

const LatinCodePage kLatin;

std::unique_ptr<SettingsStore> StoreOf(std::optional<std::string> bytes, DiskLog& log, bool mayWrite = true,
                                       bool rewriteWorks = true,
                                       const platform::SettingsCodePage& codePage = kLatin) {
  return std::make_unique<SettingsStore>(std::move(bytes), codePage,
                                         std::make_unique<RecordingDisk>(log, mayWrite, rewriteWorks));
}

std::string Utf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += std::string(1, c) + '\0';
  return bytes;
}

// Ä and é, in the core's UTF-8.
const std::string kAe = "\xC3\x84";
const std::string kE = "\xC3\xA9";

// The same section in each encoding a settings file may have: read the same
// way, and rewritten in that encoding, mark and all.
struct EncodingCase {
  const char* what;
  std::string before;
  SettingsEncoding encoding;
  std::string after;  // once K="é" is written into [S]
};

const EncodingCase kEncodingCases[] = {
    {"plain ASCII", "[S]\r\nA=x\r\n", SettingsEncoding::Ansi, "[S]\r\nA=x\r\nK=\"\xE9\"\r\n"},
    {"ANSI code page", "[S]\r\nA=\xC4\r\n", SettingsEncoding::Ansi, "[S]\r\nA=\xC4\r\nK=\"\xE9\"\r\n"},
    {"UTF-8", "[S]\r\nA=" + kAe + "\r\n", SettingsEncoding::Utf8, "[S]\r\nA=" + kAe + "\r\nK=\"" + kE + "\"\r\n"},
    {"UTF-8 with its mark", "\xEF\xBB\xBF[S]\r\nA=" + kAe + "\r\n", SettingsEncoding::Utf8Marked,
     "\xEF\xBB\xBF[S]\r\nA=" + kAe + "\r\nK=\"" + kE + "\"\r\n"},
    {"UTF-16 with its mark", Utf16("[S]\r\nA=") + "\xC4\0"s + Utf16("\r\n").substr(2), SettingsEncoding::Utf16Marked,
     Utf16("[S]\r\nA=") + "\xC4\0"s + Utf16("\r\nK=\"").substr(2) + "\xE9\0"s + Utf16("\"\r\n").substr(2)},
};

TEST(SettingsStore, EachEncodingReadAndKept) {
  for (const EncodingCase& c : kEncodingCases) {
    DiskLog log;
    auto store = StoreOf(c.before, log);
    EXPECT_EQ(store->Encoding(), c.encoding) << c.what;
    const bool ascii = std::string(c.what) == "plain ASCII";
    EXPECT_EQ(store->Read("S", "A", "fb"), ascii ? "x" : kAe) << c.what;
    EXPECT_EQ(store->Read("s", "a", "fb"), ascii ? "x" : kAe) << c.what;
    ASSERT_TRUE(store->Write("S", "K", "\"" + kE + "\"")) << c.what;
    EXPECT_EQ(store->Read("S", "K", "fb"), kE) << c.what;
    EXPECT_TRUE(store->Flush()) << c.what;
    EXPECT_EQ(log.rewrites, std::vector<std::string>{c.after}) << c.what;
  }
}

// A file that begins with the UTF-8 mark keeps its first section.
TEST(SettingsStore, MarkIsNoPartOfTheFirstHeader) {
  DiskLog log;
  auto store = StoreOf("\xEF\xBB\xBF[Velkorane]\r\nMovePrefix=1\r\n", log);
  EXPECT_EQ(store->Read("Velkorane", "MovePrefix", "0"), "1");
}

// All writes of one opening reach the disk in one rewrite, with the bytes
// that one rewrite after each write would have left; whether the file may be
// written is asked once, at the first write.
TEST(SettingsStore, OneRewriteForAllWrites) {
  DiskLog log;
  auto store = StoreOf("[S]\r\nA=1\r\n", log);
  EXPECT_EQ(store->Read("S", "A", "fb"), "1");
  EXPECT_EQ(log.prepared, 0);
  ASSERT_TRUE(store->Write("S", "B", "2"));
  ASSERT_TRUE(store->Write("T", "C", "3"));
  ASSERT_TRUE(store->Write("S", "A", "4"));
  // A key read before its write is read as written.
  EXPECT_EQ(store->Read("S", "A", "fb"), "4");
  EXPECT_EQ(log.prepared, 1);
  EXPECT_TRUE(log.rewrites.empty());
  EXPECT_TRUE(store->Flush());
  EXPECT_EQ(log.rewrites, std::vector<std::string>{"[S]\r\nA=4\r\nB=2\r\n[T]\r\nC=3\r\n"});
}

TEST(SettingsStore, NothingWrittenNoRewrite) {
  DiskLog log;
  auto store = StoreOf(std::nullopt, log);
  EXPECT_EQ(store->Read("S", "K", "fb"), "fb");
  EXPECT_TRUE(store->Flush());
  EXPECT_EQ(log.prepared, 0);
  EXPECT_TRUE(log.rewrites.empty());
}

TEST(SettingsStore, RefusedAtTheFirstWriteOrAtTheRewrite) {
  {
    DiskLog log;
    auto store = StoreOf("[S]\r\n", log, /*mayWrite=*/false);
    EXPECT_FALSE(store->Write("S", "K", "v"));
    EXPECT_TRUE(store->Flush());  // nothing was written
    EXPECT_TRUE(log.rewrites.empty());
  }
  {
    DiskLog log;
    auto store = StoreOf("[S]\r\n", log, true, /*rewriteWorks=*/false);
    EXPECT_TRUE(store->Write("S", "K", "v"));
    EXPECT_FALSE(store->Flush());
  }
}

// A text the ANSI code page cannot spell: a new or plain ASCII file takes on
// UTF-8 (its bytes are UTF-8 already) and holds the text; a file that holds
// other characters of the ANSI code page keeps it, with "?" for the text.
TEST(SettingsStore, UnspelledTextInTheAnsiCodePage) {
  const std::string backup = "\xD0\x91\xD1\x8D\xD0\xBA\xD0\xB0\xD0\xBF";  // Бэкап
  const struct {
    const char* what;
    std::optional<std::string> before;
    SettingsEncoding encoding;
    std::string after;
  } cases[] = {
      {"new file", std::nullopt, SettingsEncoding::Utf8, "[" + backup + "]\r\nK=1\r\n"},
      {"plain ASCII", "[S]\r\nA=1\r\n", SettingsEncoding::Utf8, "[S]\r\nA=1\r\n[" + backup + "]\r\nK=1\r\n"},
      {"ANSI text", "[S]\r\nA=\xC4\r\n", SettingsEncoding::Ansi, "[S]\r\nA=\xC4\r\n[?????]\r\nK=1\r\n"},
  };
  for (const auto& c : cases) {
    DiskLog log;
    auto store = StoreOf(c.before, log);
    EXPECT_EQ(store->Read(backup, "K", "fb"), "fb") << c.what;
    ASSERT_TRUE(store->Write(backup, "K", "1")) << c.what;
    EXPECT_EQ(store->Read(backup, "K", "fb"), "1") << c.what;
    EXPECT_EQ(store->Encoding(), c.encoding) << c.what;
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(log.rewrites, std::vector<std::string>{c.after}) << c.what;
    // The next opening reads the file it left.
    DiskLog next;
    EXPECT_EQ(StoreOf(c.after, next)->Read(backup, "K", "fb"), "1") << c.what;
  }
}

// A text the code page spells keeps a new file in it.
TEST(SettingsStore, SpelledTextKeepsTheAnsiCodePage) {
  DiskLog log;
  auto store = StoreOf(std::nullopt, log);
  ASSERT_TRUE(store->Write("Caf" + kE, "K", "1"));
  EXPECT_EQ(store->Encoding(), SettingsEncoding::Ansi);
  EXPECT_TRUE(store->Flush());
  EXPECT_EQ(log.rewrites, std::vector<std::string>{"[Caf\xE9]\r\nK=1\r\n"});
}

// The 2047-byte cut: by the bytes of the ANSI code page, a lone lead byte
// kept and written back as it was; in a Unicode file by whole characters, so
// that it stays UTF-8.
TEST(SettingsStore, LongValuesCut) {
  std::string a932, aUtf8;
  for (int i = 0; i < 1500; ++i) {
    a932 += "\x83\x41";        // ア in code page 932
    aUtf8 += "\xE3\x82\xA2";   // ア in UTF-8
  }
  {
    const platform::CoreCodePage cp932(CodePage::Cp932());
    DiskLog log;
    auto store = StoreOf("[Velkorane]\r\nK=" + a932 + "\r\n", log, true, true, cp932);
    const std::string value = store->Read("Velkorane", "K", "*");
    EXPECT_EQ(value, a932.substr(0, 2047));
    EXPECT_EQ(store->Read("Backup", "K", value), value);
    ASSERT_TRUE(store->Write("Backup", "K", "\"" + value + "\""));
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(log.rewrites.at(0),
              "[Velkorane]\r\nK=" + a932 + "\r\n[Backup]\r\nK=\"" + a932.substr(0, 2047) + "\"\r\n");
  }
  {
    DiskLog log;
    auto store = StoreOf("[Velkorane]\r\nK=" + aUtf8 + "\r\n", log);
    const std::string value = store->Read("Velkorane", "K", "*");
    EXPECT_EQ(value, aUtf8.substr(0, 682 * 3));
    EXPECT_EQ(store->Read("Backup", "K", value), value);
  }
}

// Bytes of the ANSI code page that decode to nothing come back as they were.
TEST(SettingsStore, UndecodedBytesKept) {
  DiskLog log;
  auto store = StoreOf("[S]\r\nA=x\x81y\r\n", log);
  const std::string value = store->Read("S", "A", "fb");
  ASSERT_TRUE(store->Write("T", "A", value));
  EXPECT_TRUE(store->Flush());
  EXPECT_EQ(log.rewrites.at(0), "[S]\r\nA=x\x81y\r\n[T]\r\nA=x\x81y\r\n");
}

// Names match by the system's case mapping beyond ASCII, in every encoding.
TEST(SettingsStore, LetterCaseBeyondAscii) {
  const std::string appleUtf8 = "[\xC3\xA4pfel]\r\nK=1\r\n";  // [äpfel]
  const std::string appleAnsi = "[\xE4pfel]\r\nK=1\r\n";
  for (const std::string& bytes : {appleUtf8, appleAnsi}) {
    DiskLog log;
    auto store = StoreOf(bytes, log);
    EXPECT_EQ(store->Read("\xC3\x84pfel", "k", "fb"), "1");  // Äpfel
  }
}

}  // namespace
