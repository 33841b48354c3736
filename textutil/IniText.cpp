// The settings file as bytes. Opening indexes the section headers in one pass
// over the bytes; a read or write looks at the key lines of the one section it
// names, and a write splices new bytes in and indexes again. Nothing is ever
// reformatted, so a write leaves every byte it does not need untouched.
//
// How lines are read (the tool itself only ever writes "[name]" headers and
// "key=value" lines ending in CR LF; users may write anything):
// - A line ends at CR LF, at a lone LF or at a lone CR; the last line may have
//   no line end at all. Blank lines are passed over.
// - Blanks are spaces and tabs. A line whose first non-blank byte is ';' is a
//   comment.
// - A line whose first non-blank byte is '[' is a section header. The name
//   runs to the last ']' on the line (to the line end when there is none) and
//   is trimmed of blanks; whatever follows that ']' is ignored. The last ']'
//   rather than the first, so that a name holding ']' (an executable called
//   "[x]y", or a double-byte character whose second byte is ']') still reads
//   back as written.
// - Any other line that holds '=' is a key line: the key is the text before
//   the first '=' and the value the text after it, both trimmed of blanks.
//   Other lines (no '=') are ignored.
// - Lines before the first header belong to no section and are never found.
// - Names are compared without regard to letter case: by the fold the text is
//   given (the system's case mapping), else by ASCII letters stepped in the
//   code page, so that a second byte never counts as a letter.
// - When a section name appears in more than one header, only the first of
//   those sections counts, for reading and writing alike; the later ones are
//   left as they are. Within a section the first line of a key counts.
//
// Reading: the value ends at its first zero byte, as the system's profile
// functions hand it over as a C string; it then loses one enclosing pair of
// equal quotes (double or single, value at least two bytes long) and is cut
// to 2047 bytes. When the section or key is absent, the fallback (also ended
// at a zero byte) is taken with its trailing spaces removed, and then loses
// one enclosing pair of equal quotes as a stored value does (the profile
// functions do so: «""x""» passed on through a section that lacks the key
// gives «"x"» and then «x»). The result is cut to 2047 bytes either way.
//
// Writing:
// - An existing key's line becomes key, "=" and the value exactly as passed,
//   with nothing between them; the key keeps its spelling and the line its
//   own line end. A key line without a line end (the file's last line) stays
//   without one.
// - Section and key names passed in lose the blanks around them, as names
//   read from the file do.
// - A missing key becomes "key=value" CR LF directly after the section's last
//   key line, or directly after its header when it has none, so that blank
//   lines and comments that close a section stay in front of the next header.
// - A missing section becomes "[section]" CR LF "key=value" CR LF at the end of
//   the file, with no blank line before it.
// - A new line that follows a line without a line end gets CR LF in front, so
//   it never joins that line. The other lines keep their own line ends, LF or
//   CR only included.
#include "IniText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace textutil {
namespace {

constexpr std::size_t kMaxValueBytes = 2047;

enum class LineKind { Other, Header, Key };

// One line of the file as positions into its bytes.
struct IniLine {
  LineKind kind = LineKind::Other;
  std::size_t start = 0;
  std::size_t textEnd = 0;  // where the line end begins
  std::size_t end = 0;      // just past the line end
  std::size_t nameBegin = 0, nameEnd = 0;    // section or key name, trimmed
  std::size_t valueBegin = 0, valueEnd = 0;  // key lines: the value, trimmed
  std::size_t afterEquals = 0;               // key lines: just past the '='
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutBlanksAround(std::string_view name) {
  std::size_t begin = 0;
  std::size_t end = name.size();
  while (begin < end && (name[begin] == ' ' || name[begin] == '\t')) ++begin;
  while (end > begin && (name[end - 1] == ' ' || name[end - 1] == '\t')) --end;
  return name.substr(begin, end - begin);
}

// Narrows [begin, end) to the part without blanks around it.
void TrimBlanks(std::string_view bytes, std::size_t& begin, std::size_t& end) {
  while (begin < end && IsBlank(bytes[begin])) ++begin;
  while (end > begin && IsBlank(bytes[end - 1])) --end;
}

IniLine ParseLine(std::string_view bytes, std::size_t start) {
  IniLine line;
  line.start = start;
  std::size_t pos = start;
  while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
  line.textEnd = pos;
  if (pos < bytes.size()) {
    line.end = pos + 1;
    if (bytes[pos] == '\r' && line.end < bytes.size() && bytes[line.end] == '\n') ++line.end;
  } else {
    line.end = pos;
  }

  const std::string_view text = bytes.substr(start, line.textEnd - start);
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  if (first == text.size() || text[first] == ';') return line;

  if (text[first] == '[') {
    const std::size_t close = text.rfind(']');
    line.kind = LineKind::Header;
    line.nameBegin = start + first + 1;
    line.nameEnd = close == std::string_view::npos ? line.textEnd : start + close;
    TrimBlanks(bytes, line.nameBegin, line.nameEnd);
    return line;
  }

  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return line;
  line.kind = LineKind::Key;
  line.nameBegin = start;
  line.nameEnd = start + equals;
  TrimBlanks(bytes, line.nameBegin, line.nameEnd);
  line.afterEquals = start + equals + 1;
  line.valueBegin = line.afterEquals;
  line.valueEnd = line.textEnd;
  TrimBlanks(bytes, line.valueBegin, line.valueEnd);
  return line;
}

std::string_view NameOf(std::string_view bytes, const IniLine& line) {
  return bytes.substr(line.nameBegin, line.nameEnd - line.nameBegin);
}

// Where a section and a key were found.
struct Lookup {
  const IniText::Section* section = nullptr;
  std::optional<IniLine> keyLine;  // the key's first line in the section
  std::optional<std::size_t> lastKeyStart;  // where the section's last key line starts
};

bool EndsWithLineEnd(std::string_view bytes) {
  return !bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n');
}

// One enclosing pair of equal quotes off a text of at least two bytes.
void WithoutQuotePair(std::string& text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
}

}  // namespace

IniText::IniText(std::string bytes, const CodePage& cp, NameFold fold)
    : bytes_(std::move(bytes)), cp_(cp), fold_(std::move(fold)) {
  Index();
}

// One pass over the bytes for the header lines, in order. A header line is one
// whose first non-blank byte is '[': each '[' is found by memchr, which passes
// over the rest of a large file quickly, and counts where only blanks stand
// between it and the line's start. Key lines are looked at only in the
// sections a read or write names.
void IniText::Index() {
  sections_.clear();
  firstSection_.clear();
  keys_.clear();
  const char* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  for (std::size_t from = 0; from < size;) {
    const void* found = std::memchr(data + from, '[', size - from);
    if (!found) break;
    const std::size_t bracket = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    std::size_t start = bracket;
    while (start > 0 && IsBlank(data[start - 1])) --start;
    if (start > 0 && data[start - 1] != '\r' && data[start - 1] != '\n') {
      from = bracket + 1;
      continue;
    }
    const IniLine line = ParseLine(bytes_, start);
    if (!sections_.empty()) sections_.back().end = line.start;
    sections_.push_back({line.start, line.end, size});
    // Of sections of one name, the first counts.
    Fold(NameOf(bytes_, line), folded_);
    firstSection_.emplace(folded_, sections_.size() - 1);
    from = line.end;
  }
}

const IniText::Keys& IniText::KeysOf(std::size_t section) const {
  if (keys_.size() < sections_.size()) keys_.resize(sections_.size());
  std::optional<Keys>& keys = keys_[section];
  if (keys) return *keys;
  keys.emplace();
  for (std::size_t start = sections_[section].bodyStart; start < sections_[section].end;) {
    const IniLine line = ParseLine(bytes_, start);
    if (line.kind == LineKind::Key) {
      // Within a section the first line of a key counts.
      Fold(NameOf(bytes_, line), folded_);
      keys->first.emplace(folded_, line.start);
      keys->lastStart = line.start;
    }
    start = line.end;
  }
  return *keys;
}

// A plain ASCII name is folded here: every system's case mapping agrees with
// ASCII's on its letters, and nearly every name of a settings file is one.
// The name is folded into `folded`, whose room is kept from one name to the
// next: a run looks up some thirty names for every file it is given.
void IniText::Fold(std::string_view name, std::string& folded) const {
  if (!fold_) {
    folded = FoldAsciiCase(cp_, name);
    return;
  }
  folded.assign(name);
  for (char& ch : folded) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      folded = fold_(name);
      return;
    }
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

struct IniTextLookup {
  static Lookup Find(const IniText& text, std::string_view section, std::string_view key) {
    Lookup found;
    text.Fold(section, text.folded_);
    const auto it = text.firstSection_.find(text.folded_);
    if (it == text.firstSection_.end()) return found;
    found.section = &text.sections_[it->second];
    const IniText::Keys& keys = text.KeysOf(it->second);
    text.Fold(key, text.folded_);
    const auto line = keys.first.find(text.folded_);
    if (line != keys.first.end()) found.keyLine = ParseLine(text.bytes_, line->second);
    found.lastKeyStart = keys.lastStart;
    return found;
  }
};

std::optional<std::string> IniText::Find(const std::string& section, const std::string& key) const {
  const Lookup found = IniTextLookup::Find(*this, WithoutBlanksAround(section), WithoutBlanksAround(key));
  if (!found.keyLine) return std::nullopt;
  const IniLine& line = *found.keyLine;
  std::string result = bytes_.substr(line.valueBegin, line.valueEnd - line.valueBegin);
  result.resize(std::min(result.size(), result.find('\0')));
  WithoutQuotePair(result);
  if (result.size() > kMaxValueBytes) result.resize(kMaxValueBytes);
  return result;
}

std::string IniText::FallbackValue(const std::string& fallback) {
  std::string result = fallback.substr(0, fallback.find('\0'));
  while (!result.empty() && result.back() == ' ') result.pop_back();
  WithoutQuotePair(result);
  if (result.size() > kMaxValueBytes) result.resize(kMaxValueBytes);
  return result;
}

std::string IniText::Read(const std::string& section, const std::string& key,
                          const std::string& fallback) const {
  std::optional<std::string> found = Find(section, key);
  return found ? std::move(*found) : FallbackValue(fallback);
}

void IniText::Write(const std::string& passedSection, const std::string& passedKey,
                    const std::string& value) {
  const std::string section(WithoutBlanksAround(passedSection));
  const std::string key(WithoutBlanksAround(passedKey));
  const Lookup found = IniTextLookup::Find(*this, section, key);
  const std::string keyLine = key + "=" + value + "\r\n";

  if (!found.section) {
    if (!bytes_.empty() && !EndsWithLineEnd(bytes_)) bytes_ += "\r\n";
    bytes_ += "[" + section + "]\r\n" + keyLine;
  } else if (found.keyLine) {
    // The line is written anew as key, "=" and value; its key keeps the
    // spelling it had and the line keeps its own line end.
    const IniLine& line = *found.keyLine;
    bytes_.replace(line.start, line.textEnd - line.start, std::string(NameOf(bytes_, line)) + "=" + value);
  } else {
    // After the section's last key line, or its header when it has none.
    const IniLine before = ParseLine(bytes_, found.lastKeyStart ? *found.lastKeyStart : found.section->headerStart);
    const std::size_t after = before.end;
    const std::size_t textEnd = before.textEnd;
    const bool joinsLine = after == textEnd;  // only the file's last line has no line end
    bytes_.insert(after, joinsLine ? "\r\n" + keyLine : keyLine);
  }
  Index();
}

}  // namespace textutil
