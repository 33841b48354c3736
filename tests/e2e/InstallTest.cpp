// The Windows packages of the win64 build as a user runs them under Wine: the
// per-user setup (silent, /S) and the portable zip's install.cmd and
// uninstall.cmd, with what a user gets in the box (the guide, the Start menu,
// the scripts' /inplace and their wait for a key), and the setup run again
// over an install (a file in use, another folder, the other build). What
// they leave is read back as the system sees it: the shortcuts through
// IShellLinkW, the uninstall entry from the registry, both by the install
// probe (tests/tools), which also sends files to a shortcut as the Send To
// menu does. Built into the Wine suite only.
//
// Environment:
//   VELK_SETUP_WIN64      the win64 setup (scripts/package-windows.sh makes it)
//   VELK_ZIP_WIN64        the win64 portable zip
//   VELK_SETUP_WIN32, VELK_ZIP_WIN32
//                         the win32 ones, only looked at (this Wine runs no
//                         32-bit program)
//   VELK_PRODUCT_VERSION  the version that the packages carry
//   VELK_SOURCE_DIR       the source tree, whose setup script template is read
// The packages must hold the executables under test (VELK_BIN_DIR), beside
// which the install probe lies.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Driver.h"
#include "Environment.h"
#include "Subprocess.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kUninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velkorane";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The "name=value" lines of the probe's output.
std::map<std::string, std::string> Values(const std::string& out) {
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

RunResult Probe(const std::vector<std::string>& arguments) {
  const Runner& runner = Runner::Get();
  return runner.Run(runner.BuiltExecutable("install_probe"), arguments, runner.WinePrefix(), {});
}

// The host path of a path on Wine's drive C: or Z:.
std::string HostOf(const std::string& windowsPath) {
  std::string rest = windowsPath.substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  if (windowsPath.starts_with("C:")) return Runner::Get().WinePrefix() + "/drive_c" + rest;
  if (windowsPath.starts_with("Z:")) return rest;
  throw std::runtime_error("no host path for " + windowsPath);
}

// The user's folders as the system names them (Windows paths).
struct UserFolders {
  std::string sendTo;
  std::string installed;  // where both packages install: LocalAppData\Programs\Velkorane
  std::string startMenu;  // the Start menu's folder of the tools: Programs\Velkorane
};

const UserFolders& Folders() {
  static const UserFolders folders = [] {
    const RunResult result = Probe({"folders"});
    auto values = Values(result.out);
    if (result.exitStatus != 0 || values["SendTo"].empty() || values["LocalAppData"].empty() ||
        values["Programs"].empty()) {
      throw std::runtime_error("install_probe folders failed: " + result.out + result.err);
    }
    return UserFolders{values["SendTo"], values["LocalAppData"] + "\\Programs\\Velkorane",
                       values["Programs"] + "\\Velkorane"};
  }();
  return folders;
}

bool SameText(std::string a, std::string b) {
  for (std::string* text : {&a, &b}) {
    for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return a == b;
}

// Unpacks the zip into the folder `into` (host path); the host path of the
// one folder at its top.
std::string Unpack(const std::string& zip, const std::string& into) {
  const support::ProcessResult result = support::RunProcess({{"cmake", "-E", "tar", "xf", zip}, {}, into, 120});
  if (result.exitStatus != 0) throw std::runtime_error("cannot unpack " + zip + ": " + result.err);
  std::vector<fs::path> tops;
  for (const auto& entry : fs::directory_iterator(into)) tops.push_back(entry.path());
  if (tops.size() != 1 || !fs::is_directory(tops[0])) {
    throw std::runtime_error(zip + " holds not exactly one top folder");
  }
  return tops[0].string();
}

std::set<std::string> Names(const Tree& tree) {
  std::set<std::string> names;
  for (const auto& [name, node] : tree.nodes) names.insert(name);
  return names;
}

const std::string kMoveFirstRun = FirstRunSettings("Velkorane", "Move");
const std::string kCopyFirstRun = FirstRunSettings("Velkorith", "Copy");

// Every case starts from a user who has nothing of the tool, and leaves none.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override { Forget(); }
  void TearDown() override { Forget(); }

  static void Forget() {
    std::error_code ignored;
    fs::remove_all(InstalledHost(""), ignored);
    fs::remove_all(HostOf(Folders().startMenu), ignored);
    for (const char* name : {"Velkorane.lnk", "Velkorith.lnk", "Velkorane.exe", "Velkorith.exe", "Velkorith.ini"}) {
      fs::remove(SendToHost(name), ignored);
    }
    // The shell entries too: an install in place leaves them pointing into a
    // case folder, and a case that fails half-way may leave any of them.
    const Runner& runner = Runner::Get();
    const RunResult forgotten = runner.Run(runner.BuiltExecutable("drop_probe"),
                                           {"forget", "Velkorane", "Velkorith", "Backup"}, runner.WinePrefix(), {});
    if (forgotten.exitStatus != 0) throw std::runtime_error("drop_probe forget failed: " + forgotten.err);
  }

  static std::string InstalledHost(const std::string& name) {
    return HostOf(Folders().installed) + (name.empty() ? "" : "/" + name);
  }
  static std::string SendToHost(const std::string& name) { return HostOf(Folders().sendTo) + "/" + name; }
  static std::string Shortcut(const std::string& identity) { return Folders().sendTo + "\\" + identity + ".lnk"; }

  // The uninstall entry's values, or nothing when there is no entry.
  static std::optional<std::map<std::string, std::string>> UninstallEntry() {
    const RunResult result = Probe({"uninstall-key", "Velkorane"});
    if (result.exitStatus == 3) return std::nullopt;
    if (result.exitStatus != 0) throw std::runtime_error("install_probe uninstall-key failed: " + result.err);
    return Values(result.out);
  }

  // Sends a new file data/<name> (last written on 19 June 2004) through the
  // Send To shortcut of `identity`.
  RunResult Send(const std::string& identity, const std::string& name) {
    folder_.MakeFile("data/" + name, BytesOf(name), kJune19);
    return Probe({"send", Shortcut(identity), folder_.Program("data/" + name)});
  }

  static std::string SetupPath() { return PackagePath("VELK_SETUP_WIN64"); }
  static std::string ZipPath() { return PackagePath("VELK_ZIP_WIN64"); }

  static std::string PackagePath(const char* variable) {
    const std::string path = support::EnvOr(variable, "");
    if (path.empty() || !fs::is_regular_file(path)) {
      throw std::runtime_error(std::string(variable) + " names no package (\"" + path +
                               "\"): make them with scripts/package-windows.sh");
    }
    return path;
  }

  RunResult RunSetup() const { return Runner::Get().Run(SetupPath(), {"/S"}, folder_.Root(), {}); }

  // Unpacks the zip once; the host path of its one top folder. The folder it
  // is unpacked into has a space and parentheses in its name, which a command
  // script must quote everywhere (a bare ")" ends a block of cmd's).
  std::string Unpacked() {
    if (unpacked_.empty()) {
      folder_.MakeFolder("Downloads/Velkorane (2)");
      unpacked_ = Unpack(ZipPath(), folder_.Host("Downloads/Velkorane (2)"));
    }
    return unpacked_;
  }

  // Started in the unpacked folder by its bare name, as in a console there:
  // `cmd /c "<path>"` would lose the quotes of a path holding parentheses.
  RunResult RunScript(const std::string& script, const std::vector<std::string>& arguments = {},
                      const RunOptions& options = {}) {
    std::vector<std::string> command = {"/c", script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Runner::Get().Run("cmd", command, Unpacked(), options);
  }

  // The unpacked folder as the programs name it.
  std::string UnpackedFolder() { return Runner::Get().ProgramPath(Unpacked()); }

  Case folder_;
  std::string unpacked_;
};

// The user guide as the packages hold it: the Windows guide, not the
// developers' README; UTF-8 with a byte order mark and CR LF line ends, so
// that every Windows editor shows its lines and its Japanese; and every
// message of the error box that has words of its own is explained in it.
::testing::AssertionResult IsTheGuide(const std::string& readme) {
  const std::string bom = "\xEF\xBB\xBF";
  if (!readme.starts_with(bom + "Velkorane and Velkorith: a user's guide\r\n")) {
    return ::testing::AssertionFailure() << "README.txt begins " << readme.substr(0, 60);
  }
  if (readme.find("\n## ") != std::string::npos || readme.find("Windows protected your PC") == std::string::npos) {
    return ::testing::AssertionFailure() << "README.txt is not the guide for Windows";
  }
  for (std::size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1)) {
    if (at == 0 || readme[at - 1] != '\r') return ::testing::AssertionFailure() << "a bare LF at byte " << at;
  }
  for (const char* message : {"ファイルが見つかりません", "ファイル名の指定が間違っています", "オープンしたファイルが多すぎます",
                              "ファイルへのアクセスが拒否されました", "ディスクがいっぱいです", "I/O エラー (32)",
                              "I/O エラー (123)", "<file> に書き込めません"}) {
    if (readme.find(message) == std::string::npos) return ::testing::AssertionFailure() << "no " << message;
  }
  return ::testing::AssertionSuccess();
}

// ---- both packages ----

enum class Kit { kSetup, kZip };

std::string KitName(Kit kit) { return kit == Kit::kSetup ? "setup" : "zip"; }

void PrintTo(Kit kit, std::ostream* os) { *os << KitName(kit); }

class KitTest : public InstallTest {
 protected:
  // A silent install: the setup with /S, or install.cmd of the unpacked zip.
  RunResult Install(Kit kit) { return kit == Kit::kSetup ? RunSetup() : RunScript("install.cmd"); }

  // A silent uninstall: the uninstall entry's QuietUninstallString, waited
  // for with all it starts; or uninstall.cmd beside install.cmd.
  RunResult Uninstall(Kit kit) {
    if (kit == Kit::kZip) return RunScript("uninstall.cmd");
    const auto entry = UninstallEntry();
    if (!entry || entry->count("QuietUninstallString") == 0) {
      throw std::runtime_error("no uninstall entry with a QuietUninstallString");
    }
    const std::string command = entry->at("QuietUninstallString");
    const std::string prefix = "REG_SZ:";
    if (!command.starts_with(prefix)) throw std::runtime_error("QuietUninstallString is " + command);
    return Probe({"run-tree", command.substr(prefix.size())});
  }

  // Status 0 and no error box. Standard error is only shown: the relay trace
  // lines of the processes that cmd and cscript start may run into each other
  // there, which leaves pieces of them outside the error box reader's grasp.
  static ::testing::AssertionResult Succeeded(const RunResult& result) {
    if (result.exitStatus == 0 && !result.errorBox) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << result.exitStatus << ", output " << result.out
                                         << ", error output " << result.err << ", box "
                                         << result.errorBox.value_or("none");
  }

  // What the package puts into the folder: both executables (the build's
  // own), README.txt, and the setup's uninstaller.
  static ::testing::AssertionResult InstalledFiles(Kit kit, const std::set<std::string>& more = {}) {
    const Tree tree = SnapshotOf(InstalledHost(""));
    std::set<std::string> expected = {"README.txt", "Velkorane.exe", "Velkorith.exe"};
    if (kit == Kit::kSetup) expected.insert("Uninstall.exe");
    expected.insert(more.begin(), more.end());
    if (Names(tree) != expected) {
      auto failure = ::testing::AssertionFailure() << Folders().installed << " holds:";
      for (const auto& name : Names(tree)) failure << " " << name;
      return failure;
    }
    for (const std::string identity : {"Velkorane", "Velkorith"}) {
      if (tree.nodes.at(identity + ".exe").bytes != ReadBytes(Runner::Get().BuiltExecutable(identity))) {
        return ::testing::AssertionFailure() << identity << ".exe differs from the build's (is the package "
                                             << "older than the build?)";
      }
    }
    return ::testing::AssertionSuccess();
  }

  // The shortcut starts the executable installed in `folder` (a Windows path)
  // in that folder.
  static ::testing::AssertionResult LinksToInstalled(const std::string& identity,
                                                     const std::string& folder = Folders().installed) {
    const RunResult result = Probe({"link", Shortcut(identity)});
    if (result.exitStatus != 0) {
      return ::testing::AssertionFailure() << "cannot read " << Shortcut(identity) << ": " << result.err;
    }
    auto link = Values(result.out);
    const std::string target = folder + "\\" + identity + ".exe";
    if (link["target"] != target || link["workdir"] != folder || !link["arguments"].empty()) {
      return ::testing::AssertionFailure() << Shortcut(identity) << " starts \"" << link["target"] << "\" with \""
                                           << link["arguments"] << "\" in \"" << link["workdir"]
                                           << "\", not " << target;
    }
    return ::testing::AssertionSuccess();
  }

  // Neither shortcut nor an executable in Send To, no Start menu folder, and
  // no uninstall entry.
  static ::testing::AssertionResult NothingElseLeft() {
    for (const char* name : {"Velkorane.lnk", "Velkorith.lnk", "Velkorane.exe", "Velkorith.exe"}) {
      if (fs::exists(SendToHost(name))) return ::testing::AssertionFailure() << SendToHost(name) << " is left";
    }
    if (fs::exists(HostOf(Folders().startMenu))) {
      return ::testing::AssertionFailure() << Folders().startMenu << " is left";
    }
    if (UninstallEntry()) return ::testing::AssertionFailure() << kUninstallKey << " is left";
    return ::testing::AssertionSuccess();
  }

  // The shortcut `lnk` (a Windows path) starts `target` with `arguments`;
  // paths compared as the system does, without regard to case.
  static ::testing::AssertionResult Starts(const std::string& lnk, const std::string& target,
                                           const std::string& arguments = "") {
    const RunResult result = Probe({"link", lnk});
    if (result.exitStatus != 0) return ::testing::AssertionFailure() << "cannot read " << lnk << ": " << result.err;
    auto link = Values(result.out);
    if (!SameText(link["target"], target) || !SameText(link["arguments"], arguments)) {
      return ::testing::AssertionFailure() << lnk << " starts \"" << link["target"] << "\" with \""
                                           << link["arguments"] << "\", not \"" << target << "\" with \""
                                           << arguments << "\"";
    }
    return ::testing::AssertionSuccess();
  }
};

class EitherKit : public KitTest, public ::testing::WithParamInterface<Kit> {};

TEST_P(EitherKit, InstallsIntoTheUsersProgramsWithSendToShortcuts) {
  const RunResult result = Install(GetParam());

  EXPECT_TRUE(Succeeded(result));
  EXPECT_TRUE(InstalledFiles(GetParam()));
  EXPECT_TRUE(LinksToInstalled("Velkorane"));
  EXPECT_TRUE(LinksToInstalled("Velkorith"));
  // Send To holds the shortcuts alone: the settings file will not land there.
  std::set<std::string> sendTo;
  for (const auto& entry : fs::directory_iterator(HostOf(Folders().sendTo))) {
    sendTo.insert(entry.path().filename().string());
  }
  EXPECT_EQ((std::set<std::string>{"Velkorane.lnk", "Velkorith.lnk"}), sendTo);
  EXPECT_TRUE(IsTheGuide(ReadBytes(InstalledHost("README.txt"))));
  // The Start menu's folder: the guide, and the settings file in Notepad
  // (it does not exist before the first run, and Notepad offers to make it).
  std::set<std::string> menu;
  for (const auto& entry : fs::directory_iterator(HostOf(Folders().startMenu))) {
    menu.insert(entry.path().filename().string());
  }
  EXPECT_EQ((std::set<std::string>{"Velkorane guide.lnk", "Velkorane settings.lnk"}), menu);
  EXPECT_TRUE(Starts(Folders().startMenu + "\\Velkorane guide.lnk", Folders().installed + "\\README.txt"));
  EXPECT_TRUE(Starts(Folders().startMenu + "\\Velkorane settings.lnk", "C:\\windows\\notepad.exe",
                     "\"" + Folders().installed + "\\Velkorith.ini\""));
}

TEST_P(EitherKit, FilesSentThroughTheShortcutsAreStampedAndTheSettingsLieBesideTheTools) {
  ASSERT_TRUE(Succeeded(Install(GetParam())));
  Tree expected = folder_.Snapshot();

  // The copy build first: the settings file gets its section, then the move
  // build's after it.
  EXPECT_TRUE(QuietSuccess(Send("Velkorith", "copied.txt")));
  EXPECT_TRUE(QuietSuccess(Send("Velkorane", "moved.txt")));

  expected.AddFolder("data");
  expected.SetFile("data/copied.txt", BytesOf("copied.txt"));
  expected.SetFile("data/copied_20040619.txt", BytesOf("copied.txt"));
  expected.SetFile("data/moved_20040619.txt", BytesOf("moved.txt"));
  EXPECT_TRUE(SameTree(expected, folder_.Snapshot()));
  EXPECT_EQ(kCopyFirstRun + kMoveFirstRun, ReadBytes(InstalledHost("Velkorith.ini")));
  EXPECT_FALSE(fs::exists(SendToHost("Velkorith.ini")));
}

INSTANTIATE_TEST_SUITE_P(Win64, EitherKit, ::testing::Values(Kit::kSetup, Kit::kZip),
                         [](const auto& info) { return KitName(info.param); });

// What the uninstall leaves depends on the settings file: the tools' own
// first-run text goes with everything else; anything of the user's stays, and
// so does the folder around it.
struct UninstallCase {
  std::string name;
  std::vector<std::string> sentThrough;  // the shortcuts a file is sent through, in order
  std::optional<std::string> settings;   // the settings file's bytes put there afterwards
  bool ownFile = false;                  // a file of the user's own in the folder
  bool settingsKept = false;
};

void PrintTo(const UninstallCase& c, std::ostream* os) { *os << c.name; }

class Uninstalling : public KitTest, public ::testing::WithParamInterface<std::tuple<Kit, UninstallCase>> {};

TEST_P(Uninstalling, LeavesNothingButTheUsersOwn) {
  const auto& [kit, c] = GetParam();
  ASSERT_TRUE(Succeeded(Install(kit)));
  for (std::size_t i = 0; i < c.sentThrough.size(); ++i) {
    ASSERT_TRUE(QuietSuccess(Send(c.sentThrough[i], "file" + std::to_string(i) + ".txt")));
  }
  if (c.settings) WriteBytes(InstalledHost("Velkorith.ini"), *c.settings);
  if (c.ownFile) WriteBytes(InstalledHost("notes.txt"), "notes of the user's own\r\n");
  const std::string settingsBefore = ReadBytes(InstalledHost("Velkorith.ini"));

  const RunResult result = Uninstall(kit);

  EXPECT_EQ(0, result.exitStatus) << result.out << result.err;
  EXPECT_FALSE(result.errorBox);
  EXPECT_TRUE(NothingElseLeft());
  Tree expected;
  if (c.settingsKept) expected.SetFile("Velkorith.ini", settingsBefore);
  if (c.ownFile) expected.SetFile("notes.txt", "notes of the user's own\r\n");
  if (expected.nodes.empty()) {
    EXPECT_FALSE(fs::exists(InstalledHost(""))) << Folders().installed << " is left";
  } else {
    EXPECT_TRUE(SameTree(expected, SnapshotOf(InstalledHost(""))));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Win64, Uninstalling,
    ::testing::Combine(
        ::testing::Values(Kit::kSetup, Kit::kZip),
        ::testing::Values(
            UninstallCase{.name = "never_used"},
            UninstallCase{.name = "move_build_used", .sentThrough = {"Velkorane"}},
            UninstallCase{.name = "copy_build_used", .sentThrough = {"Velkorith"}},
            UninstallCase{.name = "both_used_move_first", .sentThrough = {"Velkorane", "Velkorith"}},
            UninstallCase{.name = "both_used_copy_first", .sentThrough = {"Velkorith", "Velkorane"}},
            UninstallCase{.name = "own_file_stays_with_the_folder", .sentThrough = {"Velkorane"}, .ownFile = true},
            UninstallCase{.name = "edited_settings_stay",
                          .sentThrough = {"Velkorane"},
                          .settings = Lines(NewSection("Velkorane", "Move", {"MovePrefix=1"})),
                          .settingsKept = true},
            // Every line is one that the tools write, but no file they write.
            UninstallCase{.name = "settings_of_one_build_twice_stay",
                          .sentThrough = {"Velkorane"},
                          .settings = kMoveFirstRun + kMoveFirstRun,
                          .settingsKept = true},
            UninstallCase{.name = "settings_with_a_renamed_copys_section_stay",
                          .sentThrough = {"Velkorane"},
                          .settings = kMoveFirstRun + FirstRunSettings("Backup", "Move"),
                          .settingsKept = true})),
    [](const auto& info) { return KitName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

// An earlier install.cmd put the executables into Send To itself, where their
// settings file lies too. Installing anew replaces them by the shortcuts and
// takes their settings along, unless the install folder has its own.
struct OldLayoutCase {
  std::string name;
  Kit kit;
  std::optional<std::string> folderSettings;  // a settings file in the install folder already
};

void PrintTo(const OldLayoutCase& c, std::ostream* os) { *os << c.name; }

class OldLayout : public KitTest, public ::testing::WithParamInterface<OldLayoutCase> {};

TEST_P(OldLayout, ExecutablesInSendToGiveWayToShortcuts) {
  const OldLayoutCase& c = GetParam();
  const std::string oldSettings = Lines(NewSection("Velkorane", "Move", {"MovePrefix=1"}));
  fs::create_directories(HostOf(Folders().sendTo));
  for (const std::string identity : {"Velkorane", "Velkorith"}) {
    fs::copy_file(Runner::Get().BuiltExecutable(identity), SendToHost(identity + ".exe"));
  }
  WriteBytes(SendToHost("Velkorith.ini"), oldSettings);
  if (c.folderSettings) {
    fs::create_directories(InstalledHost(""));
    WriteBytes(InstalledHost("Velkorith.ini"), *c.folderSettings);
  }

  EXPECT_TRUE(Succeeded(Install(c.kit)));

  EXPECT_TRUE(InstalledFiles(c.kit, {"Velkorith.ini"}));
  EXPECT_EQ(c.folderSettings.value_or(oldSettings), ReadBytes(InstalledHost("Velkorith.ini")));
  EXPECT_TRUE(LinksToInstalled("Velkorane"));
  EXPECT_FALSE(fs::exists(SendToHost("Velkorane.exe")));
  EXPECT_FALSE(fs::exists(SendToHost("Velkorith.exe")));
  // Left for whatever else in Send To may read it.
  EXPECT_EQ(oldSettings, ReadBytes(SendToHost("Velkorith.ini")));
}

INSTANTIATE_TEST_SUITE_P(
    Win64, OldLayout,
    ::testing::Values(OldLayoutCase{.name = "setup", .kit = Kit::kSetup},
                      OldLayoutCase{.name = "zip", .kit = Kit::kZip},
                      OldLayoutCase{.name = "setup_folder_settings_win", .kit = Kit::kSetup,
                                    .folderSettings = kCopyFirstRun},
                      OldLayoutCase{.name = "zip_folder_settings_win", .kit = Kit::kZip,
                                    .folderSettings = kCopyFirstRun}),
    [](const auto& info) { return info.param.name; });

// ---- the setup ----

using SetupPackage = KitTest;

TEST_F(SetupPackage, RegistersItsUninstallerForTheUser) {
  ASSERT_TRUE(Succeeded(RunSetup()));

  const auto entry = UninstallEntry();
  ASSERT_TRUE(entry) << "no " << kUninstallKey;
  auto values = *entry;
  const std::string folder = Folders().installed;
  const std::string uninstaller = "\"" + folder + "\\Uninstall.exe\"";
  EXPECT_TRUE(values["DisplayName"].starts_with("REG_SZ:Velkorane")) << values["DisplayName"];
  EXPECT_EQ("REG_SZ:" + support::EnvOr("VELK_PRODUCT_VERSION", "(VELK_PRODUCT_VERSION unset)"),
            values["DisplayVersion"]);
  EXPECT_TRUE(values["Publisher"].starts_with("REG_SZ:") && values["Publisher"].size() > 7) << values["Publisher"];
  EXPECT_EQ("REG_SZ:" + folder + "\\Velkorane.exe,0", values["DisplayIcon"]);
  EXPECT_EQ("REG_SZ:" + folder, values["InstallLocation"]);
  EXPECT_EQ("REG_SZ:" + uninstaller, values["UninstallString"]);
  EXPECT_EQ("REG_SZ:" + uninstaller + " /S", values["QuietUninstallString"]);
  EXPECT_EQ("REG_DWORD:1", values["NoModify"]);
  EXPECT_EQ("REG_DWORD:1", values["NoRepair"]);
}

// A new version goes where the last one was put, and leaves its settings be.
TEST_F(SetupPackage, UpdateGoesWhereTheLastInstallWent) {
  folder_.MakeFolder("Tools");
  const std::string chosen = folder_.Program("Tools/Velkorane");
  ASSERT_TRUE(Succeeded(Runner::Get().Run(SetupPath(), {"/S", "/D=" + chosen}, folder_.Root(), {})));
  const std::string settings = Lines(NewSection("Velkorane", "Move", {"MovePrefix=1"}));
  WriteBytes(folder_.Host("Tools/Velkorane/Velkorith.ini"), settings);

  EXPECT_TRUE(Succeeded(RunSetup()));

  EXPECT_FALSE(fs::exists(InstalledHost(""))) << "a second install in " << Folders().installed;
  EXPECT_EQ(settings, ReadBytes(folder_.Host("Tools/Velkorane/Velkorith.ini")));
  EXPECT_TRUE(fs::exists(folder_.Host("Tools/Velkorane/Uninstall.exe")));
  EXPECT_TRUE(LinksToInstalled("Velkorane", chosen));
  EXPECT_TRUE(LinksToInstalled("Velkorith", chosen));
}

// ---- what each package is made of, read on the host ----

// The machine field of a PE file's header, or 0 when it is none.
unsigned PeMachine(const std::string& bytes) {
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])); };
  const std::size_t pe = byte(0x3c) | byte(0x3d) << 8 | byte(0x3e) << 16 | byte(0x3f) << 24;
  if (pe + 6 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
  return byte(pe + 4) | byte(pe + 5) << 8;
}

constexpr unsigned kI386 = 0x14c;
constexpr unsigned kAmd64 = 0x8664;

struct PackageCase {
  std::string name;
  const char* variable;  // names the package
  bool zip;
  unsigned machine;      // of the setup, or of the zip's executables
};

void PrintTo(const PackageCase& c, std::ostream* os) { *os << c.name; }

class PackageMakeup : public InstallTest, public ::testing::WithParamInterface<PackageCase> {};

// The win32 packages cannot run here (this Wine runs 64-bit programs only), so
// what can be checked without running them is checked for all four.
TEST_P(PackageMakeup, BuiltForItsMachine) {
  const PackageCase& c = GetParam();
  const std::string path = PackagePath(c.variable);
  if (!c.zip) {
    const std::string setup = ReadBytes(path);
    EXPECT_EQ(c.machine, PeMachine(setup));
    // Wine never asks for elevation, so the manifest tells: the setup runs
    // with the rights of whoever starts it.
    EXPECT_NE(std::string::npos, setup.find("<requestedExecutionLevel level=\"asInvoker\""));
    EXPECT_EQ(std::string::npos, setup.find("requireAdministrator"));
    EXPECT_EQ(std::string::npos, setup.find("highestAvailable"));
    return;
  }
  folder_.MakeFolder("kit");
  Tree tree = SnapshotOf(Unpack(path, folder_.Host("kit")));
  EXPECT_EQ((std::set<std::string>{"README.txt", "Velkorane.exe", "Velkorith.exe", "install-helper.js",
                                   "install.cmd", "uninstall.cmd"}),
            Names(tree));
  for (const char* exe : {"Velkorane.exe", "Velkorith.exe"}) {
    EXPECT_EQ(c.machine, PeMachine(tree.nodes[exe].bytes)) << exe;
  }
  EXPECT_TRUE(IsTheGuide(tree.nodes["README.txt"].bytes));
  // cmd misreads labels in a script with bare LF line ends.
  for (const char* script : {"install.cmd", "uninstall.cmd"}) {
    const std::string& text = tree.nodes[script].bytes;
    std::size_t bare = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      bare += at == 0 || text[at - 1] != '\r';
    }
    EXPECT_EQ(0u, bare) << script << " has lines ended by LF alone";
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, PackageMakeup,
    ::testing::Values(PackageCase{"setup_win32", "VELK_SETUP_WIN32", false, kI386},
                      PackageCase{"setup_win64", "VELK_SETUP_WIN64", false, kAmd64},
                      PackageCase{"zip_win32", "VELK_ZIP_WIN32", true, kI386},
                      PackageCase{"zip_win64", "VELK_ZIP_WIN64", true, kAmd64}),
    [](const auto& info) { return info.param.name; });

// ---- the portable zip ----

using Portable = KitTest;

class MissingFromTheZip : public Portable, public ::testing::WithParamInterface<std::string> {};

// Everything is looked for before anything is copied: nothing is installed by half.
TEST_P(MissingFromTheZip, InstallsNothing) {
  fs::remove(Unpacked() + "/" + GetParam());

  const RunResult result = RunScript("install.cmd");

  EXPECT_NE(0, result.exitStatus);
  EXPECT_NE(std::string::npos, result.out.find(GetParam() + " is not beside install.cmd")) << result.out;
  EXPECT_FALSE(fs::exists(InstalledHost("")));
  EXPECT_TRUE(NothingElseLeft());
}

INSTANTIATE_TEST_SUITE_P(Win64, MissingFromTheZip,
                         ::testing::Values("Velkorane.exe", "Velkorith.exe", "install-helper.js"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) c = (c == '.' || c == '-') ? '_' : c;
                           return name;
                         });

