// The settings file as a file that a careless or hostile world hands the
// tool: one it cannot read, a link, a zero byte in a value, one that root
// rewrites for a user. Nothing may be lost, nothing may hang, and every
// failure is said.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Driver.h"
#include "OddEntries.h"

namespace e2e {
namespace {

bool UnderWine() { return Runner::Get().UnderWine(); }

// ---- settings files that cannot be read whole ----

struct UnreadableCase {
  std::string name;
  bool asUser;  // run as the unprivileged user (permission bits count)
  // Natively only: a special file of POSIX, or a file that the Wine suite's
  // test process, which is that user, could not read back either.
  bool nativeOnly;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableSettings : public ::testing::TestWithParam<UnreadableCase> {};

// A settings file that exists but cannot be read is never taken for a
// missing one, on either system: the run ends with the settings error box
// before anything is stamped, and the file is left exactly as it was.
TEST_P(UnreadableSettings, RefusedAndKept) {
  const UnreadableCase& c = GetParam();
  if (UnderWine() && c.nativeOnly) GTEST_SKIP() << "natively only";
  std::optional<UnprivilegedUser> user;
  if (c.asUser) {
    std::string whyNot;
    user = Runner::Get().Unprivileged(whyNot);
    ASSERT_TRUE(user) << whyNot;
  }
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const std::string settings = folder.Host("Velkorith.ini");
  const std::string bytes = Lines({"[Velkorane]", "MovePrefix=1", "MoveMoveFolder=\"kept\""});
  if (c.name == "no_permission_at_all" || c.name == "write_permission_only") {
    folder.MakeFile("Velkorith.ini", bytes, kJune19);
    ASSERT_EQ(0, ::chmod(settings.c_str(), c.name == "no_permission_at_all" ? 0000 : 0200));
    if (c.name == "write_permission_only") GiveTo(*user, settings);
  } else if (c.name == "fifo") {
    MakeFifo(settings);
  } else if (c.name == "socket") {
    MakeSocket(settings);
  } else if (c.name == "link_to_a_device") {
    MakeLink("/dev/null", settings);
  } else if (c.name == "link_to_a_fifo") {
    MakeFifo(folder.Host("pipe"));
    MakeLink("pipe", settings);
  } else if (c.name == "folder") {
    folder.MakeFolder("Velkorith.ini");
  }
  if (user) {
    ASSERT_EQ(0, ::chmod(folder.Root().c_str(), 0755));
    GiveTo(*user, folder.Root());
    GiveTo(*user, folder.Host("data"));
    GiveTo(*user, folder.Host("data/report.txt"));
    ASSERT_TRUE(CanWriteAs(*user, folder.Root())) << "the user must be free to make a new settings file";
  }
  struct stat before {};
  ASSERT_EQ(0, ::lstat(settings.c_str(), &before));
  const Tree expected = folder.Snapshot();

  RunOptions options{.timeoutSeconds = kHangLimit};
  if (user) options.runnerPrefix = user->prefix;
  const RunResult result = folder.Run({folder.Program("data/report.txt")}, options);

  EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(),
                         CannotReadMessage(folder.SettingsPath())));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  struct stat after {};
  ASSERT_EQ(0, ::lstat(settings.c_str(), &after));
  EXPECT_EQ(before.st_mode, after.st_mode);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableSettings,
                         ::testing::Values(UnreadableCase{"no_permission_at_all", true, true},
                                           UnreadableCase{"write_permission_only", true, true},
                                           UnreadableCase{"fifo", false, true}, UnreadableCase{"socket", false, true},
                                           UnreadableCase{"link_to_a_device", false, true},
                                           UnreadableCase{"link_to_a_fifo", false, true},
                                           UnreadableCase{"folder", false, false}),
                         [](const auto& info) { return info.param.name; });

// ---- a settings file that is a symbolic link ----

struct LinkedCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> links;  // path, what it names
  std::string file;                                        // where the bytes lie; "" for none yet
};

void PrintTo(const LinkedCase& c, std::ostream* os) { *os << c.name; }

class LinkedSettings : public ::testing::TestWithParam<LinkedCase> {};

