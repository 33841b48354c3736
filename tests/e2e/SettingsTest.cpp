// The settings file beside the executable, seen from outside: the options it
// holds shape the stamped names, and its exact bytes afterwards show what the
// write-back wrote and what it left alone.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Driver.h"
#include "HandRun.h"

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
    // The own section overrides the sibling's: only a run under another name,
    // whose executable section is a third one, shows the order.
    {.name = "own_section_overrides_sibling_for_backup", .exe = "Backup",
     .settings = Lines({"[Velkorith]", "CopyStampCharacter=~", "[Velkorane]", "MoveStampCharacter=."}),
     .moves = {{"report.txt", "Backup.20040619.txt"}},
     .settingsAfter = WithSectionAppended(Lines({"[Velkorith]", "CopyStampCharacter=~", "[Velkorane]", "MoveStampCharacter=."}),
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

// A folder under the settings file's name is a settings file that cannot be
// read, on both systems.
TEST(Settings, SettingsNameHeldByAFolder) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFolder("Velkorith.ini");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const Tree before = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt"), folder.Program("data/report.txt")});

  EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(), CannotReadMessage(folder.SettingsPath())));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
}

// Settings files and folders the running user may or may not write: the
// program runs as a user that may write the data folder, and each case first
// proves what that user may write, so that none passes by doing nothing.
struct AccessCase {
  std::string name;
  std::string settings;        // before the run; "" for none
  bool settingsIsUsers;        // the user owns the settings file (else: another user's, read-only to it)
  bool folderIsUsers;          // the user may make files in the executable's folder
  bool fails;                  // the settings write is refused
  std::string settingsAfter;   // when it is not refused
  // The native build only: the user has a configuration folder of its own
  // (XDG_CONFIG_HOME), where the settings go when the executable's folder
  // takes no new file. Without one (the case folder's, which is not the
  // user's), the refused file is the one beside the executable.
  bool userHasConfigFolder = false;
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class SettingsAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(SettingsAccess, WrittenOrRefused) {
  const AccessCase& c = GetParam();
  std::string whyNot;
  const std::optional<UnprivilegedUser> user = Runner::Get().Unprivileged(whyNot);
  ASSERT_TRUE(user) << whyNot;
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  ASSERT_EQ(0, ::chmod(folder.Root().c_str(), 0755));
  GiveTo(*user, folder.Host("data"));
  GiveTo(*user, folder.Host("data/report.txt"));
  const std::string settings = folder.Host("Velkorith.ini");
  if (!c.settings.empty()) {
    folder.MakeFile("Velkorith.ini", c.settings, kJune19);
    if (c.settingsIsUsers) {
      GiveTo(*user, settings);
    } else if (!user->differsFromTest) {
      ASSERT_EQ(0, ::chmod(settings.c_str(), 0444));
    }
    ASSERT_EQ(c.settingsIsUsers, CanWriteAs(*user, settings));
  }
  RunOptions options{.runnerPrefix = user->prefix};
  std::string userSettings;  // where the native build keeps them instead, when it must
  if (c.userHasConfigFolder) {
    folder.MakeFolder("home");
    GiveTo(*user, folder.Host("home"));
    options.env = {{"XDG_CONFIG_HOME", folder.Host("home/.config")}};
    userSettings = "home/.config/velkorane/Velkorith.ini";
  } else {
    userSettings = ".config/velkorane/Velkorith.ini";
  }
  // Under Wine the user's folder is %APPDATA%, which the prefix always has.
  const bool underWine = folder.runner().UnderWine();
  const bool elsewhere = c.settings.empty() && !c.folderIsUsers;
  const std::string appData = underWine ? folder.runner().AppDataFolder() + "/Velkorane" : "";
  if (underWine) std::filesystem::remove_all(appData);
  // The executable's folder: the user's own, or one it may not write (root's,
  // or without write bits when the test itself runs as that user).
  if (c.folderIsUsers) {
    GiveTo(*user, folder.Root());
  } else if (!user->differsFromTest) {
    ASSERT_EQ(0, ::chmod(folder.Root().c_str(), 0555));
  }
  ASSERT_EQ(c.folderIsUsers, CanWriteAs(*user, folder.Root()));
  ASSERT_TRUE(CanWriteAs(*user, folder.Host("data")));
  struct stat before {};
  const bool existed = ::stat(settings.c_str(), &before) == 0;
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, options);

  const bool fails = c.fails && !(elsewhere && (c.userHasConfigFolder || underWine));
  if (fails) {
    EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(),
                           CannotWriteMessage(folder.SettingsPath())));
  } else {
    EXPECT_TRUE(QuietSuccess(result));
    const std::string after = c.settingsAfter.empty() ? kFirstRun : c.settingsAfter;
    expected.Move("data/report.txt", after == kFirstRun ? "data/report_20040619.txt" : "data/20040619_report.txt");
    if (elsewhere && underWine) {
      EXPECT_EQ(after, Contents(appData + "/Velkorith.ini"));
    } else if (elsewhere) {
      // Made as the desktop's base directory rules say: the user's alone.
      expected.AddFolder("home/.config", 0700).AddFolder("home/.config/velkorane", 0700);
      expected.SetFile(userSettings, after, 0644);
    } else {
      expected.SetFile("Velkorith.ini", after, expected.nodes["Velkorith.ini"].mode);
    }
  }
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  struct stat after {};
  if (existed && ::stat(settings.c_str(), &after) == 0) {
    EXPECT_EQ(before.st_ino, after.st_ino) << "the settings file was replaced, not kept";
  }
  if (underWine) std::filesystem::remove_all(appData);
}