// uninstall.cmd does not take half of what the setup installed: the setup's
// uninstaller would be left with a folder and an entry that no longer match.
TEST_F(Portable, UninstallCmdLeavesAnInstallOfTheSetupAlone) {
  ASSERT_TRUE(Succeeded(RunSetup()));

  const RunResult result = RunScript("uninstall.cmd");

  EXPECT_NE(0, result.exitStatus);
  EXPECT_NE(std::string::npos, result.out.find("Uninstall.exe")) << result.out;
  EXPECT_TRUE(InstalledFiles(Kit::kSetup));
  EXPECT_TRUE(LinksToInstalled("Velkorane"));
  EXPECT_TRUE(UninstallEntry());
}


// ---- the setup's pages ----

// The last page of the setup (which a silent run never shows) tells where the
// entries are and offers the guide; read from the template the setups are
// made from.
TEST(SetupPages, LastPageTellsWhereTheEntriesAreAndOffersTheGuide) {
  const std::string source = support::EnvOr("VELK_SOURCE_DIR", "");
  // The 32-bit guest runs the built suite without the source tree.
  if (source.empty()) GTEST_SKIP() << "no source tree given (VELK_SOURCE_DIR)";
  const std::string script = ReadBytes(source + "/dist-files/windows/NSIS.template.in");
  ASSERT_FALSE(script.empty()) << "VELK_SOURCE_DIR names no source tree: \"" << source << "\"";
  const auto instfiles = script.find("!insertmacro MUI_PAGE_INSTFILES");
  const auto finish = script.find("!insertmacro MUI_PAGE_FINISH");
  ASSERT_NE(std::string::npos, finish);
  EXPECT_LT(instfiles, finish);
  const std::string before = script.substr(instfiles, finish - instfiles);
  EXPECT_NE(std::string::npos, before.find("!define MUI_FINISHPAGE_TEXT \"$(FinishText)\""));
  EXPECT_NE(std::string::npos, before.find("!define MUI_FINISHPAGE_SHOWREADME \"$INSTDIR\\README.txt\""));
  for (const char* language : {"${LANG_ENGLISH}", "${LANG_JAPANESE}"}) {
    const auto at = script.find(std::string("LangString FinishText ") + language);
    ASSERT_NE(std::string::npos, at) << language;
    const std::string text = script.substr(at, script.find('\n', at) - at);
    EXPECT_NE(std::string::npos, text.find("Velkorane")) << text;
    EXPECT_NE(std::string::npos, text.find("Shift+F10")) << text;
  }
  const auto english = script.find("LangString FinishText ${LANG_ENGLISH}");
  const std::string text = script.substr(english, script.find('\n', english) - english);
  for (const char* words : {"Send To", "Windows 11", "Show more options", "Start menu"}) {
    EXPECT_NE(std::string::npos, text.find(words)) << words;
  }
}

