// Faults that a healthy machine never shows, injected with strace into the
// native build's system calls: the rename's fallback, a copy or a settings
// write that fails half-way. Each case proves from strace's log that its
// fault was really injected where it was meant to be.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Driver.h"

namespace e2e {
namespace {

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Runner::Get().UnderWine()) GTEST_SKIP() << "faults are injected into the POSIX build only";
    ASSERT_EQ(0, std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1"))
        << "strace is missing or may not trace here; these cases need it";
  }

  // strace in front of the program: `traced` are logged, each of `injects`
  // is one of strace's inject= expressions.
  RunOptions Injecting(const std::string& traced, const std::vector<std::string>& injects) const {
    RunOptions options{.outerPrefix = {"strace", "-f", "-qq", "-o", log_.Host("strace.log"), "-e", "trace=" + traced}};
    for (const auto& inject : injects) {
      options.outerPrefix.push_back("-e");
      options.outerPrefix.push_back("inject=" + inject);
    }
    return options;
  }
  RunOptions Injecting(const std::string& traced, const std::string& inject) const {
    return Injecting(traced, std::vector<std::string>{inject});
  }

  // The number, counted from 1 among the logged calls of `syscall`, of the
  // first such call whose line holds `mark`, in a run with nothing injected;
  // 0 when there is none. strace's when= counts the same way.
  int CallNumber(const std::string& syscall, const std::string& mark) const {
    std::istringstream lines(Log());
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      if (!IsCallOf(line, syscall)) continue;
      ++number;
      if (line.find(mark) != std::string::npos) return number;
    }
    return 0;
  }

  // `inject` with its {N} replaced by a call's number.
  static std::string WithNumber(std::string inject, int number) {
    const auto at = inject.find("{N}");
    if (at != std::string::npos) inject.replace(at, 3, std::to_string(number));
    return inject;
  }

  static bool IsCallOf(const std::string& line, const std::string& syscall) {
    const auto name = line.find(syscall + "(");
    return name != std::string::npos && (name == 0 || line[name - 1] == ' ');
  }

  std::string Log() const {
    std::ifstream in(log_.Host("strace.log"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Some logged call of one of `syscalls` (comma-separated) was failed by
  // injection, and its line holds `mark`.
  ::testing::AssertionResult Injected(const std::string& syscalls, const std::string& mark) const {
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);) {
      if (line.find("(INJECTED)") == std::string::npos || line.find(mark) == std::string::npos) continue;
      std::istringstream names(syscalls);
      for (std::string syscall; std::getline(names, syscall, ',');) {
        if (IsCallOf(line, syscall)) return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "no injected call of " << syscalls << " holding \"" << mark
                                         << "\" in strace's log:\n"
                                         << Log();
  }

  // Some logged call of `syscall` succeeded.
  ::testing::AssertionResult Succeeded(const std::string& syscall) const {
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);) {
      if (IsCallOf(line, syscall) && line.ends_with(" = 0")) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no successful " << syscall << " call in strace's log:\n" << Log();
  }

  Case log_;  // strace's log lives outside the case folder
};

// ---- fallbacks: a system that lacks something the first way needs ----

// Where `when` of an inject expression says {N}, the call's number is put in:
// the first call of `locate` whose line holds `locateMark`, in a dry run.
struct FallbackCase {
  std::string name;
  std::string build;
  std::string traced;
  std::vector<std::string> injects;
  std::string locate, locateMark;
  std::string calledSyscall, calledMark;  // a call that must have succeeded
  std::string target = "report_20040619.txt";  // in data/
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class Fallback : public Faults, public ::testing::WithParamInterface<FallbackCase> {
 protected:
  // A logged call of `syscall`, not injected and not failed, whose line holds `mark`.
  ::testing::AssertionResult Called(const std::string& syscall, const std::string& mark) const {
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);) {
      if (IsCallOf(line, syscall) && line.find(mark) != std::string::npos &&
          line.find(" = -1 ") == std::string::npos)
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no successful " << syscall << " call holding \"" << mark
                                         << "\" in strace's log:\n" << Log();
  }
};

// The result is the same as the first way's: nothing lost, nothing left.
TEST_P(Fallback, SameResult) {
  const FallbackCase& c = GetParam();
  const auto layout = [&](Case& folder) {
    folder.PlaceExecutable(c.build, c.build);
    folder.MakeFile("Velkorith.ini", FirstRunSettings(c.build, KeyPrefixOf(c.build)), kJune19);  // nothing to write
    folder.MakeFile("data/report.txt", "COPYDATA" + std::string(200000, 'c'), kJune19);
  };
  std::vector<std::string> injects = c.injects;
  if (!c.locate.empty()) {
    Case dry;
    layout(dry);
    dry.Run({dry.Program("data/report.txt")}, Injecting(c.locate, "none:error=EIO"));
    const int number = CallNumber(c.locate, c.locateMark);
    ASSERT_GT(number, 0) << "no call of " << c.locate << " holding \"" << c.locateMark << "\":\n" << Log();
    for (auto& inject : injects) inject = WithNumber(inject, number);
  }
  Case folder;
  layout(folder);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, Injecting(c.traced, injects));

  EXPECT_TRUE(QuietSuccess(result));
  if (c.build == "Velkorane") expected.Move("data/report.txt", "data/" + c.target);
  else expected.Copy("data/report.txt", "data/" + c.target);
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  EXPECT_TRUE(Injected(c.injects.front().substr(0, c.injects.front().find(':')), ""));
  EXPECT_TRUE(Called(c.calledSyscall, c.calledMark));
}

