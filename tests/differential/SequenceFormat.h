// The text shared by the profile probe (Windows) and the native side: cases of
// settings reads and writes, and what each case gave.
//
// A sequence file holds cases, one line per item, fields split by one TAB:
//   C <name>                     a case begins
//   F <bytes>                    optional: the settings file before the case;
//                                without it the case starts with no file
//   R <section> <key> <default>  a read
//   W <section> <key> <value>    a write
// A result file holds, for each case in order:
//   C <name>
//   R <text>                     one line per read: the text read
//   W 1|0                        one line per write: whether it was accepted
//   F <bytes> | N                the file after the final flush, N: no file
// Every field is escaped: "\\" for a backslash, "\t", "\r", "\n", and "\xNN"
// for any other byte outside printable ASCII, so that any bytes fit on a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace differential {

struct Operation {
  bool isWrite = false;
  std::string section;
  std::string key;
  std::string text;  // the default of a read, the value of a write
};

struct Case {
  std::string name;
  std::optional<std::string> initialBytes;  // none: no file at the start
  std::vector<Operation> operations;
};

// What one operation gave: the text read, or "1"/"0" for a write.
struct Step {
  bool isWrite = false;
  std::string text;
  bool operator==(const Step&) const = default;
};

struct CaseResult {
  std::string name;
  std::vector<Step> steps;  // one per operation, in order
  std::optional<std::string> finalBytes;  // none: no file at the end
};

std::string Escape(std::string_view bytes);
// Throws std::runtime_error on a malformed escape.
std::string Unescape(std::string_view text);

std::string FormatCases(const std::vector<Case>& cases);
std::string FormatResults(const std::vector<CaseResult>& results);
// Both throw std::runtime_error, naming the line, on malformed input.
std::vector<Case> ParseCases(std::string_view text);
std::vector<CaseResult> ParseResults(std::string_view text);

}  // namespace differential