// ---- the scripts of the portable zip ----

// When the scripts wait for a key: only with a window of their own, which
// closes when they end. A double-click starts a script as
// cmd /c ""<script>" ", which %cmdcmdline% tells; typed in a console, the
// console's own command line is there, and `cmd /c install.cmd` run by a
// program says so. Wine's cmd has no %cmdcmdline%, so each case gives the
// variable's text as Windows would, through the environment, where the
// scripts read it as they would the real one; that no text at all (a console
// run, as under Wine) waits for nothing is a case too.
struct WaitCase {
  std::string name;
  std::string script;
  std::string startedAs;  // %cmdcmdline%; "<script>" stands for the script's path
  bool inplace = false;
  bool breakZip = false;  // install-helper.js removed: the script fails
  bool waits = false;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ScriptWait : public KitTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ScriptWait, WaitsForAKeyOnlyInAWindowOfItsOwn) {
  const WaitCase& c = GetParam();
  if (c.breakZip) fs::remove(Unpacked() + "/install-helper.js");
  std::string startedAs = c.startedAs;
  const std::string path = UnpackedFolder() + "\\" + c.script;
  if (const auto at = startedAs.find("<script>"); at != std::string::npos) startedAs.replace(at, 8, path);
  RunOptions options;
  if (!startedAs.empty()) options.env.emplace_back("CMDCMDLINE", startedAs);
  std::vector<std::string> arguments;
  if (c.inplace) arguments.push_back("/inplace");

  const RunResult result = RunScript(c.script, arguments, options);

  // pause reads no key from standard input at its end, so it only shows its
  // prompt; the run ends either way.
  EXPECT_EQ(c.waits, result.out.find("Press any key") != std::string::npos) << result.out;
  EXPECT_EQ(c.breakZip ? 1 : 0, result.exitStatus) << result.out << result.err;
}