const std::string kNeedsWrite = Lines({"[Velkorane]", "MovePrefix=1"});
const std::string kNeedsWriteAfter = Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"}));

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsAccess,
    ::testing::Values(
        // No settings file, and none may be made beside the executable: the
        // Windows build turns to %APPDATA%\\Velkorane; the native one to the
        // user's own configuration folder, and where the user has none of its
        // own (the case folder's is root's), refuses the file beside the
        // executable.
        AccessCase{"read_only_folder_without_settings_file", "", false, false, true, ""},
        AccessCase{"read_only_folder_and_a_user_configuration_folder", "", false, false, true, "", true},
        // Another user's settings file that needs no write is only read.
        AccessCase{"file_of_another_user_needing_no_write", kFirstRun, false, false, false, kFirstRun},
        // The folder is the user's, so a replacement could be renamed over the
        // settings file; the file itself is not, so the write is refused.
        AccessCase{"file_of_another_user_in_the_users_folder", kNeedsWrite, false, true, true, ""},
        // The folder refuses a new file, but the file is the user's: it is
        // written in place, as the system's profile functions write it.
        AccessCase{"users_file_in_a_folder_refusing_new_files", kNeedsWrite, true, false, false, kNeedsWriteAfter}),
    [](const auto& info) { return info.param.name; });

// A new settings file gets the usual permission bits (0666 less the file
// creation mask, 022 here); a rewritten one keeps its own. Under Wine the
// bits of a rewritten file are Wine's: its ReplaceFileW renames the temporary
// file, to which it gave its default bits (Windows itself keeps the file's
// access rules).
TEST(Settings, PermissionBitsOfNewAndRewrittenFiles) {
  const struct {
    const char* name;
    std::optional<unsigned> before;
    unsigned after;
  } rows[] = {{"new", std::nullopt, 0644}, {"rewritten_0640", 0640, 0640}, {"rewritten_0600", 0600, 0600}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.before && Runner::Get().UnderWine()) continue;
    Case folder;
    folder.PlaceExecutable("Velkorane", "Velkorane");
    if (row.before) {
      folder.MakeFile("Velkorith.ini", kNeedsWrite, kJune19);
      ASSERT_EQ(0, ::chmod(folder.Host("Velkorith.ini").c_str(), *row.before));
    }
    folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
    Tree expected = folder.Snapshot();

    const RunResult result = folder.Run({folder.Program("data/report.txt")});

    EXPECT_TRUE(QuietSuccess(result));
    expected.Move("data/report.txt", row.before ? "data/20040619_report.txt" : "data/report_20040619.txt");
    expected.SetFile("Velkorith.ini", row.before ? kNeedsWriteAfter : kFirstRun, row.after);
    EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  }
}

// The user's own configuration folder, where the native build keeps the
// settings of an executable in a folder that takes no new file, is never
// made where it would not be the running user's: not below the current folder
// for a relative XDG_CONFIG_HOME or HOME, not in a home folder of another
// user's (root run with a user's HOME). Without a folder of its own, the run
// is refused with the box naming the file beside the executable.
struct ConfigCase {
  std::string name;
  std::string xdgConfigHome;  // "" counts as unset
  std::string home;           // "<case>/..." a folder of the case
  bool homeIsUsers;
  bool refused;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class UserConfigurationFolder : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(UserConfigurationFolder, OnlyWhereItIsTheUsers) {
  const ConfigCase& c = GetParam();
  if (Runner::Get().UnderWine()) GTEST_SKIP() << "the Windows build keeps its settings beside the executable";
  std::string whyNot;
  const std::optional<UnprivilegedUser> user = Runner::Get().Unprivileged(whyNot);
  ASSERT_TRUE(user) << whyNot;
  if (!user->differsFromTest) GTEST_SKIP() << "needs a user other than the test's, which owns the case folder";
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  folder.MakeFolder("home");
  ASSERT_EQ(0, ::chmod(folder.Root().c_str(), 0755));
  ASSERT_EQ(0, ::chmod(folder.Host("home").c_str(), 0755));
  GiveTo(*user, folder.Host("data"));
  GiveTo(*user, folder.Host("data/report.txt"));
  if (c.homeIsUsers) GiveTo(*user, folder.Host("home"));
  ASSERT_FALSE(CanWriteAs(*user, folder.Root()));
  ASSERT_EQ(c.homeIsUsers, CanWriteAs(*user, folder.Host("home")));
  const std::string home = c.home.starts_with("<case>/") ? folder.Host(c.home.substr(7)) : c.home;
  RunOptions options{.cwd = "data", .env = {{"XDG_CONFIG_HOME", c.xdgConfigHome}, {"HOME", home}},
                     .runnerPrefix = user->prefix};
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({"report.txt"}, options);

  if (c.refused) {
    EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(),
                           CannotWriteMessage(folder.SettingsPath())));
  } else {
    EXPECT_TRUE(QuietSuccess(result));
    expected.Move("data/report.txt", "data/report_20040619.txt");
    expected.AddFolder("home/.config", 0700).AddFolder("home/.config/velkorane", 0700);
    expected.SetFile("home/.config/velkorane/Velkorith.ini", kFirstRun, 0644);
  }
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));  // nothing made in data/ or in home/
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserConfigurationFolder,
    ::testing::Values(ConfigCase{"relative_xdg_config_home", "relcfg", "<case>/home", true, false},
                      ConfigCase{"home_of_another_user", "", "<case>/home", false, true},
                      // Taken from the user database instead, which names no folder of nobody's.
                      ConfigCase{"relative_home", "", "home2", true, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
