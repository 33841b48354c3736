// What a run must have shown: a quiet success, or one error box of a kind
// with a message, and nothing else.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Run.h"

namespace e2e {

// The error box of a failure: the fixed title, the kind and module line with
// an offset of eight upper-case hex digits, and the message closed by ".".
::testing::AssertionResult IsErrorBox(const std::optional<std::string>& observed,
                                      const std::string& kind, const std::string& module,
                                      const std::string& message);

// Exit status 0, nothing printed, no error box.
::testing::AssertionResult QuietSuccess(const RunResult& result);

// Exit status 1, nothing printed, this error box and nothing else.
::testing::AssertionResult FailedWith(const RunResult& result, const std::string& kind,
                                      const std::string& module, const std::string& message);

// "I/O エラー (code)", the message of a refused file action.
std::string IoErrorMessage(int code);

// The settings write failure's message for the settings file at `path`.
std::string CannotWriteMessage(const std::string& path);

// The settings read failure's message for the settings file at `path`.
std::string CannotReadMessage(const std::string& path);

}  // namespace e2e