const std::string kDoubleClick = "C:\\windows\\system32\\cmd.exe /c \"\"<script>\" \"";
const std::string kDoubleClickInPlace = "C:\\windows\\system32\\cmd.exe /c \"\"<script>\" /inplace\"";

INSTANTIATE_TEST_SUITE_P(
    Win64, ScriptWait,
    ::testing::Values(
        WaitCase{.name = "install_double_click_fails_and_waits", .script = "install.cmd",
                 .startedAs = kDoubleClick, .breakZip = true, .waits = true},
        WaitCase{.name = "install_run_by_cmd_c_from_a_console", .script = "install.cmd",
                 .startedAs = "cmd /c install.cmd", .breakZip = true},
        WaitCase{.name = "install_typed_in_a_console", .script = "install.cmd",
                 .startedAs = "\"C:\\windows\\system32\\cmd.exe\" ", .breakZip = true},
        WaitCase{.name = "install_cmd_c_with_the_full_path", .script = "install.cmd",
                 .startedAs = "cmd /c \"<script>\"", .breakZip = true},
        WaitCase{.name = "install_inplace_started_as_by_a_double_click", .script = "install.cmd",
                 .startedAs = kDoubleClickInPlace, .inplace = true, .breakZip = true},
        WaitCase{.name = "install_no_command_line_known", .script = "install.cmd", .breakZip = true},
        WaitCase{.name = "uninstall_double_click_succeeds_and_waits", .script = "uninstall.cmd",
                 .startedAs = kDoubleClick, .waits = true},
        WaitCase{.name = "uninstall_run_by_cmd_c_from_a_console", .script = "uninstall.cmd",
                 .startedAs = "cmd /c uninstall.cmd"},
        WaitCase{.name = "uninstall_inplace_started_as_by_a_double_click", .script = "uninstall.cmd",
                 .startedAs = kDoubleClickInPlace, .inplace = true}),
    [](const auto& info) { return info.param.name; });

