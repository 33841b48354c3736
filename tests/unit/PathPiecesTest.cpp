#include "PathPieces.h"

#include <gtest/gtest.h>


using namespace stamp;
using textutil::CodePage;

namespace {

const platform::PathStyle kWindows{"\\:", '\\', ".exe", false};
const platform::PathStyle kPosix{"/", '/', "", true};

struct PiecesCase {
  const platform::PathStyle* style;
  const char* path;
  const char* folderPart;
  const char* fileName;
  const char* extension;
};

const PiecesCase kCases[] = {
    {&kWindows, "C:\\Data\\report.txt", "C:\\Data\\", "report.txt", ".txt"},
    {&kWindows, "C:\\Data\\README", "C:\\Data\\", "README", ""},
    {&kWindows, "C:\\Data\\report.final.txt", "C:\\Data\\", "report.final.txt", ".txt"},
    {&kWindows, "C:\\Data\\.profile", "C:\\Data\\", ".profile", ".profile"},
    {&kWindows, "C:\\my.data\\notes", "C:\\my.data\\", "notes", ""},
    {&kWindows, "C:report.txt", "C:", "report.txt", ".txt"},
    {&kWindows, "a/b.txt", "", "a/b.txt", ".txt"},
    {&kPosix, "/home/u/report.txt", "/home/u/", "report.txt", ".txt"},
    {&kPosix, "/home/my.data/notes", "/home/my.data/", "notes", ""},
    {&kPosix, "/home/u/a\\b.txt", "/home/u/", "a\\b.txt", ".txt"},
    {&kPosix, "/home/u/C:x", "/home/u/", "C:x", ""},
};

TEST(SplitPath, Table) {
  for (const auto& c : kCases) {
    const auto pieces = SplitPath(*c.style, CodePage::SingleByte(), c.path);
    EXPECT_EQ(pieces.folderPart, c.folderPart) << c.path;
    EXPECT_EQ(pieces.fileName, c.fileName) << c.path;
    EXPECT_EQ(pieces.extension, c.extension) << c.path;
  }
}

TEST(SplitPath, TrailBytesAreNoSeparators) {
  // C:\ソフト\report.txt: the second byte of ソ is the byte of "\".
  const std::string folder = "C:\\\x83\x5C\x83t\x83g\\";
  const auto pieces = SplitPath(kWindows, CodePage::Cp932(), folder + "report.txt");
  EXPECT_EQ(pieces.folderPart, folder);
  EXPECT_EQ(pieces.fileName, "report.txt");
  // A file named ソ.txt keeps its name whole.
  const auto so = SplitPath(kWindows, CodePage::Cp932(), "C:\\\x83\x5C.txt");
  EXPECT_EQ(so.fileName, "\x83\x5C.txt");
  EXPECT_EQ(so.NameWithoutExtension(), "\x83\x5C");
  EXPECT_EQ(so.PathWithoutExtension(), "C:\\\x83\x5C");
  // Read as single bytes the same text splits at the trail byte.
  EXPECT_EQ(SplitPath(kWindows, CodePage::SingleByte(), "C:\\\x83\x5C.txt").fileName, ".txt");
}

// The POSIX kernel splits a path at every "/" byte: a lead byte right before
// one must not hide it, or a result lands in another folder.
TEST(SplitPath, PosixSlashSeparatesAfterALeadByte) {
  const auto pieces = SplitPath(kPosix, CodePage::Cp932(), "/data/\x83/report.txt");
  EXPECT_EQ(pieces.folderPart, "/data/\x83/");
  EXPECT_EQ(pieces.fileName, "report.txt");
  EXPECT_EQ(pieces.extension, ".txt");
}

TEST(NativeFolderText, BackslashesSeparateFoldersOnEverySystem) {
  EXPECT_EQ(NativeFolderText(kPosix, CodePage::SingleByte(), "a\\b\\c"), "a/b/c");
  EXPECT_EQ(NativeFolderText(kWindows, CodePage::SingleByte(), "a\\b"), "a\\b");
  EXPECT_EQ(NativeFolderText(kPosix, CodePage::Cp932(), "\x83\x5C\\x"), "\x83\x5C/x");
}

}  // namespace
