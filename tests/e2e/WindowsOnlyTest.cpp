// What only the Windows build shows, run under Wine: the ANSI code page 932,
// whose double-byte characters may end in the byte of "\"; names that the ANSI
// code page cannot spell and paths longer than the plain form takes; what the
// system does where Windows differs from POSIX (another volume, device names,
// short names, the zone's rules by year); and command lines that no argv can
// carry. Built into the Wine suite only (InstallTest.cpp holds the setups).
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Driver.h"
#include "HandRun.h"
#include "Subprocess.h"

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
        // An executable named ソ.exe finds and completes its section [ソ].
        Cp932Case{.name = "section_of_an_executable_named_so", .exe = "ソ",
                  .settings = Lines({"[" + kSo + "]", "MoveStampCharacter=-"}), .files = {"report.txt"},
                  .args = {"report.txt"}, .moves = {{"report.txt", "ソ-20040619.txt"}},
                  .settingsAfter = {Lines(SectionWithDefaults(kSo, "Move", {"MoveStampCharacter=-"}))}},
        // The locale's names come in the program's own UTF-8.
        Cp932Case{.name = "japanese_day_name", .settings = Lines({"[Velkorane]", "MoveStampType=dddd"}),
                  .files = {"report.txt"}, .args = {"report.txt"}, .moves = {{"report.txt", "report_土曜日.txt"}},
                  .settingsAfter = Completed({"MoveStampType=dddd"})},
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

  EXPECT_TRUE(FailedWith(result, "EIniFileException", "Velkorane.exe", CannotReadMessage(folder.SettingsPath())));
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

// ---- names the ANSI code page cannot spell ----

// Code page 1252 with the host's file names in UTF-8. Wine reads Unix names
// in the host's locale of LANG; en_US.UTF-8, the runner's default, gives 1252
// too, but where it is not generated Wine takes the names for ASCII. C.UTF-8
// is there on every glibc system.
const std::string kLatinLang = "C.UTF-8";

// Under code page 932 the ANSI conversion spells "résumé" as "resume": the
// file of that name beside it is not the one the user sent.
TEST(WideNames, LookAlikeInTheCodePageIsLeftAlone) {
  ASSERT_TRUE(HostHasLocale(kWineJapaneseLang));
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/résumé.txt", BytesOf("résumé.txt"), kJune19);
  folder.MakeFile("data/resume.txt", BytesOf("resume.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/résumé.txt")}, InLocale(kWineJapaneseLang));

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/résumé.txt", "data/résumé_20040619.txt");
  expected.SetFile("Velkorith.ini", kFirstRun);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// The executable, its settings file and the file all lie in a folder whose
// name the code page cannot spell, and the result goes into a subfolder.
struct WideNameCase {
  std::string name;
  std::string build;
  std::string lang;
  std::string folder;
  std::string file;
  std::string target;  // in folder/old
};

void PrintTo(const WideNameCase& c, std::ostream* os) { *os << c.name; }

class WideNames : public ::testing::TestWithParam<WideNameCase> {};

TEST_P(WideNames, StampedIntoTheSubfolder) {
  const WideNameCase& c = GetParam();
  if (c.lang == kWineJapaneseLang) {
    ASSERT_TRUE(HostHasLocale(c.lang));
  }
  const std::string prefix = KeyPrefixOf(c.build);
  const std::string line = prefix + "MoveFolder=old";
  Case folder;
  folder.MakeFolder(c.folder);
  folder.PlaceExecutable(c.build, c.build, c.folder);
  folder.MakeFile(c.folder + "/Velkorith.ini", Lines({"[" + c.build + "]", line}), kJune19);
  folder.MakeFile(c.folder + "/" + c.file, BytesOf(c.file), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program(c.folder + "/" + c.file)}, InLocale(c.lang));

  EXPECT_TRUE(QuietSuccess(result));
  expected.AddFolder(c.folder + "/old");
  if (c.build == "Velkorane") expected.Move(c.folder + "/" + c.file, c.folder + "/old/" + c.target);
  else expected.Copy(c.folder + "/" + c.file, c.folder + "/old/" + c.target);
  expected.SetFile(c.folder + "/Velkorith.ini", Lines(SectionWithDefaults(c.build, prefix, {line})));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WideNames,
    ::testing::Values(
        WideNameCase{"cyrillic_rename", "Velkorane", kLatinLang, "Бэкап", "Отчёт.txt", "Отчёт_20040619.txt"},
        WideNameCase{"cyrillic_copy", "Velkorith", kLatinLang, "Бэкап", "Отчёт.txt", "Отчёт_20040619.txt"},
        WideNameCase{"polish_rename", "Velkorane", kLatinLang, "Łódź", "Zażółć gęślą jaźń.txt",
                     "Zażółć gęślą jaźń_20040619.txt"},
        WideNameCase{"polish_copy", "Velkorith", kLatinLang, "Łódź", "Zażółć gęślą jaźń.txt",
                     "Zażółć gęślą jaźń_20040619.txt"},
        WideNameCase{"emoji_rename", "Velkorane", kLatinLang, "Fotos 📷", "🎉 party.txt",
                     "🎉 party_20040619.txt"},
        WideNameCase{"emoji_copy", "Velkorith", kLatinLang, "Fotos 📷", "🎉 party.txt", "🎉 party_20040619.txt"},
        WideNameCase{"korean_under_932_rename", "Velkorane", kWineJapaneseLang, "자료", "보고서.txt",
                     "보고서_20040619.txt"},
        WideNameCase{"korean_under_932_copy", "Velkorith", kWineJapaneseLang, "자료", "보고서.txt",
                     "보고서_20040619.txt"}),
    [](const auto& info) { return info.param.name; });