// install.cmd /inplace (Scoop): the executables beside the script get their
// entries where they are, a renamed copy among them; nothing is copied, no
// Start menu folder made. uninstall.cmd /inplace takes the entries away and
// leaves every file.
TEST_F(Portable, InPlaceRegistersTheExecutablesBesideTheScriptAndCopiesNothing) {
  fs::copy_file(Unpacked() + "/Velkorane.exe", Unpacked() + "/Backup.exe");
  const std::string here = UnpackedFolder();

  const RunResult installed = RunScript("install.cmd", {"/inplace"});

  ASSERT_TRUE(Succeeded(installed));
  for (const std::string name : {"Velkorane", "Velkorith", "Backup"}) {
    EXPECT_TRUE(Starts(Shortcut(name), here + "\\" + name + ".exe")) << name;
  }
  EXPECT_FALSE(fs::exists(InstalledHost("")));
  EXPECT_FALSE(fs::exists(HostOf(Folders().startMenu)));
  EXPECT_TRUE(QuietSuccess(Send("Velkorane", "moved.txt")));
  EXPECT_TRUE(fs::exists(folder_.Host("data/moved_20040619.txt")));
  EXPECT_EQ(kMoveFirstRun, ReadBytes(Unpacked() + "/Velkorith.ini"));
  const Tree before = SnapshotOf(Unpacked());

  const RunResult uninstalled = RunScript("uninstall.cmd", {"/inplace"});

  EXPECT_TRUE(Succeeded(uninstalled));
  EXPECT_TRUE(SameTree(before, SnapshotOf(Unpacked())));
  for (const std::string name : {"Velkorane.lnk", "Velkorith.lnk", "Backup.lnk"}) {
    EXPECT_FALSE(fs::exists(SendToHost(name))) << name;
  }
  const RunResult index = Runner::Get().Run("reg", {"query", "HKCU\\Software\\Velkorane"}, Runner::Get().WinePrefix(), {});
  EXPECT_NE(0, index.exitStatus) << "the index is left: " << index.out;
}

