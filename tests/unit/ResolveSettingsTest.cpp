#include "ResolveSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Failure.h"
#include "SettingsTexts.h"
#include "SettingsEngine.h"

using namespace stamp;
using textutil::CodePage;

namespace {

const platform::PathStyle kWindows{"\\:", '\\', ".exe", false};

// A disk that takes the rewrite, or refuses the first write.
class Disk final : public platform::SettingsDisk {
 public:
  explicit Disk(bool refuseWrites) : refuseWrites_(refuseWrites) {}
  bool PrepareRewrite() override { return !refuseWrites_; }
  bool Rewrite(const std::string&) override { return true; }

 private:
  bool refuseWrites_;
};

// The settings text in memory, with every call that reaches it recorded as
// "R section|key|fallback" or "W section|key|value".
class RecordingProfile : public platform::Profile {
 public:
  RecordingProfile(std::string bytes, std::vector<std::string>& calls, bool refuseWrites)
      : store_(std::move(bytes), codePage_, std::make_unique<Disk>(refuseWrites)), calls_(calls) {}

  std::string Read(const std::string& section, const std::string& key, const std::string& fallback) override {
    calls_.push_back("R " + section + "|" + key + "|" + fallback);
    return store_.Read(section, key, fallback);
  }

  bool Write(const std::string& section, const std::string& key, const std::string& value) override {
    calls_.push_back("W " + section + "|" + key + "|" + value);
    return store_.Write(section, key, value);
  }

  bool Flush() override { return store_.Flush(); }

  std::string Bytes() const { return store_.Bytes(); }

 private:
  inline static const platform::CoreCodePage codePage_{CodePage::SingleByte()};
  platform::SettingsStore store_;
  std::vector<std::string>& calls_;
};

ProgramIdentity IdentityOf(const std::string& build, const std::string& exeBaseName) {
  ProgramIdentity identity;
  identity.Name = build;
  DeriveIdentity(identity, kWindows, CodePage::SingleByte(), "C:\\Tools\\" + exeBaseName + ".exe");
  return identity;
}

struct Resolved {
  StampSettings settings;
  std::string bytes;
  std::vector<std::string> calls;
};

Resolved Resolve(const std::string& build, const std::string& exeBaseName, const std::string& bytes,
                 const CodePage& cp = CodePage::SingleByte()) {
  Resolved resolved;
  auto profile = std::make_unique<RecordingProfile>(bytes, resolved.calls, false);
  RecordingProfile* store = profile.get();
  SettingsFile file("C:\\Tools\\Velkorith.ini", std::move(profile));
  resolved.settings = ResolveSettings(IdentityOf(build, exeBaseName), cp, file);
  resolved.bytes = store->Bytes();
  return resolved;
}

using e2e::Lines;

// The texts the end-to-end cases expect of the settings file, as one string:
// `section` holding `present`, then the default key lines it lacks...
std::string Completed(const std::string& section, const std::string& prefix,
                      const std::vector<std::string>& present) {
  return Lines(e2e::SectionWithDefaults(section, prefix, present));
}

// ...or a new section of the defaults, each replaced by its override.
std::string NewSection(const std::string& section, const std::string& prefix,
                       const std::vector<std::string>& overrides) {
  return Lines(e2e::NewSection(section, prefix, overrides));
}

// The first run of the move build under its own name: the 23 reads and six
// writes in their order, each read with the default of its level, then the
// three reads of the stamp source, which is never written.
TEST(ResolveSettings, FirstRunReadsAndWritesInOrder) {
  const Resolved r = Resolve("Velkorane", "Velkorane", "");
  const std::vector<std::string> expected = {
      "R Velkorith|CopyStampType|*",
      "R Velkorane|MoveStampType|*",
      "R Velkorane|MoveStampType|*",
      "R Velkorane|MoveStampType|*",
      "W Velkorane|MoveStampType|\"yyyymmdd\"",
      "R Velkorith|CopyStampCharacter|*",
      "R Velkorane|MoveStampCharacter|*",
      "R Velkorane|MoveStampCharacter|*",
      "R Velkorane|MoveStampCharacter|*",
      "W Velkorane|MoveStampCharacter|\"_\"",
      "R Velkorith|CopySeparatorNoCharacter|*",
      "R Velkorane|MoveSeparatorNoCharacter|*",
      "R Velkorane|MoveSeparatorNoCharacter|*",
      "R Velkorane|MoveSeparatorNoCharacter|*",
      "W Velkorane|MoveSeparatorNoCharacter|\"-\"",
      "R Velkorith|CopyPrefix|",
      "R Velkorane|MovePrefix|",
      "R Velkorane|MovePrefix|",
      "R Velkorane|MovePrefix|",
      "W Velkorane|MovePrefix|0",
      "R Velkorith|CopyOriginalFileName|",
      "R Velkorane|MoveOriginalFileName|",
      "R Velkorane|MoveOriginalFileName|",
      "R Velkorane|MoveOriginalFileName|",
      "W Velkorane|MoveOriginalFileName|0",
      "R Velkorane|MoveMoveFolder|*",
      "R Velkorane|MoveMoveFolder|*",
      "R Velkorane|MoveMoveFolder|*",
      "W Velkorane|MoveMoveFolder|\"\"",
      "R Velkorith|CopyStampSource|*",
      "R Velkorane|MoveStampSource|*",
      "R Velkorane|MoveStampSource|*",
  };
  EXPECT_EQ(r.calls, expected);
  EXPECT_EQ(r.bytes, NewSection("Velkorane", "Move", {}));
  // A second run against that file reads the same and writes nothing.
  const Resolved again = Resolve("Velkorane", "Velkorane", r.bytes);
  EXPECT_EQ(again.bytes, r.bytes);
  for (const auto& call : again.calls) EXPECT_FALSE(call.starts_with("W ")) << call;
}

struct ResolutionCase {
  std::string name;
  std::string build = "Velkorane";
  std::string exe = "Velkorane";
  std::string before;
  StampSettings settings;  // expected
  std::string after;       // expected bytes
};

StampSettings With(std::string stampType, std::string character = "_", std::string separator = "-",
                   bool prefix = false, bool original = false, std::string folder = "") {
  return {std::move(stampType), std::move(character), std::move(separator),
          static_cast<textutil::Flag>(prefix), static_cast<textutil::Flag>(original), std::move(folder)};
}

const StampSettings kDefaults = With("yyyymmdd");

void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }

class Resolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(Resolution, SettingsAndBytes) {
  const ResolutionCase& c = GetParam();
  const Resolved r = Resolve(c.build, c.exe, c.before);
  EXPECT_EQ(r.settings.StampType, c.settings.StampType);
  EXPECT_EQ(r.settings.StampCharacter, c.settings.StampCharacter);
  EXPECT_EQ(r.settings.SeparatorNoCharacter, c.settings.SeparatorNoCharacter);
  EXPECT_EQ(r.settings.Prefix, c.settings.Prefix);
  EXPECT_EQ(r.settings.OriginalFileName, c.settings.OriginalFileName);
  EXPECT_EQ(r.settings.MoveFolder, c.settings.MoveFolder);
  EXPECT_EQ(r.bytes, c.after);
  int reads = 0;
  for (const auto& call : r.calls) reads += call.starts_with("R ");
  EXPECT_EQ(reads, 26);
}

const std::string kSiblingAlone = Lines({"[Velkorith]", "CopyStampType=\"yyyy-mm-dd\"", "CopyMoveFolder=\"old\""});
const std::string kOwnDot = Lines({"[Velkorane]", "MoveStampCharacter=."});

INSTANTIATE_TEST_SUITE_P(
    Table, Resolution,
    ::testing::Values(
        // The sibling's section serves every option but the subfolder.
        ResolutionCase{.name = "sibling_section_alone", .before = kSiblingAlone, .settings = With("yyyy-mm-dd"),
                       .after = kSiblingAlone + NewSection("Velkorane", "Move", {"MoveStampType=\"yyyy-mm-dd\""})},
        ResolutionCase{.name = "copy_build_reads_the_move_keys_as_its_sibling", .build = "Velkorith",
                       .exe = "Velkorith", .before = Lines({"[Velkorane]", "MoveStampType=\"yyyy-mm-dd\""}),
                       .settings = With("yyyy-mm-dd"),
                       .after = Lines({"[Velkorane]", "MoveStampType=\"yyyy-mm-dd\""}) +
                                NewSection("Velkorith", "Copy", {"CopyStampType=\"yyyy-mm-dd\""})},
        // A copy under another name falls back on its build's section.
        ResolutionCase{.name = "backup_from_own_section", .exe = "Backup", .before = kOwnDot,
                       .settings = With("yyyymmdd", "."),
                       .after = kOwnDot + NewSection("Backup", "Move", {"MoveStampCharacter=\".\""})},
        // The own section overrides the sibling's: only a run under another
        // name, whose executable section is a third one, shows the order.
        ResolutionCase{.name = "own_section_overrides_sibling_for_backup", .exe = "Backup",
                       .before = Lines({"[Velkorith]", "CopyStampCharacter=~", "[Velkorane]", "MoveStampCharacter=."}),
                       .settings = With("yyyymmdd", "."),
                       .after = Lines({"[Velkorith]", "CopyStampCharacter=~", "[Velkorane]", "MoveStampCharacter=."}) +
                                NewSection("Backup", "Move", {"MoveStampCharacter=\".\""})},
        ResolutionCase{.name = "executable_section_overrides_own", .exe = "Backup",
                       .before = Lines({"[Velkorane]", "MovePrefix=1", "[Backup]", "MovePrefix=0"}),
                       .settings = kDefaults,
                       .after = Lines({"[Velkorane]", "MovePrefix=1"}) + Completed("Backup", "Move", {"MovePrefix=0"})},
        // Patterns and the am/pm rule.
        ResolutionCase{.name = "slash_pattern_rewritten", .before = Lines({"[Velkorane]", "MoveStampType=yyyy/mm/dd"}),
                       .settings = kDefaults, .after = NewSection("Velkorane", "Move", {})},
        ResolutionCase{.name = "ampm_stands", .before = Lines({"[Velkorane]", "MoveStampType=hh AM/PM"}),
                       .settings = With("hh AM/PM"), .after = Completed("Velkorane", "Move", {"MoveStampType=hh AM/PM"})},
        ResolutionCase{.name = "ampm_with_colon_rewritten", .before = Lines({"[Velkorane]", "MoveStampType=hh:nn am/pm"}),
                       .settings = kDefaults, .after = NewSection("Velkorane", "Move", {})},
        ResolutionCase{.name = "empty_pattern_stands_unwritten", .before = Lines({"[Velkorane]", "MoveStampType="}),
                       .settings = With(""), .after = Completed("Velkorane", "Move", {"MoveStampType="})},
        ResolutionCase{.name = "empty_pattern_passed_to_backup", .exe = "Backup",
                       .before = Lines({"[Velkorane]", "MoveStampType="}), .settings = With(""),
                       .after = Lines({"[Velkorane]", "MoveStampType="}) +
                                NewSection("Backup", "Move", {"MoveStampType=\"\""})},
        // Texts: quotes, blanks, "*".
        ResolutionCase{.name = "quoted_space", .before = Lines({"[Velkorane]", "MoveStampCharacter=\" \""}),
                       .settings = With("yyyymmdd", " "),
                       .after = Completed("Velkorane", "Move", {"MoveStampCharacter=\" \""})},
        ResolutionCase{.name = "blank_value_rewritten", .before = Lines({"[Velkorane]", "MoveStampCharacter= "}),
                       .settings = kDefaults,
                       .after = Completed("Velkorane", "Move", {"MoveStampCharacter=\"_\""})},
        ResolutionCase{.name = "trailing_space_lost_on_the_way", .before = Lines({"[Velkorith]", "CopyStampCharacter=\"_ \""}),
                       .settings = kDefaults,
                       .after = Lines({"[Velkorith]", "CopyStampCharacter=\"_ \""}) + NewSection("Velkorane", "Move", {})},
        ResolutionCase{.name = "star_overrides_sibling",
                       .before = Lines({"[Velkorith]", "CopySeparatorNoCharacter=\"~\"", "[Velkorane]",
                                        "MoveSeparatorNoCharacter=*"}),
                       .settings = kDefaults,
                       .after = Lines({"[Velkorith]", "CopySeparatorNoCharacter=\"~\""}) +
                                Completed("Velkorane", "Move", {"MoveSeparatorNoCharacter=\"-\""})},
        // Flags.
        ResolutionCase{.name = "flag_word_rewritten",
                       .before = Lines({"[Velkorith]", "CopyPrefix=1", "[Velkorane]", "MovePrefix=yes"}),
                       .settings = With("yyyymmdd", "_", "-", true),
                       .after = Lines({"[Velkorith]", "CopyPrefix=1"}) + Completed("Velkorane", "Move", {"MovePrefix=1"})},
        ResolutionCase{.name = "flag_two_stands", .before = Lines({"[Velkorane]", "MovePrefix=2"}),
                       .settings = With("yyyymmdd", "_", "-", true),
                       .after = Completed("Velkorane", "Move", {"MovePrefix=2"})},
        ResolutionCase{.name = "flag_hex_zero_stands",
                       .before = Lines({"[Velkorith]", "CopyPrefix=1", "[Velkorane]", "MovePrefix=0x0"}),
                       .settings = kDefaults,
                       .after = Lines({"[Velkorith]", "CopyPrefix=1"}) + Completed("Velkorane", "Move", {"MovePrefix=0x0"})},
        ResolutionCase{.name = "original_name_from_sibling", .exe = "Backup",
                       .before = Lines({"[Velkorith]", "CopyOriginalFileName=-1"}),
                       .settings = With("yyyymmdd", "_", "-", false, true),
                       .after = Lines({"[Velkorith]", "CopyOriginalFileName=-1"}) +
                                NewSection("Backup", "Move", {"MoveOriginalFileName=1"})},
        // The subfolder: quotes come off, "\" nests, "/" and "*" give none;
        // the sibling's value is never read.
        ResolutionCase{.name = "folder_double_quoted_rewritten", .before = Lines({"[Velkorane]", "MoveMoveFolder=\"\"old\"\""}),
                       .settings = With("yyyymmdd", "_", "-", false, false, "old"),
                       .after = Completed("Velkorane", "Move", {"MoveMoveFolder=\"old\""})},
        ResolutionCase{.name = "folder_nested_stands", .before = Lines({"[Velkorane]", "MoveMoveFolder=a\\b"}),
                       .settings = With("yyyymmdd", "_", "-", false, false, "a\\b"),
                       .after = Completed("Velkorane", "Move", {"MoveMoveFolder=a\\b"})},
        ResolutionCase{.name = "folder_slash_rejected", .before = Lines({"[Velkorane]", "MoveMoveFolder=a/b"}),
                       .settings = kDefaults, .after = Completed("Velkorane", "Move", {"MoveMoveFolder=\"\""})},
        ResolutionCase{.name = "folder_of_the_sibling_not_read", .before = Lines({"[Velkorith]", "CopyMoveFolder=old",
                                                                                  "MoveMoveFolder=old"}),
                       .settings = kDefaults,
                       .after = Lines({"[Velkorith]", "CopyMoveFolder=old", "MoveMoveFolder=old"}) +
                                NewSection("Velkorane", "Move", {})}),
    [](const auto& info) { return info.param.name; });