// An injected ENOSYS of renameat2 reaches the program as EINVAL (glibc
// reports a missing renameat2 with flags so), so EINVAL stands for both.
INSTANTIATE_TEST_SUITE_P(
    Table, Fallback,
    ::testing::Values(
        FallbackCase{"move_no_rename_without_replace", "Velkorane", "renameat2,linkat,unlink",
                     {"renameat2:error=EINVAL"}, "", "", "linkat", "report_20040619.txt"},
        FallbackCase{"move_rename_without_replace_unsupported", "Velkorane", "renameat2,linkat,unlink",
                     {"renameat2:error=EOPNOTSUPP"}, "", "", "unlink", "report.txt"},
        // The file system offers no unnamed files: a named temporary file.
        FallbackCase{"copy_no_unnamed_files", "Velkorith", "openat,renameat2",
                     {"openat:error=EOPNOTSUPP:when={N}"}, "openat", "O_TMPFILE", "renameat2",
                     "report_20040619.txt"},
        FallbackCase{"copy_no_unnamed_files_nor_rename_without_replace", "Velkorith", "openat,renameat2,linkat,unlink",
                     {"openat:error=EOPNOTSUPP:when={N}", "renameat2:error=EINVAL"}, "openat", "O_TMPFILE",
                     "linkat", "report_20040619.txt"},
        // Without the privilege to link a descriptor, its name under /proc.
        FallbackCase{"copy_link_by_proc", "Velkorith", "linkat", {"linkat:error=ENOENT:when=1"}, "", "",
                     "linkat", "/proc/self/fd/"},
        // No copy in the kernel: reads and writes.
        FallbackCase{"copy_no_kernel_copy", "Velkorith", "copy_file_range,write", {"copy_file_range:error=EXDEV"},
                     "", "", "write", "COPYDATA"},
        // The dated name taken between the planning and the action: the next
        // number, for the rename and for the copy's link.
        FallbackCase{"move_target_taken_at_the_action", "Velkorane", "renameat2,linkat",
                     {"renameat2:error=EEXIST:when=1"}, "", "", "renameat2", "report_20040619-01.txt",
                     "report_20040619-01.txt"},
        FallbackCase{"copy_target_taken_at_the_action", "Velkorith", "linkat", {"linkat:error=EEXIST:when=1"}, "", "",
                     "linkat", "report_20040619-01.txt", "report_20040619-01.txt"},
        // Another volume: the copy there, then the source removed.
        FallbackCase{"move_across_devices", "Velkorane", "renameat2,linkat,unlink", {"renameat2:error=EXDEV"}, "", "",
                     "unlink", "data/report.txt\""}),
    [](const auto& info) { return info.param.name; });