// uninstall.cmd /inplace removes the entries of the executables beside it
// alone: those of the setup's install stay.
TEST_F(Portable, InPlaceUninstallLeavesTheEntriesOfAnotherInstall) {
  ASSERT_TRUE(Succeeded(RunSetup()));

  const RunResult result = RunScript("uninstall.cmd", {"/inplace"});

  EXPECT_TRUE(Succeeded(result));
  EXPECT_TRUE(LinksToInstalled("Velkorane"));
  EXPECT_TRUE(LinksToInstalled("Velkorith"));
  EXPECT_TRUE(InstalledFiles(Kit::kSetup));
}

TEST_F(Portable, InPlaceWithoutBothExecutablesRegistersNothing) {
  fs::remove(Unpacked() + "/Velkorith.exe");

  const RunResult result = RunScript("install.cmd", {"/inplace"});

  EXPECT_NE(0, result.exitStatus);
  EXPECT_NE(std::string::npos, result.out.find("Velkorith.exe is not beside install.cmd")) << result.out;
  EXPECT_TRUE(NothingElseLeft());
}

// ---- the Send To folder is the one the system names ----

// Send To moved elsewhere (as a roaming profile or a redirection moves it):
// the shell folder of the registry names it, and both the setup and the
// scripts put their shortcuts there and take them away from there.
class MovedSendTo : public KitTest, public ::testing::WithParamInterface<Kit> {
 protected:
  static constexpr const char* kShellFolders =
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr const char* kMoved = "C:\\Moved Send To";