// The settings are read and rewritten where the link points, and the link
// stays a link: a settings file kept in a folder of its own keeps working.
TEST_P(LinkedSettings, WrittenWhereTheLinkPoints) {
  const LinkedCase& c = GetParam();
  if (UnderWine()) GTEST_SKIP() << "the links of the POSIX build";
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  folder.MakeFolder("dotfiles");
  const std::string before = Lines({"[Velkorane]", "MovePrefix=1"});
  if (!c.file.empty()) folder.MakeFile(c.file, before, kJune19);
  for (const auto& [path, target] : c.links) {
    MakeLink(target.starts_with("/") ? folder.Host(target.substr(1)) : target, folder.Host(path));
  }
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, {.timeoutSeconds = kHangLimit});

  EXPECT_TRUE(QuietSuccess(result));
  if (c.file.empty()) {
    expected.SetFile("dotfiles/velk.ini", FirstRunSettings("Velkorane", "Move"));
    expected.Move("data/report.txt", "data/report_20040619.txt");
  } else {
    expected.SetFile(c.file, Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"})));
    expected.Move("data/report.txt", "data/20040619_report.txt");
  }
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));  // the links are compared by what they name
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkedSettings,
    ::testing::Values(LinkedCase{"relative_link", {{"Velkorith.ini", "dotfiles/velk.ini"}}, "dotfiles/velk.ini"},
                      LinkedCase{"absolute_link", {{"Velkorith.ini", "/dotfiles/velk.ini"}}, "dotfiles/velk.ini"},
                      LinkedCase{"link_to_a_link",
                                 {{"Velkorith.ini", "dotfiles/current.ini"}, {"dotfiles/current.ini", "velk.ini"}},
                                 "dotfiles/velk.ini"},
                      // A first run through a link that names no file yet makes the file there.
                      LinkedCase{"dangling_link", {{"Velkorith.ini", "dotfiles/velk.ini"}}, ""}),
    [](const auto& info) { return info.param.name; });

// ---- a settings file of several names ----

// A settings file with a second name (a hard link, from another folder) is
// rewritten in place, so that it stays one file under both names.
TEST(HardLinkedSettings, StayOneFile) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("shared/velk.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);
  ASSERT_EQ(0, ::link(folder.Host("shared/velk.ini").c_str(), folder.Host("Velkorith.ini").c_str()));
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  struct stat before {};
  ASSERT_EQ(0, ::stat(folder.Host("Velkorith.ini").c_str(), &before));
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")});

  EXPECT_TRUE(QuietSuccess(result));
  const std::string after = Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"}));
  expected.SetFile("Velkorith.ini", after);
  expected.SetFile("shared/velk.ini", after);
  expected.Move("data/report.txt", "data/20040619_report.txt");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  struct stat now {};
  ASSERT_EQ(0, ::stat(folder.Host("Velkorith.ini").c_str(), &now));
  EXPECT_EQ(before.st_ino, now.st_ino);
  EXPECT_EQ(2u, now.st_nlink);
}

// ---- a zero byte in a settings value ----

