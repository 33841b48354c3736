// The settings file beside the executable, seen from outside: the options it
// holds shape the stamped names, and its exact bytes afterwards show what the
// write-back wrote and what it left alone.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Driver.h"

namespace e2e {
namespace {

struct SettingsCase {
  std::string name;
  std::string build = "Velkorane";
  std::string exe = "Velkorane";
  std::string settings;                                    // before the run
  std::vector<std::string> files = {"report.txt"};         // under data/
  std::vector<std::string> args = {"report.txt"};          // under data/
  std::vector<std::pair<std::string, std::string>> moves;  // under data/
  std::vector<std::pair<std::string, std::string>> copies;
  std::vector<std::string> newFolders;
  std::vector<std::string> settingsAfter;  // the forms the file may take afterwards
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class Resolution : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(Resolution, StampAndSettingsFile) {
  const SettingsCase& c = GetParam();
  Case folder;
  folder.PlaceExecutable(c.build, c.exe);
  folder.MakeFile("Velkorith.ini", c.settings, kJune19);
  folder.MakeFolder("data");
  for (const auto& f : c.files) folder.MakeFile("data/" + f, BytesOf(f), kJune19);
  Tree expected = folder.Snapshot();
  std::vector<std::string> args;
  for (const auto& a : c.args) args.push_back(folder.Program("data/" + a));

  const RunResult result = folder.Run(args);

  EXPECT_TRUE(QuietSuccess(result));
  Tree actual = folder.Snapshot();
  EXPECT_TRUE(OneOf(c.settingsAfter, SettingsBytes(actual)));
  for (const auto& f : c.newFolders) expected.AddFolder("data/" + f);
  for (const auto& [from, to] : c.moves) expected.Move("data/" + from, "data/" + to);
  for (const auto& [from, to] : c.copies) expected.Copy("data/" + from, "data/" + to);
  expected.Remove("Velkorith.ini");
  actual.Remove("Velkorith.ini");
  EXPECT_TRUE(SameTree(expected, actual));
}

std::vector<std::string> Only(const std::string& bytes) { return {bytes}; }

// The executable section (Velkorane) holding `present`, then the keys it lacked.
std::vector<std::string> Completed(const std::vector<std::string>& present) {
  return Only(Lines(SectionWithDefaults("Velkorane", "Move", present)));
}

const std::string kFirstRun = FirstRunSettings("Velkorane", "Move");

const std::vector<SettingsCase> kSettingsCases = {
    // The sibling's section serves every option but the subfolder.
    {.name = "sibling_section_alone",
     .settings = Lines({"[Velkorith]", "CopyStampType=\"yyyy-mm-dd\"", "CopyMoveFolder=\"old\""}),
     .moves = {{"report.txt", "report_2004-06-19.txt"}},
     .settingsAfter = WithSectionAppended(Lines({"[Velkorith]", "CopyStampType=\"yyyy-mm-dd\"", "CopyMoveFolder=\"old\""}),
                                          NewSection("Velkorane", "Move", {"MoveStampType=\"yyyy-mm-dd\""}))},
    {.name = "copy_build_reads_move_section_as_sibling", .build = "Velkorith", .exe = "Velkorith",
     .settings = Lines({"[Velkorane]", "MoveStampType=\"yyyy-mm-dd\"", "MoveMoveFolder=\"old\""}),
     .copies = {{"report.txt", "report_2004-06-19.txt"}},
     .settingsAfter = WithSectionAppended(Lines({"[Velkorane]", "MoveStampType=\"yyyy-mm-dd\"", "MoveMoveFolder=\"old\""}),
                                          NewSection("Velkorith", "Copy", {"CopyStampType=\"yyyy-mm-dd\""}))},
    // A copy under another name falls back on its build's section and gets one of its own.
    {.name = "backup_gets_own_section", .exe = "Backup", .settings = Lines({"[Velkorane]", "MoveStampCharacter=."}),
     .moves = {{"report.txt", "Backup.20040619.txt"}},
     .settingsAfter = WithSectionAppended(Lines({"[Velkorane]", "MoveStampCharacter=."}),
                                          NewSection("Backup", "Move", {"MoveStampCharacter=\".\""}))},
    {.name = "names_ignore_letter_case", .settings = Lines({"[velkorane]", "movestamptype=yyyy-mm-dd"}),
     .moves = {{"report.txt", "report_2004-06-19.txt"}},
     .settingsAfter = Only(Lines({"[velkorane]", "movestamptype=yyyy-mm-dd", "MoveStampCharacter=\"_\"",
                                  "MoveSeparatorNoCharacter=\"-\"", "MovePrefix=0", "MoveOriginalFileName=0",
                                  "MoveMoveFolder=\"\""}))},

    // Patterns.
    {.name = "slash_pattern_rewritten", .settings = Lines({"[Velkorane]", "MoveStampType=yyyy/mm/dd"}),
     .moves = {{"report.txt", "report_20040619.txt"}}, .settingsAfter = Only(kFirstRun)},
    {.name = "colon_pattern_rewritten", .settings = Lines({"[Velkorane]", "MoveStampType=hh:nn"}),
     .moves = {{"report.txt", "report_20040619.txt"}}, .settingsAfter = Only(kFirstRun)},
    {.name = "ampm_after_date_stands", .settings = Lines({"[Velkorane]", "MoveStampType=yyyymmdd am/pm"}),
     .moves = {{"report.txt", "report_20040619 pm.txt"}}, .settingsAfter = Completed({"MoveStampType=yyyymmdd am/pm"})},
    {.name = "ampm_with_hour_stands", .settings = Lines({"[Velkorane]", "MoveStampType=hh AM/PM"}),
     .moves = {{"report.txt", "report_02 PM.txt"}}, .settingsAfter = Completed({"MoveStampType=hh AM/PM"})},
    {.name = "ampm_alone_stands", .settings = Lines({"[Velkorane]", "MoveStampType=am/pm"}),
     .moves = {{"report.txt", "report_pm.txt"}}, .settingsAfter = Completed({"MoveStampType=am/pm"})},
    {.name = "ampm_with_colon_rewritten", .settings = Lines({"[Velkorane]", "MoveStampType=hh:nn am/pm"}),
     .moves = {{"report.txt", "report_20040619.txt"}}, .settingsAfter = Only(kFirstRun)},
    // Only the settings are looked at here (a missing file is named): what
    // such a pattern formats to is the formatter's business.
    {.name = "ampm_joined_by_deletion_stands", .settings = Lines({"[Velkorane]", "MoveStampType=aam/pmm/pm"}),
     .files = {}, .args = {"missing.txt"}, .settingsAfter = Completed({"MoveStampType=aam/pmm/pm"})},
    {.name = "empty_pattern_not_written", .settings = Lines({"[Velkorane]", "MoveStampType="}), .files = {},
     .args = {"missing.txt"}, .settingsAfter = Completed({"MoveStampType="})},
    {.name = "empty_pattern_passed_to_backup", .exe = "Backup", .settings = Lines({"[Velkorane]", "MoveStampType="}),
     .files = {}, .args = {"missing.txt"},
     .settingsAfter = WithSectionAppended(Lines({"[Velkorane]", "MoveStampType="}),
                                          NewSection("Backup", "Move", {"MoveStampType=\"\""}))},

    // Texts: quotes, blanks and the "*" that nothing may hold.
    {.name = "quoted_space_character", .settings = Lines({"[Velkorane]", "MoveStampCharacter=\" \""}),
     .moves = {{"report.txt", "report 20040619.txt"}}, .settingsAfter = Completed({"MoveStampCharacter=\" \""})},
    {.name = "blank_character_rewritten", .settings = Lines({"[Velkorane]", "MoveStampCharacter= "}),
     .moves = {{"report.txt", "report_20040619.txt"}}, .settingsAfter = Completed({"MoveStampCharacter=\"_\""})},
    {.name = "trailing_space_lost_on_the_way", .settings = Lines({"[Velkorith]", "CopyStampCharacter=\"_ \""}),
     .moves = {{"report.txt", "report_20040619.txt"}},
     .settingsAfter = WithSectionAppended(Lines({"[Velkorith]", "CopyStampCharacter=\"_ \""}),
                                          NewSection("Velkorane", "Move", {}))},
    {.name = "star_overrides_sibling",
     .settings = Lines({"[Velkorith]", "CopySeparatorNoCharacter=\"~\"", "[Velkorane]", "MoveSeparatorNoCharacter=*"}),
     .files = {"report.txt", "report_20040619.txt"}, .moves = {{"report.txt", "report_20040619-01.txt"}},
     .settingsAfter = Only(Lines({"[Velkorith]", "CopySeparatorNoCharacter=\"~\""}) +
                           Lines(SectionWithDefaults("Velkorane", "Move", {"MoveSeparatorNoCharacter=\"-\""})))},
    {.name = "sibling_separator_used", .settings = Lines({"[Velkorith]", "CopySeparatorNoCharacter=\"~\""}),
     .files = {"report.txt", "report_20040619.txt"}, .moves = {{"report.txt", "report_20040619~01.txt"}},
     .settingsAfter = WithSectionAppended(Lines({"[Velkorith]", "CopySeparatorNoCharacter=\"~\""}),
                                          NewSection("Velkorane", "Move", {"MoveSeparatorNoCharacter=\"~\""}))},

    // Flags: any whole number counts by whether it is 0; anything else passes
    // the previous level's value on and is rewritten.
    {.name = "flag_yes_rewritten", .settings = Lines({"[Velkorith]", "CopyPrefix=1", "[Velkorane]", "MovePrefix=yes"}),
     .moves = {{"report.txt", "20040619_report.txt"}},
     .settingsAfter = Only(Lines({"[Velkorith]", "CopyPrefix=1"}) +
                           Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"})))},
    {.name = "flag_two_stands", .settings = Lines({"[Velkorane]", "MovePrefix=2"}),
     .moves = {{"report.txt", "20040619_report.txt"}}, .settingsAfter = Completed({"MovePrefix=2"})},
    {.name = "flag_minus_one_stands", .settings = Lines({"[Velkorane]", "MovePrefix=-1"}),
     .moves = {{"report.txt", "20040619_report.txt"}}, .settingsAfter = Completed({"MovePrefix=-1"})},
    {.name = "flag_hex_zero_stands", .settings = Lines({"[Velkorith]", "CopyPrefix=1", "[Velkorane]", "MovePrefix=0x0"}),
     .moves = {{"report.txt", "report_20040619.txt"}},
     .settingsAfter = Only(Lines({"[Velkorith]", "CopyPrefix=1"}) +
                           Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=0x0"})))},

    // The subfolder.
    {.name = "folder_double_quoted_rewritten", .settings = Lines({"[Velkorane]", "MoveMoveFolder=\"\"old\"\""}),
     .moves = {{"report.txt", "old/report_20040619.txt"}}, .newFolders = {"old"},
     .settingsAfter = Completed({"MoveMoveFolder=\"old\""})},
    {.name = "folder_backslash_nested", .settings = Lines({"[Velkorane]", "MoveMoveFolder=a\\b"}),
     .moves = {{"report.txt", "a/b/report_20040619.txt"}}, .newFolders = {"a", "a/b"},
     .settingsAfter = Completed({"MoveMoveFolder=a\\b"})},
    {.name = "folder_slash_rejected", .settings = Lines({"[Velkorane]", "MoveMoveFolder=a/b"}),
     .moves = {{"report.txt", "report_20040619.txt"}}, .settingsAfter = Completed({"MoveMoveFolder=\"\""})},
    {.name = "folder_star_rejected", .settings = Lines({"[Velkorane]", "MoveMoveFolder=*"}),
     .moves = {{"report.txt", "report_20040619.txt"}}, .settingsAfter = Completed({"MoveMoveFolder=\"\""})},
    {.name = "backup_folder_from_own_section", .exe = "Backup", .settings = Lines({"[Velkorane]", "MoveMoveFolder=old"}),
     .moves = {{"report.txt", "old/Backup_20040619.txt"}}, .newFolders = {"old"},
     .settingsAfter = WithSectionAppended(Lines({"[Velkorane]", "MoveMoveFolder=old"}),
                                          NewSection("Backup", "Move", {"MoveMoveFolder=\"old\""}))},
};

INSTANTIATE_TEST_SUITE_P(Table, Resolution, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return info.param.name; });

// The first run creates the file; a later run against it writes nothing at
// all (the file keeps its bytes, its inode and its last-write time).
TEST(Settings, FirstRunThenNothingToWrite) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/a.txt", BytesOf("a.txt"), kJune19);
  folder.MakeFile("data/b.txt", BytesOf("b.txt"), kJune19);

  ASSERT_TRUE(QuietSuccess(folder.Run({folder.Program("data/a.txt")})));
  ASSERT_TRUE(OneOf({kFirstRun}, SettingsBytes(folder.Snapshot())));

  const std::time_t earlier = UtcTime(2001, 2, 3, 4, 5, 6);
  folder.SetLastWrite("Velkorith.ini", earlier);
  struct stat before {};
  ASSERT_EQ(0, ::stat(folder.Host("Velkorith.ini").c_str(), &before));
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/b.txt")});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/b.txt", "data/b_20040619.txt");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));  // the settings file's time included
  struct stat after {};
  ASSERT_EQ(0, ::stat(folder.Host("Velkorith.ini").c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// The settings file named first is moved away like any file; the second
// argument finds none, takes the defaults and creates a new one.
TEST(Settings, SettingsFileAsFirstOfTwoArguments) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  const std::string settings = Lines(NewSection("Velkorane", "Move", {"MoveStampCharacter=\".\""}));
  folder.MakeFile("Velkorith.ini", settings, kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.SettingsPath(), folder.Program("data/report.txt")});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("Velkorith.ini", "Velkorith.20040619.ini");
  expected.Move("data/report.txt", "data/report_20040619.txt");
  expected.SetFile("Velkorith.ini", kFirstRun);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// ---- settings files that may not be written ----

// A settings file without any write bit is read-only, for root too, as the
// read-only attribute is on Windows: reading it is fine...
TEST(Settings, ReadOnlySettingsFileNeedingNoWrite) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("Velkorith.ini", kFirstRun, kJune19);
  ASSERT_EQ(0, ::chmod(folder.Host("Velkorith.ini").c_str(), 0444));
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/report.txt", "data/report_20040619.txt");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// ...but a write-back into it is refused, and nothing is stamped.
TEST(Settings, ReadOnlySettingsFileNeedingAWrite) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("Velkorith.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);
  ASSERT_EQ(0, ::chmod(folder.Host("Velkorith.ini").c_str(), 0444));
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const Tree before = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")});

  EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(),
                         CannotWriteMessage(folder.SettingsPath())));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
}

// A folder under the settings file's name: the POSIX build refuses to read
// it (only a regular file is a settings file); the Windows build reads
// nothing from it and cannot write it.
TEST(Settings, SettingsNameHeldByAFolder) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFolder("Velkorith.ini");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const Tree before = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt"), folder.Program("data/report.txt")});

  EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(),
                         folder.runner().WindowsPaths() ? CannotWriteMessage(folder.SettingsPath())
                                                        : CannotReadMessage(folder.SettingsPath())));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
}

// The cases below run the program as a user that may not write the
// executable's folder or the settings file, while it may write the data
// folder; each first proves that this is so, so that none passes by doing
// nothing.
class AsUnprivilegedUser : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    user_ = Runner::Get().Unprivileged(whyNot);
    if (!user_) GTEST_FAIL() << whyNot;
    folder_.PlaceExecutable("Velkorane", "Velkorane");
    folder_.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
    ASSERT_EQ(0, ::chmod(folder_.Root().c_str(), 0755));
    GiveTo(*user_, folder_.Host("data"));
    GiveTo(*user_, folder_.Host("data/report.txt"));
  }

  // The executable's folder as nobody may write it: root's own, or without
  // write bits when the test itself is that user.
  void LockExecutableFolder() {
    if (!user_->differsFromTest) {
      ASSERT_EQ(0, ::chmod(folder_.Root().c_str(), 0555));
    }
    ASSERT_FALSE(CanWriteAs(*user_, folder_.Root())) << "the user may write the executable's folder";
    ASSERT_TRUE(CanWriteAs(*user_, folder_.Host("data"))) << "the user may not write the data folder";
  }

  RunResult Run() {
    return folder_.Run({folder_.Program("data/report.txt")}, {.runnerPrefix = user_->prefix});
  }

  std::optional<UnprivilegedUser> user_;
  Case folder_;
};

