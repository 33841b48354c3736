#include "WindowsPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// ---- the form handed to the system ----

struct SystemPathCase {
  std::string name;
  std::string path;
  std::string currentFolder;
  std::string expected;
};

void PrintTo(const SystemPathCase& c, std::ostream* os) { *os << c.name; }

class SystemPathForm : public ::testing::TestWithParam<SystemPathCase> {};

TEST_P(SystemPathForm, AsTheSystemIsHandedIt) {
  const SystemPathCase& c = GetParam();
  EXPECT_EQ(c.expected, WindowsSystemPath(c.path, c.currentFolder));
}

const std::string kA100(100, 'a');
const std::string kB100(100, 'b');
// "C:\" and 244 more: the longest full path of the plain form, and one more.
const std::string kLongest = "C:\\" + std::string(244, 'x');
const std::string kTooLong = kLongest + "y";
// "ж" is two bytes of UTF-8 and one unit of UTF-16: 240 of them fit.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemPathForm,
    ::testing::Values(
        SystemPathCase{"full_path_stands", "C:\\data\\report.txt", "D:\\work", "C:\\data\\report.txt"},
        SystemPathCase{"relative", "report.txt", "C:\\work", "C:\\work\\report.txt"},
        SystemPathCase{"relative_to_a_root", "report.txt", "C:\\", "C:\\report.txt"},
        SystemPathCase{"forward_slashes", "sub/notes.txt", "C:\\work", "C:\\work\\sub\\notes.txt"},
        SystemPathCase{"runs_of_separators", "C:\\a\\\\b//c.txt", "D:\\", "C:\\a\\b\\c.txt"},
        SystemPathCase{"dot_segments", "C:\\a\\.\\b\\..\\c.txt", "D:\\", "C:\\a\\c.txt"},
        SystemPathCase{"parent_of_the_current_folder", "..\\x.txt", "C:\\work\\deep", "C:\\work\\x.txt"},
        SystemPathCase{"never_above_the_drive", "C:\\..\\..\\x.txt", "D:\\", "C:\\x.txt"},
        SystemPathCase{"last_name_loses_trailing_dots_and_spaces", "report.txt . .", "C:\\w", "C:\\w\\report.txt"},
        SystemPathCase{"folder_loses_one_trailing_dot", "C:\\dir..\\x", "D:\\", "C:\\dir.\\x"},
        SystemPathCase{"folder_keeps_trailing_spaces", "C:\\dir \\x", "D:\\", "C:\\dir \\x"},
        SystemPathCase{"trailing_separator_stays", "C:\\dir\\", "D:\\", "C:\\dir\\"},
        SystemPathCase{"rooted_on_the_current_drive", "\\top.txt", "D:\\work", "D:\\top.txt"},
        SystemPathCase{"drive_relative_on_the_current_drive", "d:rel.txt", "D:\\work", "D:\\work\\rel.txt"},
        SystemPathCase{"drive_relative_on_another_drive", "E:rel.txt", "D:\\work", "E:\\rel.txt"},
        SystemPathCase{"share", "\\\\server\\share\\dir\\x.txt", "C:\\", "\\\\server\\share\\dir\\x.txt"},
        SystemPathCase{"share_with_forward_slashes", "//server/share/x.txt", "C:\\", "\\\\server\\share\\x.txt"},
        SystemPathCase{"never_above_the_share", "\\\\server\\share\\a\\..\\..\\x", "C:\\", "\\\\server\\share\\x"},
        SystemPathCase{"relative_on_a_share", "x.txt", "\\\\server\\share\\dir", "\\\\server\\share\\dir\\x.txt"},
        SystemPathCase{"rooted_on_a_share", "\\x.txt", "\\\\server\\share\\dir", "\\\\server\\share\\x.txt"},
        SystemPathCase{"current_folder_in_long_form", "x.txt", "\\\\?\\C:\\work", "C:\\work\\x.txt"},
        SystemPathCase{"long_form_stands_as_given", "\\\\?\\C:\\a\\..\\b.", "D:\\", "\\\\?\\C:\\a\\..\\b."},
        SystemPathCase{"device_form_stands_as_given", "\\\\.\\pipe\\x", "D:\\", "\\\\.\\pipe\\x"},
        SystemPathCase{"longest_plain_path", kLongest, "D:\\", kLongest},
        SystemPathCase{"one_unit_more", kTooLong, "D:\\", "\\\\?\\" + kTooLong},
        SystemPathCase{"long_share", "\\\\server\\share\\" + kA100 + "\\" + kA100 + "\\" + kA100, "C:\\",
                       "\\\\?\\UNC\\server\\share\\" + kA100 + "\\" + kA100 + "\\" + kA100},
        SystemPathCase{"long_only_with_the_current_folder", kB100 + "\\r.txt", "C:\\" + kA100 + "\\" + kA100,
                       "\\\\?\\C:\\" + kA100 + "\\" + kA100 + "\\" + kB100 + "\\r.txt"},
        // The long form takes the path resolved: ".." means nothing to it.
        SystemPathCase{"long_form_resolved", "C:\\" + kA100 + "\\" + kA100 + "\\..\\" + kB100 + "\\" + kB100 + ".",
                       "D:\\", "\\\\?\\C:\\" + kA100 + "\\" + kB100 + "\\" + kB100},
        SystemPathCase{"short_after_resolving", "C:\\" + kA100 + "\\" + kA100 + "\\" + kA100 + "\\..\\..\\x", "D:\\",
                       "C:\\" + kA100 + "\\x"},
        // The limit counts UTF-16 units, not bytes.
        SystemPathCase{"units_not_bytes", "C:\\" + Repeated("ж", 244), "D:\\", "C:\\" + Repeated("ж", 244)},
        SystemPathCase{"surrogate_pairs_count_twice", "C:\\" + Repeated("\xF0\x9F\x8E\x89", 123), "D:\\",
                       "\\\\?\\C:\\" + Repeated("\xF0\x9F\x8E\x89", 123)}),
    [](const auto& info) { return info.param.name; });