// The value ends at the zero byte, as the system's profile functions hand it
// over: here nothing is left, so the default stands and the line is
// rewritten; the numbering of a file without extension ends.
TEST(ZeroByte, ValueEndsThere) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("Velkorith.ini", Lines({"[Velkorane]", std::string("MoveStampCharacter=\0x", 21)}), kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  folder.MakeFile("data/README", BytesOf("README"), kJune19);
  folder.MakeFile("data/README_20040619", BytesOf("taken"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt"), folder.Program("data/README")},
                                      {.timeoutSeconds = kHangLimit});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/report.txt", "data/report_20040619.txt");
  expected.Move("data/README", "data/README_20040619-01");
  expected.SetFile("Velkorith.ini",
                   Lines(SectionWithDefaults("Velkorane", "Move", {"MoveStampCharacter=\"_\""})));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// ---- the encodings a settings file may have ----

// UTF-16 little-endian of a UTF-8 text (none beyond the BMP here), with the
// byte-order mark.
std::string Utf16WithMark(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned unit = b;
    std::size_t length = 1;
    if (b >= 0xE0) {
      unit = ((b & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
             (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
      length = 3;
    } else if (b >= 0xC0) {
      unit = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      length = 2;
    }
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
    i += length;
  }
  return bytes;
}

const std::string kUtf8Mark = "\xEF\xBB\xBF";

// ア in code page 932, 1500 times: 3000 bytes, cut to 2047 on reading, which
// ends in a lone lead byte.
const std::string kLong932 = [] {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "\x83\x41";
  return text;
}();

struct EncodingCase {
  std::string name;
  bool bothSystems;        // else under Wine only: the ANSI code page's text in a name
  std::string lang;        // under Wine: the Unix locale, which gives the ANSI code page
  std::string exe = "Velkorane";
  std::string settings;    // bytes before the run
  std::vector<std::string> args = {"report.txt"};  // under data/
  std::vector<std::pair<std::string, std::string>> moves;  // under data/
  std::vector<std::string> newFolders;
  std::string settingsAfter;  // the exact bytes after the write-back
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class SettingsEncodings : public ::testing::TestWithParam<EncodingCase> {};

// The file is read in the encoding it has and rewritten in it, mark and all,
// and means the same on both systems.
TEST_P(SettingsEncodings, ExactBytesAfterAWriteBack) {
  const EncodingCase& c = GetParam();
  if (!UnderWine() && !c.bothSystems) GTEST_SKIP() << "a name in the ANSI code page: under Wine only";
  Case folder;
  folder.PlaceExecutable("Velkorane", c.exe);
  folder.MakeFile("Velkorith.ini", c.settings, kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  Tree expected = folder.Snapshot();
  std::vector<std::string> args;
  for (const auto& a : c.args) args.push_back(folder.Program("data/" + a));

  const RunResult result = folder.Run(args, {.env = {{"LANG", c.lang}}});

  EXPECT_TRUE(QuietSuccess(result));
  for (const auto& f : c.newFolders) expected.AddFolder("data/" + f);
  for (const auto& [from, to] : c.moves) expected.Move("data/" + from, "data/" + to);
  expected.SetFile("Velkorith.ini", c.settingsAfter);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

const std::vector<std::string> kArchive = {"MoveMoveFolder=\"Ärchiv\"", "MoveStampCharacter=\"·\""};
const std::string kArchiveBefore = Lines({"[Velkorane]", kArchive[0], kArchive[1]});
const std::string kArchiveAfter = Lines(SectionWithDefaults("Velkorane", "Move", kArchive));
const std::vector<std::pair<std::string, std::string>> kIntoArchive = {{"report.txt", "Ärchiv/report·20040619.txt"}};

// What the same text in code page 1252 is, byte for byte.
const std::string kLatinArchive = "MoveMoveFolder=\"\xC4rchiv\"";

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsEncodings,
    ::testing::Values(
        EncodingCase{.name = "plain_ascii", .bothSystems = true, .lang = kWineDefaultLang,
                     .settings = Lines({"[Velkorane]", "MovePrefix=1"}),
                     .moves = {{"report.txt", "20040619_report.txt"}},
                     .settingsAfter = Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"}))},
        // As Notepad saves a file: UTF-8 without a mark, at code page 1252 and 932.
        EncodingCase{.name = "utf8_without_mark", .bothSystems = true, .lang = kWineDefaultLang,
                     .settings = kArchiveBefore, .moves = kIntoArchive, .newFolders = {"Ärchiv"},
                     .settingsAfter = kArchiveAfter},
        EncodingCase{.name = "utf8_without_mark_at_932", .bothSystems = true, .lang = kWineJapaneseLang,
                     .settings = Lines({"[Velkorane]", "MoveMoveFolder=\"古い\""}),
                     .moves = {{"report.txt", "古い/report_20040619.txt"}}, .newFolders = {"古い"},
                     .settingsAfter = Lines(SectionWithDefaults("Velkorane", "Move", {"MoveMoveFolder=\"古い\""}))},
        // The mark is no part of the first section's header, and stays.
        EncodingCase{.name = "utf8_with_mark", .bothSystems = true, .lang = kWineDefaultLang,
                     .settings = kUtf8Mark + kArchiveBefore, .moves = kIntoArchive, .newFolders = {"Ärchiv"},
                     .settingsAfter = kUtf8Mark + kArchiveAfter},
        EncodingCase{.name = "utf16_with_mark", .bothSystems = true, .lang = kWineDefaultLang,
                     .settings = Utf16WithMark(kArchiveBefore), .moves = kIntoArchive, .newFolders = {"Ärchiv"},
                     .settingsAfter = Utf16WithMark(kArchiveAfter)},
        // The ANSI code page byte for byte: a comment means the same on both...
        EncodingCase{.name = "ansi_1252_comment", .bothSystems = true, .lang = kWineDefaultLang,
                     .settings = Lines({"; Einstellungen f\xFCr alle", "[Velkorane]", "MovePrefix=1"}),
                     .moves = {{"report.txt", "20040619_report.txt"}},
                     .settingsAfter = Lines({"; Einstellungen f\xFCr alle"}) +
                                      Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"}))},
        // ...and a name is the code page's text (on Linux the locale's).
        EncodingCase{.name = "ansi_1252", .bothSystems = false, .lang = kWineDefaultLang,
                     .settings = Lines({"[Velkorane]", kLatinArchive}),
                     .moves = {{"report.txt", "Ärchiv/report_20040619.txt"}}, .newFolders = {"Ärchiv"},
                     .settingsAfter = Lines(SectionWithDefaults("Velkorane", "Move", {kLatinArchive}))},
        EncodingCase{.name = "ansi_932", .bothSystems = false, .lang = kWineJapaneseLang,
                     .settings = Lines({"[Velkorane]", "MoveMoveFolder=\"\x8C\xC3\x82\xA2\""}),
                     .moves = {{"report.txt", "古い/report_20040619.txt"}}, .newFolders = {"古い"},
                     .settingsAfter = Lines(SectionWithDefaults("Velkorane", "Move",
                                                                {"MoveMoveFolder=\"\x8C\xC3\x82\xA2\""}))},

        // One settings file means the same on both systems. A value of 3000
        // bytes of code page 932, read by a copy under another name and
        // written back: its first 2047 bytes, ending in the lone lead byte.
        EncodingCase{.name = "long_value_cut_by_bytes_of_the_code_page", .bothSystems = true,
                     .lang = kWineJapaneseLang, .exe = "Backup",
                     .settings = Lines({"[Velkorane]", "MoveStampCharacter=" + kLong932}), .args = {"missing.txt"},
                     .settingsAfter = WithSectionAppended(
                         Lines({"[Velkorane]", "MoveStampCharacter=" + kLong932}),
                         NewSection("Backup", "Move", {"MoveStampCharacter=\"" + kLong932.substr(0, 2047) + "\""}))
                         .front()},
        // A text passed on through a section that lacks the key loses one
        // pair of quotes, as a stored one does: «""x""» reads «"x"», then «x».
        EncodingCase{.name = "quoted_default", .bothSystems = true, .lang = kWineDefaultLang, .exe = "Backup",
                     .settings = Lines({"[Velkorane]", "MoveStampCharacter=\"\"x\"\""}),
                     .moves = {{"report.txt", "Backupx20040619.txt"}},
                     .settingsAfter = WithSectionAppended(Lines({"[Velkorane]", "MoveStampCharacter=\"\"x\"\""}),
                                                          NewSection("Backup", "Move", {"MoveStampCharacter=\"x\""}))
                                          .front()},
        // Letter case beyond ASCII does not count, by the system's mapping.
        EncodingCase{.name = "letter_case_beyond_ascii", .bothSystems = true, .lang = kWineDefaultLang, .exe = "Äpfel",
                     .settings = Lines({"[äpfel]", "MoveStampCharacter=-"}),
                     .moves = {{"report.txt", "Äpfel-20040619.txt"}},
                     .settingsAfter = Lines(SectionWithDefaults("äpfel", "Move", {"MoveStampCharacter=-"}))},
        EncodingCase{.name = "letter_case_beyond_ascii_at_1252", .bothSystems = false, .lang = kWineDefaultLang,
                     .exe = "Äpfel", .settings = Lines({"[\xE4pfel]", "MoveStampCharacter=-"}),
                     .moves = {{"report.txt", "Äpfel-20040619.txt"}},
                     .settingsAfter = Lines(SectionWithDefaults("\xE4pfel", "Move", {"MoveStampCharacter=-"}))}),
    [](const auto& info) { return info.param.name; });

// ---- a settings file that another run keeps locked ----

struct LockedCase {
  std::string name;
  int releaseAfterMilliseconds;  // -1: held until the run has ended
  // The holder puts a new file under the name (as a run's rewrite does)
  // before it lets go: the file the waiting run opened is gone by then.
  bool replacedBeforeRelease = false;
};

void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.name; }

class LockedSettings : public ::testing::TestWithParam<LockedCase> {};

// Another run holds the settings file's lock (here this test, by the same
// flock): the tool waits for it about five seconds; past that it refuses the
// file as one it cannot read, before anything is touched.
TEST_P(LockedSettings, WaitedForThenRefused) {
  const LockedCase& c = GetParam();
  if (UnderWine()) GTEST_SKIP() << "the flock of the POSIX build (WindowsOnlyTest holds a file under Wine)";
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("Velkorith.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  Tree expected = folder.Snapshot();
  const int held = ::open(folder.Host("Velkorith.ini").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, ::flock(held, LOCK_EX));
  const std::string replacement = Lines(SectionWithDefaults("Velkorane", "Move", {"MoveStampCharacter=-"}));
  std::thread release;
  if (c.releaseAfterMilliseconds >= 0) {
    release = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAfterMilliseconds));
      if (c.replacedBeforeRelease) {
        const std::string fresh = folder.Host("Velkorith.ini.new");
        std::ofstream(fresh, std::ios::binary) << replacement;
        ::rename(fresh.c_str(), folder.Host("Velkorith.ini").c_str());
      }
      ::close(held);
    });
  }

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, {.timeoutSeconds = kHangLimit});

  if (release.joinable()) release.join();
  else ::close(held);
  if (c.releaseAfterMilliseconds < 0) {
    EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(), CannotReadMessage(folder.SettingsPath())));
  } else if (c.replacedBeforeRelease) {
    // The new file is read, and as it holds every key, left as it is.
    EXPECT_TRUE(QuietSuccess(result));
    expected.SetFile("Velkorith.ini", replacement);
    expected.Move("data/report.txt", "data/report-20040619.txt");
  } else {
    EXPECT_TRUE(QuietSuccess(result));
    expected.SetFile("Velkorith.ini", Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"})));
    expected.Move("data/report.txt", "data/20040619_report.txt");
  }
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Table, LockedSettings,
                         ::testing::Values(LockedCase{"released_within_the_wait", 1000},
                                           LockedCase{"held_past_the_wait", -1},
                                           LockedCase{"replaced_while_waited_for", 1000, true}),
                         [](const auto& info) { return info.param.name; });

// ---- temporary settings files that killed runs left ----

// A rewrite removes those of a process that is gone, or whose number another
// process took since, once they are a minute old; a younger one (on a network
// share its process may run on another machine), one whose process may still
// be writing it, and anything else stay.
TEST(Leftovers, RemovedAtARewrite) {
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("Velkorith.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const std::time_t now = std::time(nullptr);
  const std::string gone = ".Velkorith.ini.4294967280-";  // no process has that number
  folder.MakeFile(gone + "0.tmp", "[Velkorane]\r\nMove", now - 3600);
  folder.MakeFile(gone + "1.tmp", "[Velkorane]\r\nMove", now + 3600);
  folder.MakeFile(".report.txt.4294967280-0.tmp", "not the settings'", now - 3600);
  const std::string own = ".Velkorith.ini." + std::to_string(::getpid()) + "-0.tmp";
  if (!UnderWine()) {
    // This process started after the file's time: its number was reused.
    folder.MakeFile(own, "[Velkorane]\r\nMove", now - 24 * 3600);
    // The first process started long before this file's time, and runs.
    folder.MakeFile(".Velkorith.ini.1-0.tmp", "[Velkorane]\r\nMove", now - 120);
  }
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Remove(gone + "0.tmp");
  if (!UnderWine()) expected.Remove(own);
  expected.SetFile("Velkorith.ini", Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"})));
  expected.Move("data/report.txt", "data/20040619_report.txt");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// ---- owner and place of a rewritten settings file ----

// Root rewriting a user's settings file leaves it the user's, with its mode.
TEST(RewrittenSettings, KeepOwnerAndMode) {
  if (UnderWine() || ::geteuid() != 0) GTEST_SKIP() << "root rewriting another user's file, natively";
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("Velkorith.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);
  ASSERT_EQ(0, ::chown(folder.Host("Velkorith.ini").c_str(), 65534, 65534));
  ASSERT_EQ(0, ::chmod(folder.Host("Velkorith.ini").c_str(), 0640));
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/report.txt", "data/20040619_report.txt");
  expected.SetFile("Velkorith.ini", Lines(SectionWithDefaults("Velkorane", "Move", {"MovePrefix=1"})));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  struct stat st {};
  ASSERT_EQ(0, ::stat(folder.Host("Velkorith.ini").c_str(), &st));
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(65534u, st.st_gid);
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

}  // namespace
}  // namespace e2e
