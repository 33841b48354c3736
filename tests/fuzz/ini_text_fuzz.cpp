// The settings text: any file bytes, then reads and writes of any names and
// values.
//
// Input: byte 0 picks the code page; the rest is split at 0xFF bytes. The
// first field is the file; then every three fields are one operation: the
// first byte of the first field says which ('w' writes, 'W' writes the value
// repeated past the 2047-byte cut, 'R' reads with the fallback so repeated,
// anything else reads), its other bytes are the section, then come the key
// and the value (for a read, the fallback). Zero bytes in names, values and
// fallbacks become 0x01: the tool passes them as C strings, which cannot hold
// one (the file can).
//
// Properties:
// - Every write changes only what it must: when the key was there, `after` is
//   `before` with the text of one key line of that key (not its line end)
//   replaced by the line's own key, '=' and the value; otherwise one new
//   "key=value" CR LF line lies directly after a header or a key line, with
//   no key line after it before the next header, or "[section]" CR LF
//   "key=value" CR LF is appended; with CR LF in front when it follows a last
//   line without line end. Every other byte stays as it was.
// - A value written reads back by the read rules (blanks around it and one
//   pair of equal quotes dropped, cut to 2047 bytes), and stays so while
//   other keys are written, for names and values in the domain where the
//   rules promise it:
//     section: no CR or LF (a header reads to its last ']', so ']' and '['
//              inside are fine);
//     key:     no CR, LF or '=' (the first '=' ends the key) and, without
//              the blanks around it, not starting with ';' (a comment) or
//              '[' (a header);
//     value:   no CR or LF (the line would end there).
//   A write outside that domain may legitimately make new sections or keys
//   out of its text, so the values written before it are no longer followed.
// - A read gives at most 2047 bytes; an absent key gives the fallback
//   without its trailing spaces and one enclosing pair of equal quotes, a
//   present one a value without CR or LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "IniText.h"

namespace {

using textutil::IniText;
using textutil::CodePage;

constexpr std::size_t kMaxRead = 2047;
constexpr std::size_t kMaxOperations = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool HasLineEnd(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// ASCII letters lowered where they begin a character, as names compare.
std::string Folded(const CodePage& cp, std::string name) {
  for (const std::size_t pos : fuzz::CharStarts(cp, name)) {
    if (name[pos] >= 'A' && name[pos] <= 'Z') name[pos] = static_cast<char>(name[pos] - 'A' + 'a');
  }
  return name;
}

bool SameName(const CodePage& cp, const std::string& a, const std::string& b) {
  return Folded(cp, a) == Folded(cp, b);
}

bool SectionInDomain(const std::string& section) { return !HasLineEnd(section); }

bool KeyInDomain(const std::string& key) {
  const std::string name = Trimmed(key);
  return !HasLineEnd(name) && name.find('=') == std::string::npos &&
         (name.empty() || (name[0] != ';' && name[0] != '['));
}

// The read rules applied to a value as it was written.
std::string ExpectedRead(const std::string& written) {
  std::string value = Trimmed(written);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (value.size() > kMaxRead) value.resize(kMaxRead);
  return value;
}

// Only a key that is there reads the same with two different fallbacks.
bool KeyPresent(const IniText& ini, const std::string& section, const std::string& key) {
  return ini.Read(section, key, "") == ini.Read(section, key, "\x01");
}

enum class Kind { Other, Header, Key };

struct Line {
  std::size_t start, textEnd, end;  // end: just past the line end
};

std::vector<Line> Lines(std::string_view bytes) {
  std::vector<Line> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t textEnd = bytes.find_first_of("\r\n", start);
    if (textEnd == std::string_view::npos) textEnd = bytes.size();
    std::size_t end = textEnd;
    if (end < bytes.size()) {
      ++end;
      if (bytes[textEnd] == '\r' && end < bytes.size() && bytes[end] == '\n') ++end;
    }
    lines.push_back({start, textEnd, end});
    start = end;
  }
  return lines;
}

Kind KindOf(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  if (first == text.size() || text[first] == ';') return Kind::Other;
  if (text[first] == '[') return Kind::Header;
  return text.find('=') == std::string_view::npos ? Kind::Other : Kind::Key;
}

std::string_view TextOf(std::string_view bytes, const Line& line) {
  return bytes.substr(line.start, line.textEnd - line.start);
}

std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

std::size_t CommonSuffix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

// `after` is `before` with the text of one line of the key replaced.
bool OneKeyLineRewritten(const CodePage& cp, const std::string& before, const std::string& after,
                         const std::string& key, const std::string& value) {
  if (before == after) return true;  // the line already read key=value
  const std::size_t prefix = CommonPrefix(before, after);
  const std::vector<Line> lines = Lines(before);
  // The line begins at or before the first difference; a value holding a line
  // end can make the bytes agree past the line's own end.
  for (std::size_t i = lines.size(); i-- > 0;) {
    const Line& line = lines[i];
    if (line.start > prefix) continue;
    const std::string_view text = TextOf(before, line);
    if (KindOf(text) != Kind::Key) continue;
    const std::string name = Trimmed(text.substr(0, text.find('=')));
    if (!SameName(cp, name, Trimmed(key))) continue;
    const std::size_t tail = before.size() - line.textEnd;
    if (after.size() != line.start + name.size() + 1 + value.size() + tail) continue;
    if (after.compare(0, line.start, before, 0, line.start) == 0 &&
        after.compare(line.start, std::string::npos,
                      name + "=" + value + before.substr(line.textEnd)) == 0) {
      return true;
    }
  }
  return false;
}

// `after` is `before` with a new key line, or a new section, put in where the
// rules place it.
bool NewLinesInserted(const std::string& before, const std::string& after,
                      const std::string& section, const std::string& key,
                      const std::string& value) {
  const std::string keyLine = Trimmed(key) + "=" + value + "\r\n";
  const bool joinsLastLine = !before.empty() && !IsLineEnd(before.back());
  const std::string front = joinsLastLine ? "\r\n" : "";
  if (after == before + front + "[" + Trimmed(section) + "]\r\n" + keyLine) return true;

  // A new key line: right after a header or a key line, with no key line
  // after it before the next header.
  const std::vector<Line> lines = Lines(before);
  const std::size_t prefix = CommonPrefix(before, after);
  const std::size_t suffix = CommonSuffix(before, after);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const std::size_t at = line.end;
    if (at > prefix || at + suffix < before.size()) continue;
    const Kind kind = KindOf(TextOf(before, line));
    if (kind == Kind::Other) continue;
    const std::string inserted = (line.end == line.textEnd ? "\r\n" : "") + keyLine;
    if (after.size() != before.size() + inserted.size() ||
        after.compare(at, inserted.size(), inserted) != 0) {
      continue;
    }
    bool keyFollows = false;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const Kind next = KindOf(TextOf(before, lines[j]));
      if (next == Kind::Header) break;
      if (next == Kind::Key) keyFollows = true;
    }
    if (!keyFollows) return true;
  }
  return false;
}

