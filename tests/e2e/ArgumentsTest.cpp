// Arguments that a careless or hostile world hands the tool: FIFOs, sockets
// and devices, the executable among its own arguments, a system without
// /proc, names of a Shift-JIS locale, paths longer than the system takes.
// Nothing may be lost, nothing may hang, and every failure is said.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Driver.h"
#include "OddEntries.h"

namespace e2e {
namespace {

bool UnderWine() { return Runner::Get().UnderWine(); }

// ---- arguments that are neither files nor folders ----

struct SpecialCase {
  std::string name;
  std::string build;
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class SpecialArgument : public ::testing::TestWithParam<SpecialCase> {};

// A FIFO, socket or device is skipped like a folder and never opened (an
// opened FIFO waits for a writer for ever); the run goes on with the next.
TEST_P(SpecialArgument, SkippedQuietly) {
  const SpecialCase& c = GetParam();
  if (UnderWine()) GTEST_SKIP() << "only regular files are files on POSIX";
  Case folder;
  folder.PlaceExecutable(c.build, c.build);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const std::string special = folder.Host("data/special");
  if (c.name.starts_with("fifo")) MakeFifo(special);
  if (c.name.starts_with("socket")) MakeSocket(special);
  if (c.name.starts_with("link_to_a_fifo")) {
    MakeFifo(folder.Host("data/pipe"));
    MakeLink("pipe", special);
  }
  if (c.name.starts_with("device")) {
    if (::mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
      GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  Tree expected = folder.Snapshot();

  const RunResult result =
      folder.Run({folder.Program("data/special"), folder.Program("data/report.txt")}, {.timeoutSeconds = kHangLimit});

  EXPECT_TRUE(QuietSuccess(result));
  if (c.build == "Velkorane") expected.Move("data/report.txt", "data/report_20040619.txt");
  else expected.Copy("data/report.txt", "data/report_20040619.txt");
  expected.SetFile("Velkorith.ini", FirstRunSettings(c.build, KeyPrefixOf(c.build)));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialArgument,
                         ::testing::Values(SpecialCase{"fifo_move", "Velkorane"}, SpecialCase{"fifo_copy", "Velkorith"},
                                           SpecialCase{"socket_move", "Velkorane"},
                                           SpecialCase{"socket_copy", "Velkorith"},
                                           SpecialCase{"link_to_a_fifo_move", "Velkorane"},
                                           SpecialCase{"link_to_a_fifo_copy", "Velkorith"},
                                           SpecialCase{"device_move", "Velkorane"},
                                           SpecialCase{"device_copy", "Velkorith"}),
                         [](const auto& info) { return info.param.name; });

// ---- one identity for the whole run ----

class OneIdentity : public ::testing::TestWithParam<std::string> {};

// The executable among its own arguments is stamped like any file; the
// arguments after it are still handled as the executable that started the
// run, with its section and its name rule.
TEST_P(OneIdentity, ExecutableStampedFirst) {
  const std::string build = GetParam();
  Case folder;
  folder.PlaceExecutable(build, build);
  folder.SetLastWrite(folder.ExeRelative(), kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result =
      folder.Run({folder.ExeFileName(), folder.runner().ProgramRelative("data/report.txt")}, {.cwd = ""});

  EXPECT_TRUE(QuietSuccess(result));
  const std::string dated = build + "_20040619" + folder.runner().ExeSuffix();
  if (build == "Velkorane") {
    expected.Move(folder.ExeFileName(), dated);
    expected.Move("data/report.txt", "data/report_20040619.txt");
  } else {
    expected.Copy(folder.ExeFileName(), dated);
    expected.Copy("data/report.txt", "data/report_20040619.txt");
  }
  expected.SetFile("Velkorith.ini", FirstRunSettings(build, KeyPrefixOf(build)));
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(Builds, OneIdentity, ::testing::Values("Velkorane", "Velkorith"),
                         [](const auto& info) { return info.param; });

// ---- a system that cannot report the executable's path ----

// Without /proc the executable's path is unknown: the run ends with the
// error box before anything is touched, instead of inventing a name.
TEST(NoExecutablePath, EndsBeforeAnythingIsTouched) {
  if (UnderWine()) GTEST_SKIP() << "/proc is the POSIX build's source of the path";
  // The sanitizers' runtime itself reads /proc at start and says so.
  if (std::getenv("VELK_SANITIZED")) GTEST_SKIP() << "the sanitizers' runtime needs /proc";
  ASSERT_EQ(0, std::system("unshare --mount --propagation private true 2>/dev/null"))
      << "this case hides /proc in a mount namespace of its own (unshare --mount, as root)";
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const Tree before = folder.Snapshot();

  const RunResult result = folder.Run(
      {folder.Program("data/report.txt")},
      {.outerPrefix = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                       "mount -t tmpfs none /proc && exec \"$0\" \"$@\""}});

  EXPECT_TRUE(FailedWith(result, "EInOutError", "Velkorane", "ファイルが見つかりません"));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));  // no settings file either
}

// ---- a Shift-JIS locale ----

// A locale of the Japanese code page, made for the case: the kernel splits
// paths at every "/" byte, also one right after a lead byte, and so must the
// program, or a result lands in another folder.
class ShiftJisLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (UnderWine()) GTEST_SKIP() << "the C library's locale of the POSIX build";
    const std::string made = locales_.Host("ja_JP.SJIS");
    const std::string command =
        "localedef -i ja_JP -f SHIFT_JIS --no-warnings=ascii '" + made + "' >/dev/null 2>&1; test -d '" + made + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << "localedef cannot make a Shift-JIS locale (package locales)";
  }

  RunOptions InShiftJis() const {
    return {.env = {{"LOCPATH", locales_.Root()}, {"LC_ALL", "ja_JP.SJIS"}}};
  }