// ---- device names ----

struct DeviceNameCase {
  std::string fileName;
  bool reserved;
};

class DeviceName : public ::testing::TestWithParam<DeviceNameCase> {};

TEST_P(DeviceName, ReservedOrNot) {
  EXPECT_EQ(GetParam().reserved, IsReservedDeviceName(GetParam().fileName)) << GetParam().fileName;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceName,
    ::testing::Values(DeviceNameCase{"NUL", true}, DeviceNameCase{"nul", true}, DeviceNameCase{"Con.txt", true},
                      DeviceNameCase{"NUL.report.txt", true}, DeviceNameCase{"PRN ", true},
                      DeviceNameCase{"aux . .", true}, DeviceNameCase{"AUX .txt", true}, DeviceNameCase{"COM1", true},
                      DeviceNameCase{"lpt9.log", true}, DeviceNameCase{"COM\xC2\xB9", true},
                      DeviceNameCase{"LPT\xC2\xB3.txt", true}, DeviceNameCase{"NULL", false},
                      DeviceNameCase{"COM0", false}, DeviceNameCase{"COM10", false}, DeviceNameCase{"LPT", false},
                      DeviceNameCase{"CONSOLE.txt", false}, DeviceNameCase{"NUL_20040619.txt", false},
                      DeviceNameCase{" NUL", false}, DeviceNameCase{".NUL.txt.42-0.tmp", false},
                      DeviceNameCase{"", false}));

// ---- wildcards of the file search ----

TEST(SearchWildcard, EveryWildcardOfTheSearch) {
  for (const char* path : {"C:\\a*.txt", "C:\\a?.txt", "C:\\rep<.txt", "C:\\repor>txt", "C:\\a\"b", "\\\\?\\C:\\a?"}) {
    EXPECT_TRUE(HasSearchWildcard(path)) << path;
  }
  for (const char* path : {"C:\\report.txt", "\\\\?\\C:\\report.txt", "C:\\r\xC3\xA9sum\xC3\xA9.txt"}) {
    EXPECT_FALSE(HasSearchWildcard(path)) << path;
  }
}

// ---- UTF-8 and UTF-16 ----

struct TextCase {
  std::string name;
  std::string utf8;
  std::u16string utf16;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class BothWays : public ::testing::TestWithParam<TextCase> {};

TEST_P(BothWays, ConvertedAndBack) {
  const TextCase& c = GetParam();
  EXPECT_EQ(c.utf16, Utf16FromUtf8(c.utf8));
  EXPECT_EQ(c.utf8, Utf8FromUtf16(c.utf16));
  EXPECT_EQ(c.utf16.size(), Utf16Length(c.utf8));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BothWays,
    ::testing::Values(TextCase{"ascii", "report.txt", u"report.txt"},
                      TextCase{"latin", "r\xC3\xA9sum\xC3\xA9", u"r\u00E9sum\u00E9"},
                      TextCase{"japanese", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88", u"\u30BD\u30D5\u30C8"},
                      TextCase{"emoji_is_a_pair", "\xF0\x9F\x8E\x89 a", u"\U0001F389 a"},
                      // A Windows name may hold a lone surrogate; it survives the trip.
                      TextCase{"lone_high_surrogate", "a\xED\xA0\x80z", std::u16string{u'a', char16_t(0xD800), u'z'}},
                      TextCase{"lone_low_surrogate", "\xED\xBF\xBF", std::u16string{char16_t(0xDFFF)}}),
    [](const auto& info) { return info.param.name; });

TEST(Utf16FromUtf8, BytesThatBeginNoCharacterBecomeReplacements) {
  EXPECT_EQ(u"a\uFFFDb", Utf16FromUtf8("a\xFF" "b"));
  EXPECT_EQ(u"\uFFFD\uFFFD", Utf16FromUtf8("\xC0\x80"));             // an overlong zero
  EXPECT_EQ(u"\uFFFD\uFFFD", Utf16FromUtf8("\xE3\x82"));             // cut short
  EXPECT_EQ(u"\uFFFD\uFFFD\uFFFD\uFFFD", Utf16FromUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

}  // namespace
}  // namespace platform
