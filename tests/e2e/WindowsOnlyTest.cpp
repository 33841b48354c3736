// What only the Windows build shows, run under Wine: the ANSI code page 932,
// whose double-byte characters may end in the byte of "\"; command lines that
// no argv can carry; and install.cmd. Built into the Wine suite only.
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Driver.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// ソ in Shift-JIS: its second byte is the one of "\".
const std::string kSo = "\x83\x5C";

const std::string kFirstRun = FirstRunSettings("Velkorane", "Move");

std::vector<std::string> Completed(const std::vector<std::string>& present) {
  return {Lines(SectionWithDefaults("Velkorane", "Move", present))};
}

RunOptions InLocale(const std::string& lang) { return {.env = {{"LANG", lang}}}; }

// Wine converts Unix file names through the host's locale of LANG; without
// it, Japanese names do not reach the program whole.
::testing::AssertionResult HostHasLocale(const std::string& lang) {
  const locale_t locale = newlocale(LC_ALL_MASK, lang.c_str(), static_cast<locale_t>(0));
  if (!locale) return ::testing::AssertionFailure() << "the host lacks the locale " << lang << " (locale-gen it)";
  freelocale(locale);
  return ::testing::AssertionSuccess();
}

// ---- the ANSI code page 932 ----

// Folders and files are made on the Linux side under their UTF-8 names; Wine
// shows them to the program in Shift-JIS. The settings file holds Shift-JIS.
struct Cp932Case {
  std::string name;
  std::string lang = kWineJapaneseLang;
  std::string exe = "Velkorane";
  std::string settings;                                    // bytes before the run; empty: none
  std::vector<std::string> files;                          // under data/
  std::vector<std::string> args;                           // under data/, absolute
  std::vector<std::pair<std::string, std::string>> moves;  // under data/
  std::vector<std::string> newFolders;                     // under data/
  std::vector<std::string> settingsAfter;                  // the forms the file may take
};

void PrintTo(const Cp932Case& c, std::ostream* os) { *os << c.name; }

class CodePage932 : public ::testing::TestWithParam<Cp932Case> {};

TEST_P(CodePage932, StampAndSettingsFile) {
  const Cp932Case& c = GetParam();
  if (c.lang == kWineJapaneseLang) {
    ASSERT_TRUE(HostHasLocale(c.lang));
  }
  Case folder;
  folder.PlaceExecutable("Velkorane", c.exe);
  if (!c.settings.empty()) folder.MakeFile("Velkorith.ini", c.settings, kJune19);
  folder.MakeFolder("data");
  for (const auto& f : c.files) folder.MakeFile("data/" + f, BytesOf(f), kJune19);
  Tree expected = folder.Snapshot();
  std::vector<std::string> args;
  for (const auto& a : c.args) args.push_back(folder.Program("data/" + a));

  const RunResult result = folder.Run(args, InLocale(c.lang));

  EXPECT_TRUE(QuietSuccess(result));
  Tree actual = folder.Snapshot();
  EXPECT_TRUE(OneOf(c.settingsAfter, SettingsBytes(actual)));
  for (const auto& f : c.newFolders) expected.AddFolder("data/" + f);
  for (const auto& [from, to] : c.moves) expected.Move("data/" + from, "data/" + to);
  expected.Remove("Velkorith.ini");
  actual.Remove("Velkorith.ini");
  EXPECT_TRUE(SameTree(expected, actual));
}

const std::string kSoCharacter = Lines({"[Velkorane]", "MoveStampCharacter=" + kSo});