// ---- a refused or failing file action ----

struct ActionFault {
  std::string name;
  std::string build;
  std::string traced;
  std::vector<std::string> injects;
  std::string injectedCall;  // the call that must have been failed
  std::string mark;          // and something its logged line shows
  int code;                  // reported system error code
  std::string message;       // empty: "I/O エラー (code)"
};

void PrintTo(const ActionFault& c, std::ostream* os) { *os << c.name; }

class FileActionFault : public Faults, public ::testing::WithParamInterface<ActionFault> {};

// The run ends with the code's error box; the source is untouched and no
// partial copy or temporary file is left behind.
TEST_P(FileActionFault, ReportedAndLeavesNothing) {
  const ActionFault& c = GetParam();
  Case folder;
  folder.PlaceExecutable(c.build, c.build);
  folder.MakeFile("Velkorith.ini", FirstRunSettings(c.build, KeyPrefixOf(c.build)), kJune19);
  folder.MakeFile("data/report.txt", "COPYDATA" + std::string(200000, 'c'), kJune19);
  folder.MakeFile("data/later.txt", "later bytes\n", kJune19);
  const Tree before = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt"), folder.Program("data/later.txt")},
                                      Injecting(c.traced, c.injects));

  EXPECT_TRUE(FailedWith(result, "EInOutError", folder.ExeFileName(),
                         c.message.empty() ? IoErrorMessage(c.code) : c.message));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
  EXPECT_TRUE(Injected(c.injectedCall, c.mark));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileActionFault,
    ::testing::Values(
        ActionFault{"copy_disk_full", "Velkorith", "copy_file_range", {"copy_file_range:error=ENOSPC"},
                    "copy_file_range", "", 112, "ディスクがいっぱいです"},
        ActionFault{"copy_write_disk_full", "Velkorith", "copy_file_range,write",
                    {"copy_file_range:error=EXDEV", "write:error=ENOSPC:when=1"}, "write", "COPYDATA", 112, "ディスクがいっぱいです"},
        ActionFault{"copy_fsync_fails", "Velkorith", "fsync,fdatasync", {"fsync,fdatasync:error=EIO"},
                    "fsync,fdatasync", "", 1117},
        // Every name taken at the moment of the action, as by a rival that
        // takes each in turn: given up after a hundred and reported.
        ActionFault{"copy_every_target_taken", "Velkorith", "linkat", {"linkat:error=EEXIST"}, "linkat",
                    "report_20040619-100.txt", 80},
        ActionFault{"move_every_target_taken", "Velkorane", "renameat2,linkat", {"renameat2,linkat:error=EEXIST"},
                    "renameat2", "report_20040619-100.txt", 183},
        ActionFault{"move_access_denied", "Velkorane", "renameat2,linkat", {"renameat2,linkat:error=EACCES"},
                    "renameat2", "report_20040619.txt", 5, "ファイルへのアクセスが拒否されました"},
        // Another volume whose copy cannot be linked in either.
        ActionFault{"move_across_devices_refused", "Velkorane", "renameat2,linkat", {"renameat2,linkat:error=EXDEV"},
                    "linkat", "report_20040619.txt", 17}),
    [](const auto& info) { return info.param.name; });

// ---- which of the two names is missing ----

