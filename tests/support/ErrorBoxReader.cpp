#include "ErrorBoxReader.h"

#include "WindowsPaths.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string_view>

namespace e2e {

void StandardErrorBoxReader::Collect(const Invocation&, RunResult& result) {
  // All of standard error is the box.
  if (!result.err.empty()) result.errorBox = std::move(result.err);
  result.err.clear();
}

namespace {

// MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONSTOP | MB_OK: in front
// of every window, so that a run that failed never looks hung.
constexpr unsigned long long kErrorBoxFlags = 0x52010;

void SetEnvironmentEntry(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  for (auto& entry : env) {
    if (entry.starts_with(name + "=")) {
      entry = name + "=" + value;
      return;
    }
  }
  env.push_back(name + "=" + value);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool AllHex(std::string_view s) {
  for (const char c : s)
    if (!IsHex(c)) return false;
  return !s.empty();
}

// A line of Wine's relay channel: a thread id of hex digits, a colon, and one
// of the forms that channel writes. Wine writes at least four digits; 32-bit
// Wine now and then loses a line's first characters ("51c:Call window proc
// ..."), so fewer are taken too.
bool IsRelayLine(std::string_view line, std::string_view& threadId, std::string_view& rest) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon > 8 || !AllHex(line.substr(0, colon))) return false;
  threadId = line.substr(0, colon);
  rest = line.substr(colon + 1);
  for (std::string_view form : {"Call ", "Ret  ", "Starting thread proc ", "trace:relay:"})
    if (rest.starts_with(form)) return true;
  return false;
}

// The end of one of the relay channel's lines whose beginning went elsewhere,
// as 32-bit Wine now and then writes them ("s=00000000) retval=1"): the end of
// a call's or return's line (" ret=" or ") retval=" and hex digits) or of a
// window procedure's call (",lp=" and hex digits, then ")").
bool IsRelayLineEnd(std::string_view line) {
  for (const std::string_view end : {std::string_view(") retval="), std::string_view(" ret=")}) {
    const auto at = line.rfind(end);
    if (at != std::string_view::npos && AllHex(line.substr(at + end.size()))) return true;
  }
  const auto at = line.rfind(",lp=");
  return at != std::string_view::npos && line.ends_with(")") &&
         AllHex(line.substr(at + 4, line.size() - at - 5));
}

bool TakeHex(std::string_view& s, unsigned long long& value) {
  std::size_t n = 0;
  value = 0;
  while (n < s.size() && IsHex(s[n]) && n < 16) {
    const char c = s[n];
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    ++n;
  }
  if (n == 0) return false;
  s.remove_prefix(n);
  return true;
}

bool TakeText(std::string_view& s, std::string_view text) {
  if (!s.starts_with(text)) return false;
  s.remove_prefix(text.size());
  return true;
}

// One wide-string argument as the relay trace shows it: its address, then
// L"..." with \\ \" \n \r \t and \xxxx (a UTF-16 unit in hex) as escapes, and
// "..." after the closing quote when the trace cut the text short. Decoded to
// UTF-8; false with `error` set when the form is broken.
bool TakeWideArgument(std::string_view& s, std::string& utf8, bool& cut, std::string& error) {
  unsigned long long address = 0;
  if (!TakeHex(s, address) || !TakeText(s, " L\"")) {
    error = "a text argument without its L\"...\" form";
    return false;
  }
  std::u16string units;
  for (;;) {
    if (s.empty()) {
      error = "a text argument without its closing quote";
      return false;
    }
    const char c = s.front();
    s.remove_prefix(1);
    if (c == '"') break;
    if (c != '\\') {
      units += static_cast<char16_t>(static_cast<unsigned char>(c));
      continue;
    }
    if (s.empty()) {
      error = "a text argument ending in a lone backslash";
      return false;
    }
    const char e = s.front();
    if (e == '\\' || e == '"') units += static_cast<char16_t>(e);
    else if (e == 'n') units += u'\n';
    else if (e == 'r') units += u'\r';
    else if (e == 't') units += u'\t';
    else {
      if (s.size() < 4 || !IsHex(s[0]) || !IsHex(s[1]) || !IsHex(s[2]) || !IsHex(s[3])) {
        error = "an unknown escape in a text argument";
        return false;
      }
      std::string_view hex = s.substr(0, 4);
      unsigned long long unit = 0;
      TakeHex(hex, unit);
      units += static_cast<char16_t>(unit);
      s.remove_prefix(4);
      continue;
    }
    s.remove_prefix(1);
  }
  cut = TakeText(s, "...");
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    const bool pairs = u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                       units[i + 1] <= 0xDFFF;
    if (pairs) {
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      error = "a text argument holding a lone surrogate";
      return false;
    }
  }
  utf8 = platform::Utf8FromUtf16(units);
  return true;
}

