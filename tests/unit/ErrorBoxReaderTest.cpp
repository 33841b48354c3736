// The reader of Wine's relay trace, on traces of known content: the error box
// of the Windows build is read from it in the Wine suite.
#include "ErrorBoxReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace e2e {
namespace {


// A MessageBoxW call line as Wine's relay channel writes it.
// `textEnd` closes the text: a quote, then "..." when the trace cut it short.
std::string BoxCall(const std::string& thread, const std::string& owner, const std::string& text,
                    const std::string& title, const std::string& flags, const std::string& textEnd = "\"") {
  return thread + ":Call user32.MessageBoxW(" + owner + ",00c93a70 L\"" + text + textEnd + ",00c93c40 L\"" +
         title + "\"," + flags + ") ret=14000ff0b\n";
}

std::string BoxReturn(const std::string& thread) {
  return thread + ":Ret  user32.MessageBoxW() retval=ffffffff ret=14000ff0b\n";
}

// "アプリケーション エラー" and "I/O エラー (183)." with CR LF, escaped as the trace shows them.
const std::string kTitleEscaped = "\\30a2\\30d7\\30ea\\30b1\\30fc\\30b7\\30e7\\30f3 \\30a8\\30e9\\30fc";
const std::string kTextEscaped =
    "EInOutError \\304c\\30e2\\30b8\\30e5\\30fc\\30eb Velkorane.exe \\306e 0000A870 "
    "\\3067\\767a\\751f\\3057\\307e\\3057\\305f\\3002\\r\\nI/O \\30a8\\30e9\\30fc (183).\\r\\n";
const std::string kBoxDecoded =
    "アプリケーション エラー\nEInOutError がモジュール Velkorane.exe の 0000A870 で発生しました。\nI/O エラー (183).\n";

const std::string kNoise =
    "0024:trace:relay:load_list L\"RelayInclude\" = L\"user32.MessageBoxW\"\n"
    "0024:Call PE DLL (proc=0000000170068C10,module=0000000170000000 L\"ntdll.dll\",reason=PROCESS_ATTACH,res=0)\n"
    "0024:Ret  PE DLL (proc=0000000170068C10,module=0000000170000000 L\"ntdll.dll\",reason=PROCESS_ATTACH,res=0) "
    "retval=1\n"
    "0030:Starting thread proc 00000001400014B0 (arg=0000000067FF0000)\n"
    "0030:Call window proc 0000000140004BE0 (hwnd=0000000000010020,msg=WM_NULL,wp=00000000,lp=00000000)\n";

struct TraceCase {
  std::string name;
  std::string err;                        // standard error of the run
  std::optional<std::string> box;         // as the reader should report it
  std::string programErr;                 // what stays as the program's own
  std::string diagnostic;                 // a text the diagnostics must hold; "": none at all
  int exitStatus = -1;                    // of the run
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class RelayTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(RelayTrace, Read) {
  const TraceCase& c = GetParam();
  RelayErrorBoxReader reader;
  RunResult result;
  result.err = c.err;
  result.exitStatus = c.exitStatus;

  reader.Collect(Invocation{}, result);

  EXPECT_EQ(c.box, result.errorBox);
  EXPECT_EQ(c.programErr, result.err);
  if (c.diagnostic.empty()) {
    EXPECT_EQ("", result.diagnostics);
  } else {
    EXPECT_NE(std::string::npos, result.diagnostics.find(c.diagnostic)) << result.diagnostics;
  }
}

const std::string kGoodBox = BoxCall("0024", "00000000", kTextEscaped, kTitleEscaped, "00052010") + BoxReturn("0024");

INSTANTIATE_TEST_SUITE_P(
    Table, RelayTrace,
    ::testing::Values(
        TraceCase{"no_box", kNoise, std::nullopt, "", ""},
        TraceCase{"one_box_among_noise", kNoise + kGoodBox + kNoise, kBoxDecoded, "", ""},
        TraceCase{"program_output_stays", "hello\n" + kNoise + kGoodBox + "bye", kBoxDecoded, "hello\nbye", ""},
        TraceCase{"escapes_and_a_surrogate_pair",
                  BoxCall("0024", "00000000", "a\\\\b\\\"c\\td\\d83d\\de00\\r\\n", "t", "00052010") +
                      BoxReturn("0024"),
                  "t\na\\b\"c\td\xF0\x9F\x98\x80\n", "", ""},
        TraceCase{"shown_twice", kGoodBox + kGoodBox, kBoxDecoded, "", "shown 2 times"},
        TraceCase{"with_an_owner",
                  BoxCall("0024", "00010020", kTextEscaped, kTitleEscaped, "00052010") + BoxReturn("0024"),
                  kBoxDecoded, "", "owner"},
        // The box of old, which could come up behind other windows.
        TraceCase{"behind_other_windows",
                  BoxCall("0024", "00000000", kTextEscaped, kTitleEscaped, "00002010") + BoxReturn("0024"),
                  kBoxDecoded, "", "flags are 00002010"},
        TraceCase{"other_flags",
                  BoxCall("0024", "00000000", kTextEscaped, kTitleEscaped, "00000010") + BoxReturn("0024"),
                  kBoxDecoded, "", "flags are 00000010"},
        TraceCase{"text_cut_short",
                  BoxCall("0024", "00000000", kTextEscaped, kTitleEscaped, "00052010", "\"...") + BoxReturn("0024"),
                  kBoxDecoded, "", "cut"},
        TraceCase{"never_returned", BoxCall("0024", "00000000", kTextEscaped, kTitleEscaped, "00052010"),
                  kBoxDecoded, "", "never returned"},
        // The build's failure status comes only after the box: the trace lost the return line.
        TraceCase{"return_line_lost", BoxCall("0024", "00000000", kTextEscaped, kTitleEscaped, "00052010"),
                  kBoxDecoded, "", "", 1},
        TraceCase{"ended_otherwise_inside_the_box",
                  BoxCall("0024", "00000000", kTextEscaped, kTitleEscaped, "00052010"), kBoxDecoded, "",
                  "never returned", 5},
        // 32-bit Wine now and then writes a trace line in pieces: a line
        // that lost its first characters, and the end of one alone.
        TraceCase{"relay_lines_in_pieces",
                  "51c:Call window proc 0000000140004BE0 (hwnd=00010020,msg=WM_NCCALCSIZE,wp=00000000,"
                  "lp=0031f6a0)\n" +
                      BoxCall("0024", "00000000", kTextEscaped, kTitleEscaped, "00052010") +
                      "s=00000000) retval=1\n,lp=0031f6a0)\n0005:Ret  PE DLL (proc=7bc30000) retval=1 ret=7bc3a4f0\n" +
                      BoxReturn("24"),
                  kBoxDecoded, "", ""},
        TraceCase{"program_lines_like_ends_stay", "retval=1\nsee lp=2)\n" + kGoodBox, kBoxDecoded,
                  "retval=1\nsee lp=2)\n", ""},
        TraceCase{"lone_line_feed",
                  BoxCall("0024", "00000000", "a\\nb", "t", "00052010") + BoxReturn("0024"), "t\na\nb", "",
                  "other than CR LF"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
