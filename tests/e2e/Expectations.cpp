#include "Expectations.h"

#include <sstream>

#include "Environment.h"

namespace e2e {

using support::Shown;

namespace {

const std::string kTitle = "アプリケーション エラー";

std::string Describe(const RunResult& result) {
  std::ostringstream text;
  text << "exit status " << result.exitStatus << (result.timedOut ? " (killed: timed out)" : "")
       << "\n  stdout: " << Shown(result.out) << "\n  stderr: " << Shown(result.err);
  if (result.errorBox) text << "\n  error box: " << Shown(*result.errorBox);
  if (!result.diagnostics.empty()) text << "\n  diagnostics: " << Shown(result.diagnostics);
  return text.str();
}

}  // namespace

::testing::AssertionResult IsErrorBox(const std::optional<std::string>& observed, const std::string& kind,
                                      const std::string& module, const std::string& message) {
  if (!observed) return ::testing::AssertionFailure() << "no error box was shown";
  const std::string& box = *observed;
  const std::string head = kTitle + "\n" + kind + " がモジュール " + module + " の ";
  const std::string tail = " で発生しました。\n" + message + ".\n";
  bool matches = box.size() == head.size() + 8 + tail.size() && box.starts_with(head) && box.ends_with(tail);
  if (matches) {
    for (std::size_t i = head.size(); i < head.size() + 8; ++i) {
      const char c = box[i];
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) matches = false;
    }
  }
  if (matches) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "error box differs:\n  expected " << Shown(head + "XXXXXXXX" + tail)
                                       << "\n  actual   " << Shown(box)
                                       << "\n  (XXXXXXXX: eight upper-case hex digits)";
}

::testing::AssertionResult QuietSuccess(const RunResult& result) {
  if (result.exitStatus == 0 && !result.timedOut && result.out.empty() && !result.errorBox &&
      result.err.empty() && result.diagnostics.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected a quiet run with exit status 0, got " << Describe(result);
}

::testing::AssertionResult FailedWith(const RunResult& result, const std::string& kind, const std::string& module,
                                      const std::string& message) {
  if (result.exitStatus != 1 || result.timedOut || !result.out.empty() || !result.err.empty() ||
      !result.diagnostics.empty())
    return ::testing::AssertionFailure() << "expected exit status 1 with an error box only, got " << Describe(result);
  return IsErrorBox(result.errorBox, kind, module, message);
}

std::string IoErrorMessage(int code) { return "I/O エラー (" + std::to_string(code) + ")"; }

std::string CannotWriteMessage(const std::string& path) { return path + " に書き込めません"; }

std::string CannotReadMessage(const std::string& path) { return path + " を読み込めません"; }

}  // namespace e2e