// A rename that fails for a missing name tells the source's absence from a
// missing folder of the target (3, reported): the program looks at the
// source after the failure, and each case makes that look find what it
// names. A source gone at the moment of the action (another run moved it)
// is skipped quietly, as one gone before.
struct MissingCase {
  std::string name;
  bool sourceGone;
  std::string message;  // empty: a quiet end
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingName : public Faults, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingName, ToldApart) {
  const MissingCase& c = GetParam();
  const auto layout = [](Case& folder) {
    folder.PlaceExecutable("Velkorane", "Velkorane");
    folder.MakeFile("Velkorith.ini", FirstRunSettings("Velkorane", "Move"), kJune19);
    folder.MakeFile("data/report.txt", "report bytes\n", kJune19);
  };
  const std::string renameFails = "renameat2:error=ENOENT";
  std::vector<std::string> injects = {renameFails};
  if (c.sourceGone) {
    // The look at the source is the status call after the failed rename.
    Case dry;
    layout(dry);
    dry.Run({dry.Program("data/report.txt")}, Injecting("renameat2,newfstatat,lstat", renameFails));
    std::istringstream lines(Log());
    int statCalls = 0, look = 0;
    bool afterRename = false;
    for (std::string line; std::getline(lines, line);) {
      if (IsCallOf(line, "renameat2")) afterRename = true;
      if (IsCallOf(line, "newfstatat") || IsCallOf(line, "lstat")) {
        ++statCalls;
        if (afterRename && look == 0 && line.find("report.txt\"") != std::string::npos) look = statCalls;
      }
    }
    ASSERT_GT(look, 0) << Log();
    injects.push_back("newfstatat,lstat:error=ENOENT:when=" + std::to_string(look));
  }
  Case folder;
  layout(folder);
  const Tree before = folder.Snapshot();

  const RunResult result =
      folder.Run({folder.Program("data/report.txt")}, Injecting("renameat2,newfstatat,lstat", injects));

  if (c.message.empty()) EXPECT_TRUE(QuietSuccess(result));
  else EXPECT_TRUE(FailedWith(result, "EInOutError", folder.ExeFileName(), c.message));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
  EXPECT_TRUE(Injected("renameat2", "report_20040619.txt"));
}

INSTANTIATE_TEST_SUITE_P(Table, MissingName,
                         ::testing::Values(MissingCase{"source_gone", true, ""},
                                           MissingCase{"folder_of_the_target_missing", false,
                                                       "ファイル名の指定が間違っています"}),
                         [](const auto& info) { return info.param.name; });

// ---- a settings write that fails ----

struct SettingsFault {
  std::string name;
  std::string traced;
  std::string inject;
  std::string injectedCall;
  std::string mark;
};

void PrintTo(const SettingsFault& c, std::ostream* os) { *os << c.name; }

class SettingsWriteFault : public Faults, public ::testing::WithParamInterface<SettingsFault> {};