  void SetUp() override {
    KitTest::SetUp();
    const RunResult query = Reg({"query", kShellFolders, "/v", "SendTo"});
    std::istringstream lines(query.out);
    for (std::string line; std::getline(lines, line);) {
      const auto at = line.find("REG_EXPAND_SZ");
      if (line.find("SendTo") != std::string::npos && at != std::string::npos) {
        original_ = line.substr(line.find_first_not_of(' ', at + 13));
        while (!original_.empty() && (original_.back() == '\r' || original_.back() == ' ')) original_.pop_back();
      }
    }
    ASSERT_FALSE(original_.empty()) << "no SendTo in " << kShellFolders << ": " << query.out;
    ASSERT_EQ(0, Reg({"add", kShellFolders, "/v", "SendTo", "/t", "REG_EXPAND_SZ", "/d", kMoved, "/f"}).exitStatus);
  }

  void TearDown() override {
    Reg({"add", kShellFolders, "/v", "SendTo", "/t", "REG_EXPAND_SZ", "/d", original_, "/f"});
    std::error_code ignored;
    fs::remove_all(HostOf(kMoved), ignored);
    KitTest::TearDown();
  }

  static RunResult Reg(const std::vector<std::string>& arguments) {
    return Runner::Get().Run("reg", arguments, Runner::Get().WinePrefix(), {});
  }

  std::string original_;
};

TEST_P(MovedSendTo, ShortcutsGoWhereTheSystemSaysAndAreTakenFromThere) {
  ASSERT_TRUE(Succeeded(Install(GetParam())));

  for (const std::string name : {"Velkorane", "Velkorith"}) {
    EXPECT_TRUE(Starts(std::string(kMoved) + "\\" + name + ".lnk", Folders().installed + "\\" + name + ".exe"));
    EXPECT_FALSE(fs::exists(SendToHost(name + ".lnk"))) << "a shortcut in the usual Send To folder";
  }

  EXPECT_TRUE(Succeeded(Uninstall(GetParam())));
  for (const std::string name : {"Velkorane.lnk", "Velkorith.lnk"}) {
    EXPECT_FALSE(fs::exists(HostOf(std::string(kMoved) + "\\" + name))) << name << " is left";
  }
}

INSTANTIATE_TEST_SUITE_P(Win64, MovedSendTo, ::testing::Values(Kit::kSetup, Kit::kZip),
                         [](const auto& info) { return KitName(info.param); });

// ---- an install over an install ----

// An upgrade while a run of the tools still holds an executable (a long
// copy, say): nothing is replaced, and the install says why and fails; once
// the run is over, the same install succeeds. The probe holds the file as a
// running program's image is held: others may read it, none may write it.
// A stale guide, executable and version tell whether anything was replaced.
class InUse : public KitTest, public ::testing::WithParamInterface<Kit> {};

