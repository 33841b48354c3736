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
#include <sstream>
#include <string>
#include <vector>

#include "Driver.h"

namespace e2e {
namespace {

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Runner::Get().WindowsPaths()) GTEST_SKIP() << "faults are injected into the POSIX build only";
    ASSERT_EQ(0, std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1"))
        << "strace is missing or may not trace here; these cases need it";
  }

  // strace in front of the program: `traced` are logged, `inject` as strace's
  // inject= expression.
  RunOptions Injecting(const std::string& traced, const std::string& inject) const {
    return {.outerPrefix = {"strace", "-f", "-qq", "-o", log_.Host("strace.log"), "-e", "trace=" + traced, "-e",
                            "inject=" + inject}};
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
        const auto name = line.find(syscall + "(");
        if (name != std::string::npos && (name == 0 || line[name - 1] == ' ')) return ::testing::AssertionSuccess();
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
      const auto name = line.find(syscall + "(");
      if (name != std::string::npos && (name == 0 || line[name - 1] == ' ') && line.ends_with(" = 0"))
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no successful " << syscall << " call in strace's log:\n" << Log();
  }

  Case log_;  // strace's log lives outside the case folder
};

// ---- the rename's fallback ----

struct FallbackCase {
  std::string build;
  std::string error;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.build << " " << c.error; }

class RenameFallback : public Faults, public ::testing::WithParamInterface<FallbackCase> {};

// When the file system cannot rename without replacing, the file is linked
// under its new name and the old name removed: the result is the same.
TEST_P(RenameFallback, LinksAndUnlinks) {
  const FallbackCase& c = GetParam();
  Case folder;
  folder.PlaceExecutable(c.build, c.build);
  folder.MakeFile("Velkorith.ini", FirstRunSettings(c.build, KeyPrefixOf(c.build)), kJune19);  // nothing to write
  folder.MakeFile("data/report.txt", "report bytes\n", kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")},
                                      Injecting("renameat2,linkat,link", "renameat2:error=" + c.error));

  EXPECT_TRUE(QuietSuccess(result));
  if (c.build == "Velkorane") expected.Move("data/report.txt", "data/report_20040619.txt");
  else expected.Copy("data/report.txt", "data/report_20040619.txt");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  EXPECT_TRUE(Injected("renameat2", "report_20040619.txt"));
  EXPECT_TRUE(Succeeded("linkat") || Succeeded("link"));
}

INSTANTIATE_TEST_SUITE_P(Table, RenameFallback,
                         ::testing::Values(FallbackCase{"Velkorane", "EINVAL"}, FallbackCase{"Velkorane", "ENOSYS"},
                                           FallbackCase{"Velkorane", "EOPNOTSUPP"},
                                           FallbackCase{"Velkorith", "EINVAL"}, FallbackCase{"Velkorith", "ENOSYS"},
                                           FallbackCase{"Velkorith", "EOPNOTSUPP"}),
                         [](const auto& info) { return info.param.build + "_" + info.param.error; });

// ---- a refused or failing file action ----

struct ActionFault {
  std::string name;
  std::string build;
  std::string traced;
  std::string inject;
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
                                      Injecting(c.traced, c.inject));

  EXPECT_TRUE(FailedWith(result, "EInOutError", folder.ExeFileName(),
                         c.message.empty() ? IoErrorMessage(c.code) : c.message));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
  EXPECT_TRUE(Injected(c.injectedCall, c.mark));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileActionFault,
    ::testing::Values(
        ActionFault{"copy_write_disk_full", "Velkorith", "write", "write:error=ENOSPC:when=1", "write", "COPYDATA",
                    112},
        ActionFault{"copy_fsync_fails", "Velkorith", "fsync,fdatasync", "fsync,fdatasync:error=EIO", "fsync,fdatasync", "",
                    1117},
        // Another process took the dated name between the test and the action.
        ActionFault{"copy_target_appears", "Velkorith", "renameat2,linkat", "renameat2,linkat:error=EEXIST",
                    "renameat2", "report_20040619.txt", 80},
        ActionFault{"move_target_appears", "Velkorane", "renameat2,linkat", "renameat2,linkat:error=EEXIST",
                    "renameat2", "report_20040619.txt", 183},
        ActionFault{"move_access_denied", "Velkorane", "renameat2,linkat", "renameat2,linkat:error=EACCES",
                    "renameat2", "report_20040619.txt", 5, "ファイルへのアクセスが拒否されました"},
        ActionFault{"move_across_devices", "Velkorane", "renameat2,linkat", "renameat2,linkat:error=EXDEV",
                    "renameat2", "report_20040619.txt", 17}),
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

// ---- a file system that really runs full ----

// A small tmpfs mounted on the case's subfolder "small", filled to the brim
// after the case has laid out its files: no injection, the system itself
// refuses the bytes.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Runner::Get().WindowsPaths()) GTEST_SKIP() << "the full file system is a case of the POSIX build";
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

// The copy does not fit: "disk full" (112) is reported and no partial copy
// or temporary file is left.
TEST_F(FullDisk, CopyLeavesNothingBehind) {
  folder_.PlaceExecutable("Velkorith", "Velkorith");
  folder_.MakeFile("Velkorith.ini", FirstRunSettings("Velkorith", "Copy"), kJune19);
  folder_.MakeFile("small/report.txt", std::string(256 * 1024, 'r'), kJune19);
  Fill();
  const Tree expected = folder_.Snapshot();

  const RunResult result = folder_.Run({folder_.Program("small/report.txt")});

  EXPECT_TRUE(FailedWith(result, "EInOutError", folder_.ExeFileName(), IoErrorMessage(112)));
  EXPECT_TRUE(SameTree(expected, folder_.Snapshot()));
}

}  // namespace
}  // namespace e2e