// The old settings file stays exactly as it was, no temporary file is left,
// and nothing is stamped.
TEST_P(SettingsWriteFault, OldFileKept) {
  const SettingsFault& c = GetParam();
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("Velkorith.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);  // needs write-backs
  folder.MakeFile("data/report.txt", "report bytes\n", kJune19);
  struct stat before {};
  ASSERT_EQ(0, ::stat(folder.Host("Velkorith.ini").c_str(), &before));
  const Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, Injecting(c.traced, c.inject));

  EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(),
                         CannotWriteMessage(folder.SettingsPath())));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));  // bytes and time of the settings file included
  struct stat after {};
  ASSERT_EQ(0, ::stat(folder.Host("Velkorith.ini").c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(Injected(c.injectedCall, c.mark));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsWriteFault,
    ::testing::Values(SettingsFault{"write_disk_full", "write", "write:error=ENOSPC:when=1", "write", "[Velkorane]"},
                      SettingsFault{"fsync_fails", "fsync,fdatasync", "fsync,fdatasync:error=EIO:when=1", "fsync,fdatasync", ""},
                      SettingsFault{"rename_disk_full", "rename,renameat,renameat2",
                                    "rename,renameat,renameat2:error=ENOSPC:when=1", "rename,renameat,renameat2", "Velkorith.ini"}),
    [](const auto& info) { return info.param.name; });

// ---- a settings file that cannot be read whole ----

struct ReadFault {
  std::string name;
  std::string syscall;  // the call located in a dry run and failed
  std::string mark;     // what the located call's line holds
  int after;            // the call this many after the located one is failed
  std::string error;
};

void PrintTo(const ReadFault& c, std::ostream* os) { *os << c.name; }

class SettingsReadFault : public Faults, public ::testing::WithParamInterface<ReadFault> {};

// A read that fails is never taken for the end of the file: the run ends
// with the settings error box before anything is stamped or written. The
// call that reads the settings is found in a dry run by what it returned.
TEST_P(SettingsReadFault, RefusedBeforeAnythingIsDone) {
  const ReadFault& c = GetParam();
  std::string settings = Lines({"[Velkorane]", "MovePrefix=1"});
  for (int i = 0; settings.size() < 40000; ++i) settings += "; comment line " + std::to_string(i) + "\r\n";
  const auto layout = [&](Case& folder) {
    folder.PlaceExecutable("Velkorane", "Velkorane");
    folder.MakeFile("Velkorith.ini", settings, kJune19);
    folder.MakeFile("data/report.txt", "report bytes\n", kJune19);
  };
  {
    Case dry;
    layout(dry);
    dry.Run({dry.Program("data/report.txt")}, Injecting(c.syscall, "none:error=EIO"));
  }
  const int number = CallNumber(c.syscall, c.mark);
  ASSERT_GT(number, 0) << Log();
  Case folder;
  layout(folder);
  const Tree expected = folder.Snapshot();

  const RunResult result =
      folder.Run({folder.Program("data/report.txt")},
                 Injecting(c.syscall, c.syscall + ":error=" + c.error + ":when=" + std::to_string(number + c.after)));

  EXPECT_TRUE(FailedWith(result, "EIniFileException", folder.ExeFileName(),
                         CannotReadMessage(folder.SettingsPath())));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  EXPECT_TRUE(Injected(c.syscall, ""));
}

// The file is read in one call as large as the file and one byte more, so its
// first read is the one that fails.
INSTANTIATE_TEST_SUITE_P(Table, SettingsReadFault,
                         ::testing::Values(ReadFault{"read_fails", "read", "[Velkorane]", 0, "EIO"},
                                           ReadFault{"open_refused", "openat", "Velkorith.ini", 0, "EACCES"}),
                         [](const auto& info) { return info.param.name; });

// ---- every call on the way, failed one at a time ----

// The calls of the settings read and write (its lock among them) and of the
// file actions. Before the program asks for its own path, the calls are the
// loader's and not its own.
const char* const kCampaignCalls =
    "openat,read,write,fsync,fchmod,fchown,utimensat,rename,renameat,renameat2,linkat,unlink,"
    "copy_file_range,ioctl,mkdir,flock";
const char* const kFirstOwnCall = "readlink(\"/proc/self/exe\"";

struct Scenario {
  std::string name;
  std::string build;
  bool settingsNeedWrite;      // the settings file lacks one key line
  std::string fixedSyscall;    // failed in every run (a fallback path), or ""
  std::string fixedInject;     // its inject expression ({N}: located as for Fallback)
  std::string fixedMark;
};

void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class EveryCall : public Faults, public ::testing::WithParamInterface<Scenario> {
 protected:
  static std::string InjectedErrorOf(const std::string& syscall) {
    if (syscall == "write" || syscall == "copy_file_range") return "ENOSPC";
    if (syscall == "openat" || syscall == "mkdir") return "EACCES";
    if (syscall == "flock") return "ENOLCK";  // a file system that keeps no locks
    return "EIO";
  }
};

// Whichever single call fails, the run ends with exit status 0 and the file
// stamped, or with one error box and exit status 1; the settings file holds
// its old or its new bytes; no partial copy stands under the dated name; and
// no temporary file is left anywhere.
TEST_P(EveryCall, EndsSoundly) {
  const Scenario& c = GetParam();
  const std::string content = "COPYDATA" + std::string(300000, 'c');
  const std::string complete = FirstRunSettings(c.build, KeyPrefixOf(c.build));
  const std::string lastLine = KeyPrefixOf(c.build) + "MoveFolder=\"\"\r\n";
  const std::string old = c.settingsNeedWrite ? complete.substr(0, complete.size() - lastLine.size()) : complete;
  const auto layout = [&](Case& folder) {
    folder.PlaceExecutable(c.build, c.build);
    folder.MakeFile("Velkorith.ini", old, kJune19);
    folder.MakeFile("data/report.txt", content, kJune19);
  };
  const std::string dated = "data/report_20040619.txt";

  // A dry run lists the calls; the fixed fault's call is located first.
  std::string fixed;
  if (!c.fixedSyscall.empty()) {
    Case dry;
    layout(dry);
    dry.Run({dry.Program("data/report.txt")}, Injecting(c.fixedSyscall, "none:error=EIO"));
    fixed = WithNumber(c.fixedInject, CallNumber(c.fixedSyscall, c.fixedMark));
  }
  std::vector<std::pair<std::string, int>> calls;  // syscall, its number
  {
    Case dry;
    layout(dry);
    std::vector<std::string> injects = {"none:error=EIO"};
    if (!fixed.empty()) injects.push_back(fixed);
    const RunResult clean = dry.Run({dry.Program("data/report.txt")},
                                    Injecting(std::string(kCampaignCalls) + ",readlink", injects));
    ASSERT_TRUE(QuietSuccess(clean));
    std::map<std::string, int> counts;
    bool own = false;
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);) {
      if (line.find(kFirstOwnCall) != std::string::npos) own = true;
      std::istringstream names(kCampaignCalls);
      for (std::string syscall; std::getline(names, syscall, ',');) {
        if (!IsCallOf(line, syscall)) continue;
        const int number = ++counts[syscall];
        if (own && syscall != c.fixedSyscall) calls.emplace_back(syscall, number);
      }
    }
    ASSERT_TRUE(own) << Log();
  }
  ASSERT_GT(calls.size(), 5u);

  int failures = 0, reported = 0;
  for (const auto& [syscall, number] : calls) {
    SCOPED_TRACE(syscall + " #" + std::to_string(number));
    Case folder;
    layout(folder);
    std::vector<std::string> injects = {syscall + ":error=" + InjectedErrorOf(syscall) + ":when=" + std::to_string(number)};
    if (!fixed.empty()) injects.push_back(fixed);
    const RunResult result = folder.Run({folder.Program("data/report.txt")}, Injecting(kCampaignCalls, injects));
    const Tree after = folder.Snapshot();

    const auto settings = SettingsBytes(after);
    EXPECT_TRUE(settings == old || settings == complete) << "settings: " << (settings ? *settings : "<none>");
    const auto source = after.nodes.find("data/report.txt");
    const auto copy = after.nodes.find(dated);
    if (copy != after.nodes.end()) {
      EXPECT_EQ(content, copy->second.bytes) << "a partial file under the dated name";
    }
    for (const auto& [path, node] : after.nodes) {
      const bool known = path == "data" || path == "data/report.txt" || path == dated || path == "Velkorith.ini" ||
                         path == c.build;
      EXPECT_TRUE(known) << "left behind: " << path;
    }
    if (result.exitStatus == 0) {
      EXPECT_TRUE(QuietSuccess(result));
      EXPECT_EQ(complete, settings.value_or(""));
      EXPECT_TRUE(copy != after.nodes.end()) << "exit status 0, but nothing stamped";
      EXPECT_EQ(c.build == "Velkorith", source != after.nodes.end());
    } else {
      ++reported;
      EXPECT_EQ(1, result.exitStatus);
      EXPECT_FALSE(result.timedOut);
      EXPECT_TRUE(result.errorBox.has_value()) << "exit status " << result.exitStatus << " without an error box";
      EXPECT_EQ("", result.out);
      EXPECT_EQ("", result.err);
      EXPECT_TRUE(source != after.nodes.end()) << "the source is gone and the run failed";
    }
    if (::testing::Test::HasFailure()) ++failures;
    if (failures > 3) break;  // the first ones tell the story
  }
  // Most injected faults on the way must end in an error box, not in silence.
  EXPECT_GT(reported, 0);
  std::cout << "[ campaign ] " << c.name << ": " << calls.size() << " calls failed one at a time, " << reported
            << " reported\n";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EveryCall,
    ::testing::Values(Scenario{"settings_write", "Velkorane", true, "", "", ""},
                      Scenario{"move", "Velkorane", false, "", "", ""},
                      Scenario{"move_fallback", "Velkorane", false, "renameat2", "renameat2:error=EINVAL", ""},
                      Scenario{"copy", "Velkorith", false, "", "", ""},
                      Scenario{"copy_and_settings_write", "Velkorith", true, "", "", ""},
                      // Every rename refused for another volume: the copy there
                      // and the removal of the source, each call failed in turn.
                      Scenario{"move_across_volumes", "Velkorane", false, "renameat2", "renameat2:error=EXDEV", ""},
                      // The named temporary file; its own creation is failed by the
                      // copy_no_unnamed_files rows (one rule per call: strace keeps the last).
                      Scenario{"copy_named", "Velkorith", false, "openat", "openat:error=EOPNOTSUPP:when={N}",
                               "O_TMPFILE"}),
    [](const auto& info) { return info.param.name; });