INSTANTIATE_TEST_SUITE_P(
    Table, CodePage932,
    ::testing::Values(
        // The trail byte 5C is no folder separator, in a folder's name...
        Cp932Case{.name = "folder_name_with_5C", .files = {"ソフト/report.txt"},
                  .args = {"ソフト/report.txt"}, .moves = {{"ソフト/report.txt", "ソフト/report_20040619.txt"}},
                  .settingsAfter = {kFirstRun}},
        // ...in the file's own name, where a split at the trail byte shows
        // once the name is taken apart: with the stamp before it, or replaced
        // by the executable's name...
        Cp932Case{.name = "file_name_ending_in_5C", .files = {"ソ.txt"}, .args = {"ソ.txt"},
                  .moves = {{"ソ.txt", "ソ_20040619.txt"}}, .settingsAfter = {kFirstRun}},
        Cp932Case{.name = "file_name_ending_in_5C_prefix", .settings = Lines({"[Velkorane]", "MovePrefix=1"}),
                  .files = {"ソ.txt"}, .args = {"ソ.txt"}, .moves = {{"ソ.txt", "20040619_ソ.txt"}},
                  .settingsAfter = Completed({"MovePrefix=1"})},
        Cp932Case{.name = "file_name_ending_in_5C_run_as_backup", .exe = "Backup", .files = {"ソ.txt"},
                  .args = {"ソ.txt"}, .moves = {{"ソ.txt", "Backup_20040619.txt"}},
                  .settingsAfter = {FirstRunSettings("Backup", "Move")}},
        // ...and in the subfolder of the settings, which is made whole.
        Cp932Case{.name = "move_folder_ending_in_5C", .settings = Lines({"[Velkorane]", "MoveMoveFolder=" + kSo}),
                  .files = {"report.txt"}, .args = {"report.txt"},
                  .moves = {{"report.txt", "ソ/report_20040619.txt"}}, .newFolders = {"ソ"},
                  .settingsAfter = Completed({"MoveMoveFolder=" + kSo})},
        // A text between name and stamp whose second byte is 5C holds no "\".
        Cp932Case{.name = "stamp_character_ending_in_5C", .settings = kSoCharacter, .files = {"report.txt"},
                  .args = {"report.txt"}, .moves = {{"report.txt", "reportソ20040619.txt"}},
                  .settingsAfter = Completed({"MoveStampCharacter=" + kSo})},
        // Written back, quoted, into a section of its own.
        Cp932Case{.name = "stamp_character_written_for_backup", .exe = "Backup", .settings = kSoCharacter,
                  .files = {"report.txt"}, .args = {"report.txt"}, .moves = {{"report.txt", "Backupソ20040619.txt"}},
                  .settingsAfter = WithSectionAppended(
                      kSoCharacter, NewSection("Backup", "Move", {"MoveStampCharacter=\"" + kSo + "\""}))},
        // The same bytes under code page 1252 are "ƒ\": refused and rewritten.
        Cp932Case{.name = "same_bytes_under_1252_refused", .lang = kWineDefaultLang, .settings = kSoCharacter,
                  .files = {"report.txt"}, .args = {"report.txt"}, .moves = {{"report.txt", "report_20040619.txt"}},
                  .settingsAfter = Completed({"MoveStampCharacter=\"_\""})}),
    [](const auto& info) { return info.param.name; });

// The error box shows a Japanese path of the ANSI code page correctly.
TEST(CodePage932ErrorBox, SettingsNameHeldByAFolderUnderAJapaneseFolder) {
  ASSERT_TRUE(HostHasLocale(kWineJapaneseLang));
  Case folder;
  folder.MakeFolder("ソフト/Velkorith.ini");
  folder.PlaceExecutable("Velkorane", "Velkorane", "ソフト");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const Tree before = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, InLocale(kWineJapaneseLang));

  EXPECT_TRUE(FailedWith(result, "EIniFileException", "Velkorane.exe", CannotWriteMessage(folder.SettingsPath())));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
}

TEST(CodePage932ErrorBox, ReadOnlySettingsFileUnderAJapaneseFolder) {
  ASSERT_TRUE(HostHasLocale(kWineJapaneseLang));
  Case folder;
  folder.MakeFolder("ソフト");
  folder.PlaceExecutable("Velkorane", "Velkorane", "ソフト");
  folder.MakeFile("ソフト/Velkorith.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);
  ASSERT_EQ(0, ::chmod(folder.Host("ソフト/Velkorith.ini").c_str(), 0444));
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const Tree before = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, InLocale(kWineJapaneseLang));

  EXPECT_TRUE(FailedWith(result, "EIniFileException", "Velkorane.exe", CannotWriteMessage(folder.SettingsPath())));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
}

