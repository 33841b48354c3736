#include "ProcessFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Failure.h"
#include "MemoryFiles.h"
#include "SettingsTexts.h"

namespace {

using namespace stamp;
using textutil::CodePage;

const platform::PathStyle kWindows{"\\:", '\\', ".exe", false};
const CodePage kSingleByte = CodePage::SingleByte();
const char* const kSettings = "C:\\Tools\\Velkorith.ini";

Run RunOf(const std::string& build, const std::string& executable, e2e::MemoryFiles& files) {
  Run run;
  run.style = &kWindows;
  run.cp = &kSingleByte;
  run.files = &files;
  run.executablePath = executable;
  run.settingsPath = kSettings;
  run.identity.Name = build;
  DeriveIdentity(run.identity, kWindows, *run.cp, executable);
  return run;
}

// The arguments of a run handed over one after another, as the entry point
// does; the message of the failure that ended the run, if one did.
std::optional<std::string> ProcessAll(const Run& run, const std::vector<std::string>& arguments) {
  try {
    for (const std::string& argument : arguments) ProcessFile(run, argument);
  } catch (const Failure& failure) {
    return failure.Kind() + ": " + failure.Message();
  }
  return std::nullopt;
}

// Every argument opens the settings file afresh, and its write-backs are in
// the file before its own file is touched: a first run's six keys in one
// rewrite of the whole file.
TEST(ProcessFile, SettingsReadAfreshAndWrittenBeforeTheFileIsTouched) {
  e2e::MemoryFiles files(kWindows, "C:\\Data");
  files.AddFolder("C:\\Tools");
  files.AddFile("C:\\Data\\a.txt");
  files.AddFile("C:\\Data\\b.txt");
  const stamp::Run run = RunOf("Velkorane", "C:\\Tools\\Velkorane.exe", files);

  EXPECT_EQ(ProcessAll(run, {"a.txt", "b.txt"}), std::nullopt);

  std::vector<std::string> expected = {"open settings C:\\Tools\\Velkorith.ini",
                                       "write settings C:\\Tools\\Velkorith.ini"};
  expected.push_back("move a.txt C:\\Data\\a_20040619.txt");
  expected.push_back("open settings C:\\Tools\\Velkorith.ini");  // the second reads the first's keys: no write
  expected.push_back("move b.txt C:\\Data\\b_20040619.txt");
  EXPECT_EQ(files.Log(), expected);
  EXPECT_EQ(files.Find(kSettings)->bytes, e2e::FirstRunSettings("Velkorane", "Move"));
}

// A copy kept under another name writes its own section, starting from the
// build's, and gives the file its own name.
TEST(ProcessFile, RenamedCopyGetsItsSection) {
  e2e::MemoryFiles files(kWindows, "C:\\Data");
  files.AddFile(kSettings, e2e::Lines({"[Velkorane]", "MoveStampCharacter=."}));
  files.AddFile("C:\\Data\\a.txt");
  const stamp::Run run = RunOf("Velkorane", "C:\\Tools\\Backup.exe", files);

  EXPECT_EQ(ProcessAll(run, {"C:\\Data\\a.txt"}), std::nullopt);

  EXPECT_EQ(files.Log().back(), "move C:\\Data\\a.txt C:\\Data\\Backup.20040619.txt");
  EXPECT_EQ(files.Find(kSettings)->bytes,
            e2e::Lines({"[Velkorane]", "MoveStampCharacter=."}) +
                e2e::Lines(e2e::NewSection("Backup", "Move", {"MoveStampCharacter=\".\""})));
}

// The first failure ends the run: what came before stays done, nothing after
// it is looked at.
TEST(ProcessFile, FailuresEndTheRunWhereTheyHappen) {
  const struct {
    const char* name;
    void (*prepare)(e2e::MemoryFiles&);
    const char* failure;
    std::vector<std::string> log;
  } cases[] = {
      {"settings_unreadable", [](e2e::MemoryFiles& f) { f.MakeUnreadable(kSettings); },
       "EIniFileException: C:\\Tools\\Velkorith.ini を読み込めません",
       {"open settings C:\\Tools\\Velkorith.ini"}},
      {"settings_read_only_needing_a_write",
       [](e2e::MemoryFiles& f) {
         f.AddFile(kSettings, "[Velkorane]\r\n");
         f.MakeReadOnly(kSettings);
       },
       "EIniFileException: C:\\Tools\\Velkorith.ini に書き込めません",
       {"open settings C:\\Tools\\Velkorith.ini", "write settings C:\\Tools\\Velkorith.ini refused"}},
      {"second_rename_refused",
       [](e2e::MemoryFiles& f) { f.FailActionFrom("C:\\Data\\b.txt", platform::SystemError::AccessDenied); },
       "EInOutError: ファイルへのアクセスが拒否されました",
       {"open settings C:\\Tools\\Velkorith.ini", "move C:\\Data\\a.txt C:\\Data\\a_20040619.txt",
        "open settings C:\\Tools\\Velkorith.ini", "move C:\\Data\\b.txt C:\\Data\\b_20040619.txt refused 5"}},
  };
  for (const auto& c : cases) {
    e2e::MemoryFiles files(kWindows, "C:\\Data");
    files.AddFile(kSettings, e2e::FirstRunSettings("Velkorane", "Move"));
    for (const char* name : {"a", "b", "c"}) files.AddFile(std::string("C:\\Data\\") + name + ".txt");
    c.prepare(files);
    const stamp::Run run = RunOf("Velkorane", "C:\\Tools\\Velkorane.exe", files);

    EXPECT_EQ(ProcessAll(run, {"C:\\Data\\a.txt", "C:\\Data\\b.txt", "C:\\Data\\c.txt"}), c.failure) << c.name;
    EXPECT_EQ(files.Log(), c.log) << c.name;
    EXPECT_NE(files.Find("C:\\Data\\c.txt"), nullptr) << c.name;
  }
}

// A settings file that may not be made (its folder takes no new file and the
// user has no folder of the run's own) refuses the first write-back: nothing
// is stamped, and the box names the file.
TEST(ProcessFile, SettingsFileThatMayNotBeMade) {
  e2e::MemoryFiles files(kWindows, "C:\\Data");
  files.AddFile("C:\\Data\\a.txt");
  stamp::Run run = RunOf("Velkorane", "C:\\Tools\\Velkorane.exe", files);
  run.settingsMayBeMade = false;

  EXPECT_EQ(ProcessAll(run, {"C:\\Data\\a.txt"}), "EIniFileException: C:\\Tools\\Velkorith.ini に書き込めません");
  EXPECT_EQ(files.Log(), std::vector<std::string>{"open settings C:\\Tools\\Velkorith.ini"});
  EXPECT_EQ(files.Find(kSettings), nullptr);
}

// The settings file among the arguments is moved like any file; the next
// argument finds none and makes a new one.
TEST(ProcessFile, SettingsFileAmongTheArguments) {
  e2e::MemoryFiles files(kWindows, "C:\\Tools");
  files.AddFile(kSettings, e2e::FirstRunSettings("Velkorane", "Move"));
  files.AddFile("C:\\Tools\\a.txt");
  const stamp::Run run = RunOf("Velkorane", "C:\\Tools\\Velkorane.exe", files);

  EXPECT_EQ(ProcessAll(run, {kSettings, "C:\\Tools\\a.txt"}), std::nullopt);

  EXPECT_NE(files.Find("C:\\Tools\\Velkorith_20040619.ini"), nullptr);
  ASSERT_NE(files.Find(kSettings), nullptr);
  EXPECT_EQ(files.Find(kSettings)->bytes, e2e::FirstRunSettings("Velkorane", "Move"));
}

}  // namespace