struct BoxCall {
  std::string threadId;
  unsigned long long owner = 0;
  std::string text;   // UTF-8, line breaks as the program gave them
  std::string title;  // UTF-8
  bool cut = false;
  unsigned long long flags = 0;
};

// The arguments of "Call user32.MessageBoxW(owner,text,title,flags) ret=...".
bool ParseBoxCall(std::string_view s, BoxCall& call, std::string& error) {
  bool textCut = false, titleCut = false;
  const bool ok = TakeHex(s, call.owner) && TakeText(s, ",") && TakeWideArgument(s, call.text, textCut, error) &&
                  TakeText(s, ",") && TakeWideArgument(s, call.title, titleCut, error) && TakeText(s, ",") &&
                  TakeHex(s, call.flags) && TakeText(s, ") ret=");
  if (!ok && error.empty()) error = "the arguments are not owner, text, title and flags";
  call.cut = textCut || titleCut;
  return ok;
}

}  // namespace

void RelayErrorBoxReader::Prepare(Invocation& invocation) {
  SetEnvironmentEntry(invocation.env, "WINEDEBUG", "-all,+relay");
}

void RelayErrorBoxReader::Collect(const Invocation&, RunResult& result) {
  std::string programOutput;
  std::vector<BoxCall> calls;
  std::set<std::string> returned;  // threads whose MessageBoxW call returned
  std::ostringstream problems;
  std::size_t start = 0;
  while (start < result.err.size()) {
    std::size_t end = result.err.find('\n', start);
    const bool complete = end != std::string::npos;
    if (!complete) end = result.err.size();
    const std::string_view line(result.err.data() + start, end - start);
    std::string_view threadId, rest;
    if (!IsRelayLine(line, threadId, rest)) {
      if (IsRelayLineEnd(line)) {
        start = end + 1;
        continue;
      }
      programOutput.append(line);
      if (complete) programOutput += '\n';
    } else if (rest.starts_with("Call user32.MessageBoxW(")) {
      BoxCall call;
      call.threadId = threadId;
      std::string error;
      if (ParseBoxCall(rest.substr(std::strlen("Call user32.MessageBoxW(")), call, error)) {
        calls.push_back(std::move(call));
      } else {
        problems << "unreadable MessageBoxW call (" << error << "): " << line << "\n";
      }
    } else if (rest.starts_with("Ret  user32.MessageBoxW(")) {
      returned.insert(std::string(threadId));
    }
    start = end + 1;
  }
  result.err = std::move(programOutput);

  if (calls.size() > 1) problems << "the error box was shown " << calls.size() << " times\n";
  if (!calls.empty()) {
    const BoxCall& call = calls.front();
    // As the native build writes it: the title, a line break, the text with
    // every CR LF as a line break.
    std::string box = call.title + "\n";
    for (std::size_t i = 0; i < call.text.size(); ++i) {
      if (call.text[i] == '\r' && i + 1 < call.text.size() && call.text[i + 1] == '\n') {
        box += '\n';
        ++i;
      } else {
        if (call.text[i] == '\r' || call.text[i] == '\n') problems << "the box's text holds a line break other than CR LF\n";
        box += call.text[i];
      }
    }
    result.errorBox = std::move(box);
    if (call.owner != 0) problems << "the box has an owner window: " << std::hex << call.owner << std::dec << "\n";
    if (call.flags != kErrorBoxFlags) {
      char flags[32];
      std::snprintf(flags, sizeof flags, "%08llX", call.flags);
      problems << "the box's flags are " << flags
               << ", not 00052010 (MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONSTOP | MB_OK)\n";
    }
    if (call.cut) problems << "the relay trace cut the box's text short: keep TMPDIR short\n";
    // A line that lost its first characters has lost some of its thread id's.
    bool didReturn = false;
    for (const std::string& thread : returned) {
      didReturn = didReturn || call.threadId.ends_with(thread) || thread.ends_with(call.threadId);
    }
    // Without a display the box returns at once, and the build ends with
    // status 1 only after it has: a run that ended so, in time, came back from
    // it even where the trace lost the return line (seen three times in some
    // thousands of box runs).
    const bool endedAfterTheBox = result.exitStatus == 1 && !result.timedOut;
    if (!didReturn && !endedAfterTheBox) problems << "MessageBoxW never returned\n";
  }
  result.diagnostics += problems.str();
}

// ---- runner ----

}  // namespace e2e