// The stamp source: "taken", letter case aside, along the three sections as
// the other options; never written back, so a file without the key keeps
// its bytes, and one with it too.
TEST(ResolveSettings, StampSourceIsReadAndNeverWritten) {
  const struct {
    const char* what;
    std::string build, exe, bytes;
    StampTimeSource source;
  } cases[] = {
      {"absent", "Velkorane", "Velkorane", NewSection("Velkorane", "Move", {}), StampTimeSource::LastWrite},
      {"own section", "Velkorane", "Velkorane", NewSection("Velkorane", "Move", {}) + "MoveStampSource=taken\r\n",
       StampTimeSource::Taken},
      {"letter case and quotes", "Velkorane", "Velkorane",
       NewSection("Velkorane", "Move", {}) + "MoveStampSource=\"TAKEN\"\r\n", StampTimeSource::Taken},
      {"sibling section", "Velkorane", "Velkorane",
       "[Velkorith]\r\nCopyStampSource=taken\r\n" + NewSection("Velkorane", "Move", {}), StampTimeSource::Taken},
      {"executable section overrides", "Velkorane", "Photos",
       "[Velkorane]\r\nMoveStampSource=taken\r\n" + NewSection("Photos", "Move", {}) + "MoveStampSource=no\r\n",
       StampTimeSource::LastWrite},
      {"another word", "Velkorith", "Velkorith", NewSection("Velkorith", "Copy", {}) + "CopyStampSource=taken1\r\n",
       StampTimeSource::LastWrite},
  };
  for (const auto& c : cases) {
    const Resolved r = Resolve(c.build, c.exe, c.bytes);
    EXPECT_EQ(r.settings.StampSource, c.source) << c.what;
    EXPECT_EQ(r.bytes, c.bytes) << c.what;
  }
}

// A refused write-back ends the resolution at once: nothing after it is
// read or written.
TEST(ResolveSettings, RefusedWriteEndsTheResolution) {
  std::vector<std::string> calls;
  SettingsFile file("C:\\Tools\\Velkorith.ini", std::make_unique<RecordingProfile>("", calls, true));
  try {
    ResolveSettings(IdentityOf("Velkorane", "Velkorane"), CodePage::SingleByte(), file);
    FAIL() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Kind(), "EIniFileException");
    EXPECT_EQ(failure.Message(), "C:\\Tools\\Velkorith.ini に書き込めません");
  }
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls.back(), "W Velkorane|MoveStampType|\"yyyymmdd\"");
}

}  // namespace