TEST_F(AsUnprivilegedUser, ReadOnlyFolderWithoutSettingsFile) {
  LockExecutableFolder();
  const Tree before = folder_.Snapshot();

  const RunResult result = Run();

  EXPECT_TRUE(FailedWith(result, "EIniFileException", folder_.ExeFileName(),
                         CannotWriteMessage(folder_.SettingsPath())));
  EXPECT_TRUE(SameTree(before, folder_.Snapshot()));
}

TEST_F(AsUnprivilegedUser, SettingsFileOfAnotherUserNeedingNoWrite) {
  folder_.MakeFile("Velkorith.ini", kFirstRun, kJune19);
  if (!user_->differsFromTest) {
    ASSERT_EQ(0, ::chmod(folder_.Host("Velkorith.ini").c_str(), 0444));
  }
  LockExecutableFolder();
  ASSERT_FALSE(CanWriteAs(*user_, folder_.Host("Velkorith.ini")));
  Tree expected = folder_.Snapshot();

  const RunResult result = Run();

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/report.txt", "data/report_20040619.txt");
  EXPECT_TRUE(SameTree(expected, folder_.Snapshot()));
}

// The folder refuses a new file, but the settings file is the user's: it is
// written in place, as the system's profile functions write it.
TEST_F(AsUnprivilegedUser, WritableSettingsFileInAFolderThatRefusesNewFiles) {
  folder_.MakeFile("Velkorith.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);
  GiveTo(*user_, folder_.Host("Velkorith.ini"));
  LockExecutableFolder();
  ASSERT_TRUE(CanWriteAs(*user_, folder_.Host("Velkorith.ini")));
  struct stat before {};
  ASSERT_EQ(0, ::stat(folder_.Host("Velkorith.ini").c_str(), &before));
  Tree expected = folder_.Snapshot();

  const RunResult result = Run();

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/report.txt", "data/20040619_report.txt");
  expected.SetFile("Velkorith.ini", Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"})));
  EXPECT_TRUE(SameTree(expected, folder_.Snapshot()));
  struct stat after {};
  ASSERT_EQ(0, ::stat(folder_.Host("Velkorith.ini").c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// The folder is the user's, so a replacement could be renamed over the
// settings file; the file itself is not, so the write must be refused.
TEST_F(AsUnprivilegedUser, SettingsFileOfAnotherUserInTheUsersFolder) {
  folder_.MakeFile("Velkorith.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);
  if (!user_->differsFromTest) {
    ASSERT_EQ(0, ::chmod(folder_.Host("Velkorith.ini").c_str(), 0444));
  }
  GiveTo(*user_, folder_.Root());
  ASSERT_TRUE(CanWriteAs(*user_, folder_.Root()));
  ASSERT_FALSE(CanWriteAs(*user_, folder_.Host("Velkorith.ini")));
  const Tree before = folder_.Snapshot();

  const RunResult result = Run();

  EXPECT_TRUE(FailedWith(result, "EIniFileException", folder_.ExeFileName(),
                         CannotWriteMessage(folder_.SettingsPath())));
  EXPECT_TRUE(SameTree(before, folder_.Snapshot()));
}

}  // namespace
}  // namespace e2e