// ---- a move onto another volume, for real ----

// A tmpfs mounted on data/out, the settings' MoveFolder: the rename meets
// the system's own refusal to cross volumes, and the copy and the removal
// take its place.
class OtherVolumeMove : public Faults {
 protected:
  void SetUp() override {
    Faults::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    folder_.MakeFolder("data/out");
    const std::string mount = "mount -t tmpfs -o size=8m tmpfs '" + folder_.Host("data/out") + "' 2>&1";
    ASSERT_EQ(0, std::system(mount.c_str())) << "these cases mount a tmpfs and need root for it";
    mounted_ = true;
    folder_.PlaceExecutable("Velkorane", "Velkorane");
    folder_.MakeFile("Velkorith.ini", Lines(SectionWithDefaults("Velkorane", "Move", {"MoveMoveFolder=out"})),
                     kJune19);
    folder_.MakeFile("data/report.txt", "COPYDATA" + std::string(200000, 'c'), kJune19);
  }

  void TearDown() override {
    if (mounted_) std::system(("umount '" + folder_.Host("data/out") + "'").c_str());
  }

  // The number of the first logged line that holds all of `marks`, 0 if none.
  int LineOf(const std::vector<std::string>& marks) const {
    std::istringstream lines(Log());
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      bool all = true;
      for (const auto& mark : marks) all = all && line.find(mark) != std::string::npos;
      if (all) return number;
    }
    return 0;
  }

  Case folder_;
  bool mounted_ = false;
};