  Case locales_;
};

TEST_F(ShiftJisLocale, LeadByteBeforeSlashStillSeparates) {
  const std::string lead = "\x83";  // a lead byte of the code page, alone as a folder's name
  struct Row {
    std::string name, exe, settings, target;
  };
  const std::vector<Row> rows = {
      {"run_as_backup", "Backup", "", lead + "/Backup_20040619.txt"},
      {"prefix", "Velkorane", Lines({"[Velkorane]", "MovePrefix=1"}), lead + "/20040619_report.txt"},
      {"move_folder", "Velkorane", Lines({"[Velkorane]", "MoveMoveFolder=old"}), lead + "/old/report_20040619.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Case folder;
    folder.PlaceExecutable("Velkorane", row.exe);
    if (!row.settings.empty()) folder.MakeFile("Velkorith.ini", row.settings, kJune19);
    folder.MakeFile("data/" + lead + "/report.txt", BytesOf("report.txt"), kJune19);
    Tree expected = folder.Snapshot();

    const RunResult result = folder.Run({folder.Program("data/" + lead + "/report.txt")}, InShiftJis());

    EXPECT_TRUE(QuietSuccess(result));
    expected.Move("data/" + lead + "/report.txt", "data/" + row.target);
    if (row.name == "move_folder") expected.AddFolder("data/" + lead + "/old");
    Tree actual = folder.Snapshot();
    expected.Remove("Velkorith.ini");
    actual.Remove("Velkorith.ini");
    EXPECT_TRUE(SameTree(expected, actual));
  }
}

// The error box is written in UTF-8: a path of the locale's code page is
// converted by the C library's code-set conversion (which the static
// executable loads from the system at run time).
TEST_F(ShiftJisLocale, ErrorBoxShowsTheFolderNameInUtf8) {
  const std::string so = "\x83\x5C";  // ソ in Shift-JIS
  Case folder;
  folder.MakeFolder(so + "/Velkorith.ini");
  folder.PlaceExecutable("Velkorane", "Velkorane", so);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const Tree before = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/report.txt")}, InShiftJis());

  EXPECT_TRUE(FailedWith(result, "EIniFileException", "Velkorane",
                         CannotReadMessage(folder.Root() + "/ソ/Velkorith.ini")));
  EXPECT_TRUE(SameTree(before, folder.Snapshot()));
}

// ---- paths longer than the system takes ----

// Folders below the case folder too deep for one path: made, looked at and
// removed one level at a time.
class DeepFolder {
 public:
  explicit DeepFolder(const std::string& root) : root_(root) {}
  ~DeepFolder() { Remove(); }

  // Makes (when missing) and opens the folder below the root; -1 on failure.
  int Open(const std::vector<std::string>& levels) const {
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    for (const auto& level : levels) {
      if (fd < 0) return -1;
      ::mkdirat(fd, level.c_str(), 0755);
      const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    return fd;
  }

  void Remove() {
    if (!removed_) RemoveBelow(::open(root_.c_str(), O_RDONLY | O_DIRECTORY), first_);
    removed_ = true;
  }

  void SetFirst(const std::string& name) { first_ = name; }

 private:
  static void RemoveBelow(int fd, const std::string& name) {
    if (fd < 0) return;
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (child >= 0) {
      const int scan = ::dup(child);
      if (DIR* dir = ::fdopendir(scan)) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
          const std::string entryName = entry->d_name;
          if (entryName != "." && entryName != "..") names.push_back(entryName);
        }
        ::closedir(dir);
        for (const auto& entryName : names) {
          if (::unlinkat(child, entryName.c_str(), 0) != 0) RemoveBelow(::dup(child), entryName);
        }
      }
      ::close(child);
    }
    ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    ::close(fd);
  }

  std::string root_;
  std::string first_;
  bool removed_ = false;
};

class LongPath : public ::testing::TestWithParam<std::string> {};

// A file whose full path (the current folder and a relative argument) is
// longer than the system takes in one path is stamped all the same.
TEST_P(LongPath, StampedBeyondTheLimit) {
  if (UnderWine()) GTEST_SKIP() << "the POSIX path limit";
  const std::string build = GetParam();
  Case folder;
  folder.PlaceExecutable(build, build);
  DeepFolder deep(folder.Root());
  deep.SetFirst(std::string(200, 'a'));
  // The current folder stays within the limit; the argument takes it past.
  std::vector<std::string> levels;
  std::string cwd;
  while (folder.Root().size() + cwd.size() + 201 < 3900) {
    levels.push_back(std::string(200, static_cast<char>('a' + levels.size() % 26)));
    cwd += (cwd.empty() ? "" : "/") + levels.back();
  }
  const std::string last(250, 'z');
  std::vector<std::string> all = levels;
  all.push_back(last);
  const int fd = deep.Open(all);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const int file = ::openat(fd, "report.txt", O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(file, 0);
  const std::string bytes = BytesOf("report.txt");
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(file, bytes.data(), bytes.size()));
  const timespec times[2] = {{kJune19, 0}, {kJune19, 0}};
  ASSERT_EQ(0, ::futimens(file, times));
  ::close(file);
  ASSERT_GT(folder.Root().size() + cwd.size() + last.size() + 12, 4096u);

  const RunResult result = folder.Run({last + "/report.txt"}, {.cwd = cwd});

  EXPECT_TRUE(QuietSuccess(result));
  struct stat st {};
  EXPECT_EQ(0, ::fstatat(fd, "report_20040619.txt", &st, 0)) << "the file was not stamped";
  EXPECT_EQ(build == "Velkorith", ::fstatat(fd, "report.txt", &st, 0) == 0);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Builds, LongPath, ::testing::Values("Velkorane", "Velkorith"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace e2e