TEST_P(InUse, NothingIsReplacedWhileAnExecutableIsHeld) {
  const Kit kit = GetParam();
  ASSERT_TRUE(Succeeded(Install(kit)));
  WriteBytes(InstalledHost("README.txt"), "an older guide\r\n");
  WriteBytes(InstalledHost("Velkorane.exe"), "an older Velkorane.exe");
  if (kit == Kit::kSetup) {
    ASSERT_EQ(0, Runner::Get().Run("reg", {"add", kUninstallKey, "/v", "DisplayVersion", "/d", "0.9", "/f"},
                                   Runner::Get().WinePrefix(), {}).exitStatus);
  }
  const std::string held = Folders().installed + "\\Velkorith.exe";
  const Runner& runner = Runner::Get();
  const std::string installer = kit == Kit::kSetup ? "\"" + runner.ProgramPath(SetupPath()) + "\" /S"
                                                   : std::string("cmd /c install.cmd");

  const RunResult blocked = runner.Run(runner.BuiltExecutable("install_probe"), {"run-holding", held, installer},
                                       kit == Kit::kSetup ? folder_.Root() : Unpacked(), {});

  EXPECT_NE(0, blocked.exitStatus) << blocked.out << blocked.err;
  if (kit == Kit::kZip) {
    EXPECT_NE(std::string::npos, blocked.out.find("still going on")) << blocked.out;
  }
  EXPECT_EQ("an older guide\r\n", ReadBytes(InstalledHost("README.txt")));
  EXPECT_EQ("an older Velkorane.exe", ReadBytes(InstalledHost("Velkorane.exe")));
  if (kit == Kit::kSetup) {
    EXPECT_EQ("REG_SZ:0.9", UninstallEntry().value()["DisplayVersion"]);
  }

  EXPECT_TRUE(Succeeded(Install(kit)));
  EXPECT_TRUE(IsTheGuide(ReadBytes(InstalledHost("README.txt"))));
  EXPECT_TRUE(InstalledFiles(kit));
  if (kit == Kit::kSetup) {
    EXPECT_EQ("REG_SZ:" + support::EnvOr("VELK_PRODUCT_VERSION", "?"), UninstallEntry().value()["DisplayVersion"]);
  }
}

INSTANTIATE_TEST_SUITE_P(Win64, InUse, ::testing::Values(Kit::kSetup, Kit::kZip),
                         [](const auto& info) { return KitName(info.param); });

// The setup run again with /D= elsewhere moves the install: the settings file
// comes along, the old install's own uninstaller takes everything else away
// (nothing is left in the old folder), and the entries, the Start menu and
// the uninstall entry name the new folder. Run again without /D=, it stays.
struct MoveCase {
  std::string name;
  std::optional<std::string> settings;  // the settings file in the first folder
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MovedInstall : public KitTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MovedInstall, SetupWithAnotherFolderLeavesNothingInTheFirst) {
  const MoveCase& c = GetParam();
  folder_.MakeFolder("Tools");
  const std::string first = folder_.Program("Tools/First");
  const std::string second = folder_.Program("Tools/Second");
  const Runner& runner = Runner::Get();
  ASSERT_TRUE(Succeeded(runner.Run(SetupPath(), {"/S", "/D=" + first}, folder_.Root(), {})));
  if (c.settings) WriteBytes(folder_.Host("Tools/First/Velkorith.ini"), *c.settings);

  EXPECT_TRUE(Succeeded(runner.Run(SetupPath(), {"/S", "/D=" + second}, folder_.Root(), {})));

  EXPECT_FALSE(fs::exists(folder_.Host("Tools/First"))) << "the first folder is left";
  std::set<std::string> expected = {"README.txt", "Uninstall.exe", "Velkorane.exe", "Velkorith.exe"};
  if (c.settings) expected.insert("Velkorith.ini");
  EXPECT_EQ(expected, Names(SnapshotOf(folder_.Host("Tools/Second"))));
  if (c.settings) {
    EXPECT_EQ(*c.settings, ReadBytes(folder_.Host("Tools/Second/Velkorith.ini")));
  }
  EXPECT_TRUE(LinksToInstalled("Velkorane", second));
  EXPECT_TRUE(LinksToInstalled("Velkorith", second));
  EXPECT_TRUE(Starts(Folders().startMenu + "\\Velkorane guide.lnk", second + "\\README.txt"));
  EXPECT_EQ("REG_SZ:" + second, UninstallEntry().value()["InstallLocation"]);

  EXPECT_TRUE(Succeeded(RunSetup()));
  EXPECT_FALSE(fs::exists(InstalledHost(""))) << "an install in " << Folders().installed;
  EXPECT_EQ(expected, Names(SnapshotOf(folder_.Host("Tools/Second"))));
  EXPECT_TRUE(LinksToInstalled("Velkorane", second));
}

INSTANTIATE_TEST_SUITE_P(
    Win64, MovedInstall,
    ::testing::Values(MoveCase{.name = "never_used"},
                      MoveCase{.name = "settings_as_the_tools_wrote_them", .settings = kMoveFirstRun},
                      MoveCase{.name = "settings_of_the_users_own",
                               .settings = Lines(NewSection("Velkorane", "Move", {"MovePrefix=1"}))}),
    [](const auto& info) { return info.param.name; });

// The two builds' setups one after the other: one install per user, and the
// entry names the build installed. This Wine runs no 32-bit program, so the
// 32-bit install is made as that setup leaves it, from its own zip's
// executables and the entry as it records them (the uninstaller, the same
// script's, is the 64-bit one); the 64-bit setup then takes its place.
TEST_F(SetupPackage, TheOtherBuildsSetupReplacesTheInstall) {
  ASSERT_TRUE(Succeeded(RunSetup()));
  folder_.MakeFolder("win32");
  const Tree win32 = SnapshotOf(Unpack(PackagePath("VELK_ZIP_WIN32"), folder_.Host("win32")));
  for (const char* exe : {"Velkorane.exe", "Velkorith.exe"}) {
    ASSERT_EQ(kI386, PeMachine(win32.nodes.at(exe).bytes));
    WriteBytes(InstalledHost(exe), win32.nodes.at(exe).bytes);
  }
  const Runner& runner = Runner::Get();
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"DisplayName", "Velkorane"},
                                    {"Build", "win32"}}) {
    ASSERT_EQ(0, runner.Run("reg", {"add", kUninstallKey, "/v", name, "/d", value, "/f"}, runner.WinePrefix(), {})
                     .exitStatus);
  }

  EXPECT_TRUE(Succeeded(RunSetup()));

  EXPECT_TRUE(InstalledFiles(Kit::kSetup));
  for (const char* exe : {"Velkorane.exe", "Velkorith.exe"}) {
    EXPECT_EQ(kAmd64, PeMachine(ReadBytes(InstalledHost(exe)))) << exe;
  }
  auto entry = UninstallEntry().value();
  EXPECT_EQ("REG_SZ:Velkorane (64-bit)", entry["DisplayName"]);
  EXPECT_EQ("REG_SZ:win64", entry["Build"]);
  EXPECT_TRUE(LinksToInstalled("Velkorane"));
}

}  // namespace
}  // namespace e2e