// The copy stands under its name on the other volume before the source is
// removed: a run stopped in between leaves two files, never none.
TEST_F(OtherVolumeMove, CopyStandsBeforeTheSourceGoes) {
  Tree expected = folder_.Snapshot();

  const RunResult result = folder_.Run({folder_.Program("data/report.txt")},
                                       Injecting("renameat2,linkat,unlink", "none:error=EIO"));

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/report.txt", "data/out/report_20040619.txt");
  EXPECT_TRUE(SameTree(expected, folder_.Snapshot()));
  const int refused = LineOf({"renameat2(", "report_20040619.txt", "EXDEV"});
  const int linked = LineOf({"linkat(", "out/report_20040619.txt", "= 0"});
  const int removed = LineOf({"unlink(", "data/report.txt\"", "= 0"});
  EXPECT_GT(refused, 0) << Log();
  EXPECT_GT(linked, refused) << Log();
  EXPECT_GT(removed, linked) << Log();
}

// The source cannot be removed: reported, and the copy goes again.
TEST_F(OtherVolumeMove, SourceNotRemovedTakesTheCopyAway) {
  const Tree before = folder_.Snapshot();

  const RunResult result =
      folder_.Run({folder_.Program("data/report.txt")}, Injecting("unlink", "unlink:error=EACCES:when=1"));

  EXPECT_TRUE(FailedWith(result, "EInOutError", folder_.ExeFileName(), "ファイルへのアクセスが拒否されました"));
  EXPECT_TRUE(SameTree(before, folder_.Snapshot()));
  EXPECT_TRUE(Injected("unlink", "data/report.txt\""));
}