struct Written {
  std::string section, key, expected;
};

// Zero bytes cannot be passed as C strings.
std::string Passable(std::string text) {
  for (char& ch : text) {
    if (ch == '\0') ch = '\x01';
  }
  return text;
}

// The text repeated until it is longer than a read can give.
std::string Repeated(const std::string& text) {
  const std::string unit = text.empty() ? "v" : text;
  std::string out;
  while (out.size() <= kMaxRead) out += unit;
  return out;
}

void CheckReadBack(const IniText& ini, const Written& w) {
  if (!KeyPresent(ini, w.section, w.key)) {
    fuzz::Fail("a written key is not there",
               {{"section", w.section}, {"key", w.key}, {"file", ini.Bytes()}});
  }
  const std::string got = ini.Read(w.section, w.key, "\x01");
  if (got != w.expected) {
    fuzz::Fail("a written value does not read back", {{"section", w.section},
                                                      {"key", w.key},
                                                      {"expected", w.expected},
                                                      {"read", got},
                                                      {"file", ini.Bytes()}});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const CodePage cp = fuzz::PickCodePage(data[0]);
  const std::vector<std::string> fields =
      fuzz::Fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), '\xFF');
  IniText ini(fields[0], cp);

  std::vector<Written> written;  // values that must still read back
  for (std::size_t i = 1, n = 0; i < fields.size() && n < kMaxOperations; i += 3, ++n) {
    const char kind = fields[i].empty() ? 'r' : fields[i][0];
    const bool isWrite = kind == 'w' || kind == 'W';
    const std::string section = Passable(fields[i].empty() ? "" : fields[i].substr(1));
    const std::string key = Passable(i + 1 < fields.size() ? fields[i + 1] : "");
    std::string value = Passable(i + 2 < fields.size() ? fields[i + 2] : "");
    if (kind == 'W' || kind == 'R') value = Repeated(value);

    const bool present = KeyPresent(ini, section, key);
    if (!isWrite) {
      const std::string got = ini.Read(section, key, value);
      if (got.size() > kMaxRead) fuzz::Fail("a read gives more than 2047 bytes");
      if (present) {
        if (HasLineEnd(got)) fuzz::Fail("a value holds a line end", {{"read", got}});
        if (got != ini.Read(section, key, ""))
          fuzz::Fail("a present value depends on the fallback");
      } else {
        std::string fallback = value;
        while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
        if (fallback.size() >= 2 && (fallback.front() == '"' || fallback.front() == '\'') &&
            fallback.back() == fallback.front()) {
          fallback = fallback.substr(1, fallback.size() - 2);
        }
        if (fallback.size() > kMaxRead) fallback.resize(kMaxRead);
        if (got != fallback) {
          fuzz::Fail("an absent key does not give the fallback",
                     {{"fallback", value}, {"read", got}});
        }
      }
      continue;
    }

    const std::string before = ini.Bytes();
    ini.Write(section, key, value);
    const std::string& after = ini.Bytes();
    const bool kept = present ? OneKeyLineRewritten(cp, before, after, key, value)
                              : NewLinesInserted(before, after, section, key, value);
    if (!kept) {
      fuzz::Fail(present ? "rewriting a key changed more than its line"
                         : "adding a key changed more than the new lines",
                 {{"code page", fuzz::CodePageName(cp)},
                  {"section", section},
                  {"key", key},
                  {"value", value},
                  {"before", before},
                  {"after", after}});
    }

    if (!SectionInDomain(section) || !KeyInDomain(key) || HasLineEnd(value)) {
      written.clear();
      continue;
    }
    const Written w{Trimmed(section), Trimmed(key), ExpectedRead(value)};
    CheckReadBack(ini, w);
    bool replaced = false;
    for (Written& old : written) {
      if (SameName(cp, old.section, w.section) && SameName(cp, old.key, w.key)) {
        old = w;
        replaced = true;
      }
    }
    if (!replaced) written.push_back(w);
  }
  for (const Written& w : written) CheckReadBack(ini, w);
  return 0;
}