// An executable whose name the code page cannot spell: a new settings file
// (or one of plain ASCII) is written in UTF-8, which spells it; one that holds
// text of the code page already stays in it, with "?" for each such
// character (no file name holds a "?", so the section is no other
// executable's). The second run finds its options there and writes nothing.
struct SectionCase {
  std::string name;
  std::string lang;
  std::string exe;
  std::string before;   // the settings file before the first run; "" for none
  std::string section;  // as the settings file holds it
};

void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.name; }

class UnspelledSection : public ::testing::TestWithParam<SectionCase> {};

TEST_P(UnspelledSection, InUtf8OrWithQuestionMarks) {
  const SectionCase& c = GetParam();
  if (c.lang == kWineJapaneseLang) {
    ASSERT_TRUE(HostHasLocale(c.lang));
  }
  Case folder;
  folder.PlaceExecutable("Velkorane", c.exe);
  if (!c.before.empty()) folder.MakeFile("Velkorith.ini", c.before, kJune19);
  folder.MakeFile("data/a.txt", BytesOf("a.txt"), kJune19);
  folder.MakeFile("data/b.txt", BytesOf("b.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult first = folder.Run({folder.Program("data/a.txt")}, InLocale(c.lang));
  const RunResult second = folder.Run({folder.Program("data/b.txt")}, InLocale(c.lang));

  EXPECT_TRUE(QuietSuccess(first));
  EXPECT_TRUE(QuietSuccess(second));
  expected.Move("data/a.txt", "data/" + c.exe + "_20040619.txt");
  expected.Move("data/b.txt", "data/" + c.exe + "_20040619-01.txt");
  expected.SetFile("Velkorith.ini", c.before + FirstRunSettings(c.section, "Move"));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

const std::string kAsciiComment = Lines({"; settings"});
const std::string kLatinComment = Lines({"; Einstellungen f\xFCr alle"});  // ü in code page 1252

INSTANTIATE_TEST_SUITE_P(
    Table, UnspelledSection,
    ::testing::Values(SectionCase{"cyrillic_under_1252", kLatinLang, "Бэкап", "", "Бэкап"},
                      SectionCase{"korean_under_932", kWineJapaneseLang, "보고서", "", "보고서"},
                      SectionCase{"partly_spelled", kLatinLang, "Café Ω", "", "Café Ω"},
                      SectionCase{"plain_ascii_file", kLatinLang, "Бэкап", kAsciiComment, "Бэкап"},
                      SectionCase{"file_of_the_code_page", kLatinLang, "Бэкап", kLatinComment, "?????"},
                      SectionCase{"partly_spelled_in_a_file_of_the_code_page", kLatinLang, "Café Ω",
                                  kLatinComment, "Caf\xE9 ?"}),
    [](const auto& info) { return info.param.name; });

// Shift-JIS in the settings file, a comment included, keeps its bytes while
// the file that is stamped has a name outside code page 932.
TEST(WideNames, ShiftJisSettingsBesideAUnicodeName) {
  ASSERT_TRUE(HostHasLocale(kWineJapaneseLang));
  const std::string soft = kSo + "\x83\x74\x83\x67";  // ソフト
  const std::string comment = "; \x90\xDD\x92\xE8";   // 設定
  const std::vector<std::string> present = {"MoveStampCharacter=" + kSo, "MoveMoveFolder=" + soft};
  std::vector<std::string> before = {comment, "[Velkorane]"};
  before.insert(before.end(), present.begin(), present.end());
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("Velkorith.ini", Lines(before), kJune19);
  folder.MakeFile("data/보고서.txt", BytesOf("보고서.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/보고서.txt")}, InLocale(kWineJapaneseLang));

  EXPECT_TRUE(QuietSuccess(result));
  expected.AddFolder("data/ソフト");
  expected.Move("data/보고서.txt", "data/ソフト/보고서ソ20040619.txt");
  expected.SetFile("Velkorith.ini", Lines({comment}) + Lines(SectionWithDefaults("Velkorane", "Move", present)));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// The error box names a Cyrillic folder and executable as they are.
TEST(WideNamesErrorBox, SettingsNameHeldByAFolderUnderACyrillicFolder) {
  Case folder;
  folder.MakeFolder("Бэкап/Velkorith.ini");
  folder.PlaceExecutable("Velkorane", "Velkorane", "Бэкап");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const Tree before = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, InLocale(kLatinLang));

  EXPECT_TRUE(FailedWith(result, "EIniFileException", "Velkorane.exe", CannotReadMessage(folder.SettingsPath())));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
}

TEST(WideNamesErrorBox, RefusedRenameByACyrillicExecutable) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Бэкап");
  folder.MakeFile("data/Отчёт.txt", BytesOf("Отчёт.txt"), kJune19);
  folder.MakeFolder("data/Бэкап_20040619.txt");
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/Отчёт.txt")}, InLocale(kLatinLang));

  EXPECT_TRUE(FailedWith(result, "EInOutError", "Бэкап.exe", IoErrorMessage(183)));
  expected.SetFile("Velkorith.ini", FirstRunSettings("Бэкап", "Move"));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// ---- paths longer than the plain form takes ----

// Three folders of 100 characters: the file's path is well over 300.
const std::string kDeep = "data/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');

struct LongPathCase {
  std::string name;
  std::string build;
  std::vector<std::string> settings;  // lines of the build's section; none: no settings file
  std::vector<std::string> taken;     // names in kDeep that exist already
  std::vector<std::string> newFolders;
  std::string target;                 // relative to kDeep
};

void PrintTo(const LongPathCase& c, std::ostream* os) { *os << c.name; }

class DeepPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(DeepPath, StampedBeyondThePlainForm) {
  const LongPathCase& c = GetParam();
  const std::string prefix = KeyPrefixOf(c.build);
  Case folder;
  folder.PlaceExecutable(c.build, c.build);
  if (!c.settings.empty()) {
    std::vector<std::string> lines = {"[" + c.build + "]"};
    lines.insert(lines.end(), c.settings.begin(), c.settings.end());
    folder.MakeFile("Velkorith.ini", Lines(lines), kJune19);
  }
  folder.MakeFile(kDeep + "/report.txt", BytesOf("report.txt"), kJune19);
  for (const auto& name : c.taken) folder.MakeFile(kDeep + "/" + name, BytesOf(name), kJune19);
  Tree expected = folder.Snapshot();
  const std::string argument = folder.Program(kDeep + "/report.txt");
  ASSERT_GT(argument.size(), 300u);

  const RunResult result = folder.Run({argument});

  EXPECT_TRUE(QuietSuccess(result));
  for (const auto& f : c.newFolders) expected.AddFolder(kDeep + "/" + f);
  if (c.build == "Velkorane") expected.Move(kDeep + "/report.txt", kDeep + "/" + c.target);
  else expected.Copy(kDeep + "/report.txt", kDeep + "/" + c.target);
  expected.SetFile("Velkorith.ini", Lines(SectionWithDefaults(c.build, prefix, c.settings)));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeepPath,
    ::testing::Values(
        LongPathCase{"rename", "Velkorane", {}, {}, {}, "report_20040619.txt"},
        LongPathCase{"copy", "Velkorith", {}, {}, {}, "report_20040619.txt"},
        LongPathCase{"nested_move_folder_made", "Velkorane", {"MoveMoveFolder=old\\2004"}, {}, {"old", "old/2004"},
                     "old/2004/report_20040619.txt"},
        LongPathCase{"nested_move_folder_made_for_the_copy", "Velkorith", {"CopyMoveFolder=old\\2004"}, {},
                     {"old", "old/2004"}, "old/2004/report_20040619.txt"},
        LongPathCase{"collision", "Velkorane", {}, {"report_20040619.txt"}, {}, "report_20040619-01.txt"},
        LongPathCase{"collision_of_the_copy", "Velkorith", {}, {"report_20040619.txt"}, {}, "report_20040619-01.txt"}),
    [](const auto& info) { return info.param.name; });

// ---- the settings file at paths longer than the plain form takes ----

// The executable and its settings file in a folder whose name makes the
// settings path exactly `length` characters: read, and written through the
// \\?\ form, as at any other path.
class LongSettingsPath : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongSettingsPath, ReadAndWritten) {
  const std::size_t length = GetParam();
  Case folder;
  // The case folder, two separators and the file name around the folder.
  const std::size_t around = folder.Program("").size() + 2 + std::string("Velkorith.ini").size();
  ASSERT_LT(around, length);
  const std::string deep(length - around, 'd');
  ASSERT_LE(deep.size(), 255u);
  folder.MakeFolder(deep);
  folder.PlaceExecutable("Velkorane", "Velkorane", deep);
  ASSERT_EQ(folder.SettingsPath().size(), length);
  folder.MakeFile("data/a.txt", BytesOf("a.txt"), kJune19);
  folder.MakeFile("data/b.txt", BytesOf("b.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult first = folder.Run({folder.Program("data/a.txt")});
  // A user's change is read by the next run.
  const std::string prefixed = Lines(NewSection("Velkorane", "Move", {"MovePrefix=1"}));
  folder.MakeFile(deep + "/Velkorith.ini", prefixed, kJune19);
  const RunResult second = folder.Run({folder.Program("data/b.txt")});

  EXPECT_TRUE(QuietSuccess(first));
  EXPECT_TRUE(QuietSuccess(second));
  expected.Move("data/a.txt", "data/a_20040619.txt");
  expected.Move("data/b.txt", "data/20040619_b.txt");
  expected.SetFile(deep + "/Velkorith.ini", prefixed);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongSettingsPath, ::testing::Values(256, 259, 300),
                         [](const auto& info) { return std::to_string(info.param); });

// ---- a settings file that another program holds ----

struct HeldSettingsCase {
  std::string name;
  int holdMilliseconds;  // from the moment the file is held
  bool refused;
};

void PrintTo(const HeldSettingsCase& c, std::ostream* os) { *os << c.name; }

class HeldSettings : public ::testing::TestWithParam<HeldSettingsCase> {};

// Another program holds the settings file open with no sharing: the tool
// waits for it about two seconds, and then refuses it as a file it cannot
// read, before anything is touched; it never takes it for a missing one.
TEST_P(HeldSettings, WaitedForThenRefused) {
  const HeldSettingsCase& c = GetParam();
  const Runner& runner = Runner::Get();
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  const std::string settings = Lines({"[Velkorane]", "MovePrefix=1"});
  folder.MakeFile("Velkorith.ini", settings, kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  Tree expected = folder.Snapshot();
  const std::string marker = runner.ScratchFile("held-" + c.name);
  ::unlink(marker.c_str());
  const Invocation hold =
      runner.Prepare(runner.BuiltExecutable("hold_file"),
                     {folder.SettingsPath(), "none", std::to_string(c.holdMilliseconds), runner.ProgramPath(marker)},
                     folder.Root(), {});
  support::StartedProcess holder({hold.argv, hold.env, hold.cwd, 120});
  // The holder says when it holds the file; it is given a minute to start.
  for (int i = 0; i < 600 && ::access(marker.c_str(), F_OK) != 0; ++i) ::usleep(100000);
  ASSERT_EQ(0, ::access(marker.c_str(), F_OK)) << "the holder never held the settings file";

  const RunResult result = folder.Run({folder.Program("data/report.txt")});

  const support::ProcessResult held = holder.Wait();
  EXPECT_EQ(0, held.exitStatus) << held.err;
  if (c.refused) {
    EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(), CannotReadMessage(folder.SettingsPath())));
  } else {
    EXPECT_TRUE(QuietSuccess(result));
    expected.SetFile("Velkorith.ini", Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"})));
    expected.Move("data/report.txt", "data/20040619_report.txt");
  }
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Table, HeldSettings,
                         ::testing::Values(HeldSettingsCase{"released_within_the_wait", 700, false},
                                           HeldSettingsCase{"held_past_the_wait", 8000, true}),
                         [](const auto& info) { return info.param.name; });

// ---- where Windows differs ----

// A folder of /dev/shm, removed afterwards.
class SharedMemoryFolder {
 public:
  SharedMemoryFolder() {
    char pattern[] = "/dev/shm/velk-e2e-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~SharedMemoryFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A rename into another volume is the copy there and the removal of the
// source: the subfolder is a link onto another file system, and the file
// arrives there whole, with its time.
TEST(OtherVolume, MovedOntoIt) {
  Case folder;
  const SharedMemoryFolder elsewhere;
  ASSERT_FALSE(elsewhere.Path().empty()) << "cannot make a folder in /dev/shm";
  struct stat here {}, there {};
  ASSERT_EQ(0, ::stat(folder.Root().c_str(), &here));
  ASSERT_EQ(0, ::stat(elsewhere.Path().c_str(), &there));
  if (here.st_dev == there.st_dev) GTEST_SKIP() << "the case folder lies on the file system of /dev/shm";
  folder.PlaceExecutable("Velkorane", "Velkorane");
  const std::string line = "MoveMoveFolder=out";
  folder.MakeFile("Velkorith.ini", Lines({"[Velkorane]", line}), kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  ASSERT_EQ(0, ::symlink(elsewhere.Path().c_str(), folder.Host("data/out").c_str()));
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Remove("data/report.txt");
  expected.SetFile("Velkorith.ini", Lines(SectionWithDefaults("Velkorane", "Move", {line})));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  const Tree arrived = SnapshotOf(elsewhere.Path());
  ASSERT_EQ(1u, arrived.nodes.size()) << "what arrived in " << elsewhere.Path();
  const auto moved = arrived.nodes.find("report_20040619.txt");
  ASSERT_NE(moved, arrived.nodes.end());
  EXPECT_EQ(BytesOf("report.txt"), moved->second.bytes);
  ASSERT_TRUE(moved->second.mtime);
  EXPECT_EQ(kJune19, moved->second.mtime->first);
}

// Drive D: of the prefix mapped for one case onto a folder; removed after.
class MappedDrive {
 public:
  MappedDrive(const Runner& runner, const std::string& target)
      : link_(runner.WinePrefix() + "/dosdevices/d:") {
    std::error_code ignored;
    fs::remove(link_, ignored);
    ok_ = ::symlink(target.c_str(), link_.c_str()) == 0;
  }
  ~MappedDrive() {
    std::error_code ignored;
    fs::remove(link_, ignored);
  }
  bool Ok() const { return ok_; }

 private:
  std::string link_;
  bool ok_ = false;
};

// A second drive letter on another file system (a folder of /dev/shm as
// D:): a file sent from there into a folder that links back onto the case's
// own file system is copied over and removed from D:.
TEST(OtherVolume, MovedFromAnotherDrive) {
  Case folder;
  const SharedMemoryFolder drive;
  ASSERT_FALSE(drive.Path().empty()) << "cannot make a folder in /dev/shm";
  const MappedDrive mapped(folder.runner(), drive.Path());
  ASSERT_TRUE(mapped.Ok()) << "cannot map D: in the prefix";
  folder.PlaceExecutable("Velkorane", "Velkorane");
  const std::string line = "MoveMoveFolder=out";
  folder.MakeFile("Velkorith.ini", Lines(SectionWithDefaults("Velkorane", "Move", {line})), kJune19);
  folder.MakeFolder("arrived");
  {
    std::ofstream(drive.Path() + "/report.txt", std::ios::binary) << BytesOf("report.txt");
    const struct timespec times[2] = {{kJune19, 0}, {kJune19, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (drive.Path() + "/report.txt").c_str(), times, 0));
  }
  ASSERT_EQ(0, ::symlink(folder.Host("arrived").c_str(), (drive.Path() + "/out").c_str()));
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({"D:\\report.txt"});

  EXPECT_TRUE(QuietSuccess(result));
  expected.SetFile("arrived/report_20040619.txt", BytesOf("report.txt"));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  EXPECT_FALSE(fs::exists(drive.Path() + "/report.txt")) << "the source is still on D:";
  struct stat st {};
  ASSERT_EQ(0, ::stat(folder.Host("arrived/report_20040619.txt").c_str(), &st));
  EXPECT_EQ(kJune19, st.st_mtim.tv_sec);
}

// "D:report.txt" names report.txt in drive D's own current folder (the
// command prompt keeps one for every drive), not in D:\.
TEST(DriveRelative, TakenAgainstThatDrivesCurrentFolder) {
  Case folder;
  folder.MakeFolder("drive/sub");
  folder.MakeFile("drive/sub/report.txt", BytesOf("report.txt"), kJune19);
  folder.MakeFile("drive/report.txt", BytesOf("root report.txt"), kJune19);
  const MappedDrive mapped(folder.runner(), folder.Host("drive"));
  ASSERT_TRUE(mapped.Ok()) << "cannot map D: in the prefix";
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("Velkorith.ini", kFirstRun, kJune19);
  Tree expected = folder.Snapshot();
  const std::string script = folder.runner().ScratchFile("drive-relative.cmd");
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << "@cd /d D:\\sub\r\n@cd /d " << folder.Program("") << "\r\n@\"" << folder.Program(folder.ExeRelative())
        << "\" D:report.txt\r\n";
  }

  const RunResult result = folder.runner().RunBatch(script, folder.Root(), {});

  EXPECT_EQ(0, result.exitStatus) << result.out << result.err;
  EXPECT_FALSE(result.errorBox) << *result.errorBox;
  expected.Move("drive/sub/report.txt", "drive/sub/report_20040619.txt");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// ---- a file that another program holds for a moment ----

struct HeldCase {
  std::string name;
  std::string build;
  std::string sharing;  // how the other program holds it: "read" (not its deletion) or "none"
  int holdMilliseconds;
  bool stamped;  // waited for; else reported, and nothing else done
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldFile : public ::testing::TestWithParam<HeldCase> {};

// A virus scanner, the indexer or a sync client holds the file when the run
// starts. Let go within the tool's patience, the file is stamped and so is
// the next one; held longer, the error box says so (I/O エラー (32)) and the
// next file is left as it is.
TEST_P(HeldFile, WaitedForOrReported) {
  const HeldCase& c = GetParam();
  const bool copying = c.build == "Velkorith";
  Case folder;
  folder.PlaceExecutable(c.build, c.build);
  folder.MakeFile("Velkorith.ini", FirstRunSettings(c.build, KeyPrefixOf(c.build)), kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  folder.MakeFile("data/later.txt", BytesOf("later.txt"), kJune19);
  Tree expected = folder.Snapshot();
  const Runner& runner = folder.runner();
  const std::string ready = runner.ScratchFile("held-" + c.name);
  fs::remove(ready);

  std::atomic<bool> holderEnded{false};
  RunResult held;
  std::thread holder([&] {
    held = runner.Run(runner.BuiltExecutable("hold_file"),
                      {folder.Program("data/report.txt"), c.sharing, std::to_string(c.holdMilliseconds),
                       runner.ProgramPath(ready)},
                      folder.Root(), {});
    holderEnded = true;
  });
  while (!fs::exists(ready) && !holderEnded) {
    // the holder takes the file
  }
  const bool holding = !holderEnded;
  const RunResult result = holding ? folder.Run({folder.Program("data/report.txt"), folder.Program("data/later.txt")})
                                   : RunResult{};
  holder.join();

  ASSERT_TRUE(holding) << "the holder never held the file: " << held.out << held.err;
  EXPECT_EQ(0, held.exitStatus) << held.err;
  if (c.stamped) {
    EXPECT_TRUE(QuietSuccess(result));
    for (const char* name : {"report", "later"}) {
      const std::string from = std::string("data/") + name + ".txt", to = std::string("data/") + name + "_20040619.txt";
      if (copying) expected.Copy(from, to);
      else expected.Move(from, to);
    }
  } else {
    EXPECT_TRUE(FailedWith(result, "EInOutError", c.build + ".exe", IoErrorMessage(32)));
  }
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldFile,
    ::testing::Values(HeldCase{"move_read_shared_moment", "Velkorane", "read", 1500, true},
                      HeldCase{"move_unshared_moment", "Velkorane", "none", 1500, true},
                      HeldCase{"copy_unshared_moment", "Velkorith", "none", 1500, true},
                      // Read sharing is all the copy needs: nothing to wait for.
                      HeldCase{"copy_read_shared_long", "Velkorith", "read", 10000, true},
                      HeldCase{"move_read_shared_long", "Velkorane", "read", 10000, false},
                      HeldCase{"copy_unshared_long", "Velkorith", "none", 10000, false}),
    [](const auto& info) { return info.param.name; });

// ---- the copy ----

// Temporary files that killed copies left beside the dated name: one whose
// process has ended goes, one of a process still running stays, and the
// copy itself is made as ever.
TEST(CopyLeftovers, ThoseOfEndedRunsRemoved) {
  Case folder;
  folder.PlaceExecutable("Velkorith", "Velkorith");
  folder.MakeFile("Velkorith.ini", FirstRunSettings("Velkorith", "Copy"), kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  // No process has the largest id; the holder's runs throughout (15 s, long
  // enough for a slow start of the tool).
  const std::string ended = "data/.report_20040619.txt.4294967292-0.tmp";
  folder.MakeFile(ended, "half a copy", kJune19);
  const Runner& runner = folder.runner();
  const std::string ready = runner.ScratchFile("leftover-holder");
  fs::remove(ready);
  std::atomic<bool> holderEnded{false};
  std::thread holder([&] {
    runner.Run(runner.BuiltExecutable("hold_file"), {folder.Program("data/report.txt"), "read", "15000",
                                                      runner.ProgramPath(ready)},
               folder.Root(), {});
    holderEnded = true;
  });
  while (!fs::exists(ready) && !holderEnded) {
  }
  // The running holder's id, as the tool sees it: the holder writes it.
  const std::string running = Contents(ready).value_or("");
  const std::string live = "data/.report_20040619.txt." + running + "-0.tmp";
  if (!running.empty()) folder.MakeFile(live, "a copy under way", kJune19);
  Tree withLive = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")});
  holder.join();

  ASSERT_FALSE(running.empty()) << "the holder said no process id";
  EXPECT_TRUE(QuietSuccess(result));
  withLive.Remove(ended);
  withLive.Copy("data/report.txt", "data/report_20040619.txt");
  EXPECT_TRUE(SameTree(withLive, folder.Snapshot()));
}

// A source cut short by another program while the system's copy copies it:
// reported (I/O エラー (1006)) with nothing left, or, where the cut came only
// after the copy was complete, the whole old file as the copy. The copy is
// under way once its temporary file stands beside the target.
TEST(ChangingSource, CutShortWhileCopied) {
  Case folder;
  folder.PlaceExecutable("Velkorith", "Velkorith");
  folder.MakeFile("Velkorith.ini", FirstRunSettings("Velkorith", "Copy"), kJune19);
  folder.MakeFolder("data");
  const std::string source = folder.Host("data/big.bin");
  int reported = 0;
  for (int round = 0; round < 6 && reported == 0 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      std::ofstream out(source, std::ios::binary | std::ios::trunc);
      const std::string block(1 << 20, 'b');
      for (int i = 0; i < 256; ++i) out << block;
    }
    folder.SetLastWrite("data/big.bin", kJune19);
    const Tree before = folder.Snapshot();
    std::atomic<bool> ended{false};
    RunResult result;
    std::thread run([&] {
      result = folder.Run({folder.Program("data/big.bin")});
      ended = true;
    });
    bool cut = false;
    while (!ended && !cut) {
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(folder.Host("data"), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".big_20040619.bin.") && name.ends_with(".tmp")) cut = ::truncate(source.c_str(), 1 << 20) == 0;
      }
    }
    run.join();
    if (result.exitStatus == 0) {
      EXPECT_TRUE(QuietSuccess(result));
      Tree expected = before;
      expected.Copy("data/big.bin", "data/big_20040619.bin");
      Tree after = folder.Snapshot();
      after.Remove("data/big.bin");  // cut afterwards, or not at all
      expected.Remove("data/big.bin");
      EXPECT_TRUE(SameTree(expected, after));
      fs::remove(folder.Host("data/big_20040619.bin"));
    } else {
      EXPECT_TRUE(cut);
      EXPECT_TRUE(FailedWith(result, "EInOutError", "Velkorith.exe", IoErrorMessage(1006)));
      Tree expected = before;
      expected.SetFile("data/big.bin", std::string(1 << 20, 'b'));
      EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
      ++reported;
    }
  }
  EXPECT_GT(reported, 0) << "no cut came while the copy was made";
}

// The system's copy keeps the read-only attribute and the last-write time;
// a taken dated name leads to the next number.
TEST(SystemCopy, AttributesTimeAndTheNextNumber) {
  Case folder;
  folder.PlaceExecutable("Velkorith", "Velkorith");
  folder.MakeFile("Velkorith.ini", FirstRunSettings("Velkorith", "Copy"), kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  folder.MakeFile("data/report_20040619.txt", BytesOf("another"), kJune19);
  ASSERT_EQ(0, ::chmod(folder.Host("data/report.txt").c_str(), 0444));
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Copy("data/report.txt", "data/report_20040619-01.txt");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// A target named as a device (NUL.report.txt, from odd settings) is refused
// before any rename or copy, whichever form its path takes.
class DeviceNameTarget : public ::testing::TestWithParam<std::string> {};

TEST_P(DeviceNameTarget, Refused) {
  const std::string build = GetParam();
  const std::string prefix = KeyPrefixOf(build);
  const std::vector<std::string> present = {prefix + "StampType=\"'NUL'\"", prefix + "StampCharacter=.",
                                            prefix + "Prefix=1"};
  std::vector<std::string> lines = {"[" + build + "]"};
  lines.insert(lines.end(), present.begin(), present.end());
  Case folder;
  folder.PlaceExecutable(build, build);
  folder.MakeFile("Velkorith.ini", Lines(lines), kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, {.timeoutSeconds = 30});

  EXPECT_TRUE(FailedWith(result, "EInOutError", build + ".exe", IoErrorMessage(123)));
  expected.SetFile("Velkorith.ini", Lines(SectionWithDefaults(build, prefix, present)));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Builds, DeviceNameTarget, ::testing::Values("Velkorane", "Velkorith"),
                         [](const auto& info) { return info.param; });

// The temporary file of a copy takes on the source's read-only attribute;
// when the dated name turns out taken, it is removed all the same.
TEST(CopyPublishing, ReadOnlySourceOntoATakenName) {
  Case folder;
  folder.PlaceExecutable("Velkorith", "Velkorith");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  ASSERT_EQ(0, ::chmod(folder.Host("data/report.txt").c_str(), 0444));
  folder.MakeFolder("data/report_20040619.txt");
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")});

  EXPECT_TRUE(FailedWith(result, "EInOutError", "Velkorith.exe", IoErrorMessage(80)));
  expected.SetFile("Velkorith.ini", FirstRunSettings("Velkorith", "Copy"));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// "<" and ">" are wildcards to the file search, as "*" and "?" are: such an
// argument names no file, whatever it would match.
TEST(SearchWildcards, ArgumentNamesNoFile) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/repor<.txt"), folder.Program("data/report>txt")});

  EXPECT_TRUE(QuietSuccess(result));
  expected.SetFile("Velkorith.ini", kFirstRun);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// The short name of "long file name.txt", as the system lists it.
std::string ShortNameIn(const Case& folder, const std::string& relativeFolder, const std::string& longName) {
  const std::string script = folder.runner().ScratchFile("dir.cmd");
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << "@dir /x\r\n";
  }
  const RunResult listing = folder.runner().RunBatch(script, folder.Host(relativeFolder), {});
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.ends_with(" " + longName)) continue;
    std::istringstream words(line.substr(0, line.size() - longName.size() - 1));
    std::string word, last;
    while (words >> word) last = word;
    return last;
  }
  return {};
}

// A short (8.3) name on the command line: the dated name is made from the
// file's long name.
TEST(ShortName, DatedNameFromTheLongName) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/long file name.txt", BytesOf("long file name.txt"), kJune19);
  Tree expected = folder.Snapshot();
  const std::string shortName = ShortNameIn(folder, "data", "long file name.txt");
  ASSERT_FALSE(shortName.empty()) << "the system lists no short name";
  ASSERT_EQ(std::string::npos, shortName.find(' ')) << shortName;

  const RunResult result = folder.Run({folder.Program("data/" + shortName)});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/long file name.txt", "data/long file name_20040619.txt");
  expected.SetFile("Velkorith.ini", kFirstRun);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// The zone's rules of the file's own year: in 2006 daylight time in the
// Pacific zone began on 2 April and ended on 29 October, where the rules in
// force since 2007 would have it from 12 March to 5 November.
struct YearRulesCase {
  std::string name;
  std::time_t lastWrite;
  std::string target;
};

void PrintTo(const YearRulesCase& c, std::ostream* os) { *os << c.name; }

class RulesOfTheYear : public ::testing::TestWithParam<YearRulesCase> {};

TEST_P(RulesOfTheYear, StampedByTheFilesYear) {
  const YearRulesCase& c = GetParam();
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), c.lastWrite);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, {.env = {{"TZ", "America/Los_Angeles"}}});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/report.txt", "data/" + c.target);
  expected.SetFile("Velkorith.ini", kFirstRun);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RulesOfTheYear,
    ::testing::Values(
        // 23:30 standard time on the 19th; by today's rules 00:30 on the 20th.
        YearRulesCase{"march_2006", UtcTime(2006, 3, 20, 7, 30, 0), "report_20060319.txt"},
        YearRulesCase{"end_of_october_2006", UtcTime(2006, 10, 30, 7, 30, 0), "report_20061029.txt"},
        // And the rules of 2007 for a file of 2007: daylight time, the 20th.
        YearRulesCase{"march_2007", UtcTime(2007, 3, 20, 7, 30, 0), "report_20070320.txt"}),
    [](const auto& info) { return info.param.name; });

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

}  // namespace
}  // namespace e2e