// ---- a file system that really runs full ----

// A small tmpfs mounted on the case's subfolder "small", filled to the brim
// after the case has laid out its files: no injection, the system itself
// refuses the bytes.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Runner::Get().UnderWine()) GTEST_SKIP() << "the full file system is a case of the POSIX build";
    folder_.MakeFolder("small");
    const std::string mount = "mount -t tmpfs -o size=8m tmpfs '" + folder_.Host("small") + "' 2>&1";
    ASSERT_EQ(0, std::system(mount.c_str())) << "these cases mount a small tmpfs and need root for it";
    mounted_ = true;
  }

  void TearDown() override {
    if (mounted_) std::system(("umount '" + folder_.Host("small") + "'").c_str());
  }

  // Writes a filler file until the file system refuses any more.
  void Fill() {
    const int fd = ::open(folder_.Host("small/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(ENOSPC, error);
  }

  Case folder_;
  bool mounted_ = false;
};

// The settings file cannot be rewritten: the old one stays as it was, no
// temporary file is left, nothing is stamped.
TEST_F(FullDisk, SettingsWriteLeavesTheOldFile) {
  folder_.PlaceExecutable("Velkorane", "Velkorane", "small");
  folder_.MakeFile("small/Velkorith.ini", Lines({"[Velkorane]", "MovePrefix=1"}), kJune19);
  folder_.MakeFile("data/report.txt", "report bytes\n", kJune19);
  Fill();
  const Tree expected = folder_.Snapshot();

  const RunResult result = folder_.Run({folder_.Program("data/report.txt")});

  EXPECT_TRUE(FailedWith(result, "EIniFileException", folder_.ExeFileName(),
                         CannotWriteMessage(folder_.SettingsPath())));
  EXPECT_TRUE(SameTree(expected, folder_.Snapshot()));
}

// The copy does not fit: the disk is reported full and no partial copy
// or temporary file is left.
TEST_F(FullDisk, CopyLeavesNothingBehind) {
  folder_.PlaceExecutable("Velkorith", "Velkorith");
  folder_.MakeFile("Velkorith.ini", FirstRunSettings("Velkorith", "Copy"), kJune19);
  folder_.MakeFile("small/report.txt", std::string(256 * 1024, 'r'), kJune19);
  Fill();
  const Tree expected = folder_.Snapshot();

  const RunResult result = folder_.Run({folder_.Program("small/report.txt")});

  EXPECT_TRUE(FailedWith(result, "EInOutError", folder_.ExeFileName(), "ディスクがいっぱいです"));
  EXPECT_TRUE(SameTree(expected, folder_.Snapshot()));
}

}  // namespace
}  // namespace e2e