TEST(CodePage932ErrorBox, RefusedRenameOfAJapaneseFile) {
  ASSERT_TRUE(HostHasLocale(kWineJapaneseLang));
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/ソ.txt", BytesOf("ソ.txt"), kJune19);
  folder.MakeFolder("data/ソ_20040619.txt");
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/ソ.txt")}, InLocale(kWineJapaneseLang));

  EXPECT_TRUE(FailedWith(result, "EInOutError", "Velkorane.exe", IoErrorMessage(183)));
  expected.SetFile("Velkorith.ini", kFirstRun);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// ---- raw command lines ----

// The program is started through cmd with its path quoted and then exactly
// `line`, in data/. Paths are relative to the case folder.
struct RawLineCase {
  std::string name;
  std::vector<std::string> files;    // all written at kJune19
  std::vector<std::string> folders;
  std::string line;
  std::vector<std::pair<std::string, std::string>> moves;
  std::optional<std::string> settings;       // the settings file before the run
  std::optional<std::string> settingsAfter;  // and after it; nullopt: none is left
};

void PrintTo(const RawLineCase& c, std::ostream* os) { *os << c.name; }

class RawCommandLine : public ::testing::TestWithParam<RawLineCase> {};

TEST_P(RawCommandLine, SplitByTheProgram) {
  const RawLineCase& c = GetParam();
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFolder("data");
  for (const auto& f : c.folders) folder.MakeFolder(f);
  for (const auto& f : c.files) folder.MakeFile(f, BytesOf(f), kJune19);
  if (c.settings) folder.MakeFile("Velkorith.ini", *c.settings, kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.RunCommandLine(c.line, {.cwd = "data"});

  EXPECT_TRUE(QuietSuccess(result));
  for (const auto& [from, to] : c.moves) expected.Move(from, to);
  if (c.settingsAfter) expected.SetFile("Velkorith.ini", *c.settingsAfter);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// Named first, the settings file is moved away; only a later argument would
// make a new one, so whether one appears shows whether the line held another
// argument after it.
const std::string kDotSettings = Lines(NewSection("Velkorane", "Move", {"MoveStampCharacter=\".\""}));

INSTANTIATE_TEST_SUITE_P(
    Table, RawCommandLine,
    ::testing::Values(
        RawLineCase{.name = "quote_pairs_between_arguments", .files = {"data/a.txt", "data/b.txt"},
                    .line = "\"\" a.txt \"\" b.txt",
                    .moves = {{"data/a.txt", "data/a_20040619.txt"}, {"data/b.txt", "data/b_20040619.txt"}},
                    .settingsAfter = kFirstRun},
        RawLineCase{.name = "lone_quote_at_the_end_is_no_argument", .line = "..\\Velkorith.ini \"",
                    .moves = {{"Velkorith.ini", "Velkorith.20040619.ini"}}, .settings = kDotSettings},
        RawLineCase{.name = "quote_pair_at_the_end_is_no_argument", .line = "..\\Velkorith.ini \"\"",
                    .moves = {{"Velkorith.ini", "Velkorith.20040619.ini"}}, .settings = kDotSettings},
        // The contrast: a word after it, even one naming nothing, is handled.
        RawLineCase{.name = "word_at_the_end_is_an_argument", .line = "..\\Velkorith.ini missing.txt",
                    .moves = {{"Velkorith.ini", "Velkorith.20040619.ini"}}, .settings = kDotSettings,
                    .settingsAfter = kFirstRun},
        // A backslash escapes nothing: the quote closes the stretch.
        RawLineCase{.name = "backslash_before_closing_quote_names_a_folder", .files = {"data/a.txt"},
                    .folders = {"data/sub"}, .line = "\"sub\\\" a.txt",
                    .moves = {{"data/a.txt", "data/a_20040619.txt"}}, .settingsAfter = kFirstRun},
        RawLineCase{.name = "backslash_before_closing_quote_then_more_of_the_word", .files = {"data/sub/notes.txt"},
                    .line = "\"sub\\\"notes.txt", .moves = {{"data/sub/notes.txt", "data/sub/notes_20040619.txt"}},
                    .settingsAfter = kFirstRun},
        RawLineCase{.name = "quoted_spaces_one_argument", .files = {"data/a b.txt", "data/a", "data/b.txt"},
                    .line = "\"a b.txt\"", .moves = {{"data/a b.txt", "data/a b_20040619.txt"}},
                    .settingsAfter = kFirstRun},
        RawLineCase{.name = "quote_inside_a_word", .files = {"data/a b.txt", "data/a", "data/b.txt"},
                    .line = "a\" \"b.txt", .moves = {{"data/a b.txt", "data/a b_20040619.txt"}},
                    .settingsAfter = kFirstRun},
        RawLineCase{.name = "unquoted_spaces_two_arguments", .files = {"data/a b.txt", "data/a", "data/b.txt"},
                    .line = "a b.txt",
                    .moves = {{"data/a", "data/a_20040619"}, {"data/b.txt", "data/b_20040619.txt"}},
                    .settingsAfter = kFirstRun}),
    [](const auto& info) { return info.param.name; });

// ---- install.cmd ----

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class InstallScript : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* script = std::getenv("VELK_INSTALL_SCRIPT");
    ASSERT_TRUE(script && fs::exists(script)) << "VELK_INSTALL_SCRIPT names no install.cmd";
    script_ = script;
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(nullptr, user);
    // The user's folder that Wine's prefix gives APPDATA.
    const std::string profile = Runner::Get().WinePrefix() + "/drive_c/users/" + user->pw_name;
    ASSERT_TRUE(fs::is_directory(profile)) << profile;
    sendTo_ = profile + "/AppData/Roaming/Microsoft/Windows/SendTo";
    for (const char* exe : {"Velkorane.exe", "Velkorith.exe"}) fs::remove(sendTo_ + "/" + exe);
    folder_.MakeFolder("kit");
    fs::copy_file(script_, folder_.Host("kit/install.cmd"));
  }

  void PlaceInKit(const std::string& identity) {
    fs::copy_file(Runner::Get().BuiltExecutable(identity), folder_.Host("kit/" + identity + ".exe"));
  }

  // Started from the case folder, not the kit: the script finds the
  // executables beside itself.
  RunResult Install() const { return Runner::Get().RunBatch(folder_.Host("kit/install.cmd"), folder_.Root(), {}); }

  std::string script_;
  std::string sendTo_;
  Case folder_;
};

TEST_F(InstallScript, CopiesBothExecutablesIntoSendTo) {
  PlaceInKit("Velkorane");
  PlaceInKit("Velkorith");

  const RunResult result = Install();

  EXPECT_EQ(0, result.exitStatus) << result.out << result.err;
  EXPECT_EQ("", result.err);
  EXPECT_FALSE(result.errorBox);
  EXPECT_NE(std::string::npos, result.out.find("Installed into")) << result.out;
  for (const std::string identity : {"Velkorane", "Velkorith"}) {
    const std::string installed = sendTo_ + "/" + identity + ".exe";
    ASSERT_TRUE(fs::exists(installed)) << installed;
    EXPECT_TRUE(ReadBytes(Runner::Get().BuiltExecutable(identity)) == ReadBytes(installed))
        << installed << " differs from the build's";
  }
}

TEST_F(InstallScript, FailsWhenAnExecutableIsMissing) {
  PlaceInKit("Velkorane");

  const RunResult result = Install();

  EXPECT_NE(0, result.exitStatus);
  EXPECT_NE(std::string::npos, result.out.find("Velkorith.exe is not beside install.cmd")) << result.out;
  // Nothing is installed by half.
  EXPECT_FALSE(fs::exists(sendTo_ + "/Velkorane.exe"));
  EXPECT_FALSE(fs::exists(sendTo_ + "/Velkorith.exe"));
}

}  // namespace
}  // namespace e2e
