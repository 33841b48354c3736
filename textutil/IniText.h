// The settings file held in memory as its exact bytes: reads follow the
// profile rules, writes change only the lines they must.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TextUtil.h"

namespace textutil {

// The key by which a section or key name is matched: the name with its letter
// case folded.
using NameFold = std::function<std::string(std::string_view)>;

class IniText {
 public:
  // Names are stepped in `cp`, so that the second byte of a double-byte
  // character is never taken for a letter whose case does not count. Without
  // `fold`, only ASCII letters are folded (FoldAsciiCase); with one, names
  // match when `fold` gives them the same key.
  explicit IniText(std::string bytes = {}, const CodePage& cp = CodePage::SingleByte(), NameFold fold = {});

  // The value of `key` in `section` (names compared without regard to letter
  // case and to the blanks around them), without the blanks around it and one
  // enclosing pair of equal quotes, cut to 2047 bytes; when absent,
  // `fallback` as FallbackValue gives it.
  std::string Read(const std::string& section, const std::string& key,
                   const std::string& fallback) const;

  // The value as Read gives it, or nothing when the section or key is absent.
  std::optional<std::string> Find(const std::string& section, const std::string& key) const;

  // A fallback as the profile functions hand it over: up to a zero byte,
  // without its trailing spaces and one enclosing pair of equal quotes, cut to
  // 2047 bytes.
  static std::string FallbackValue(const std::string& fallback);

  // Replaces the key's value, or adds the key as the last line of its section,
  // or adds the section at the end. New lines end with CR LF.
  void Write(const std::string& section, const std::string& key, const std::string& value);

  const std::string& Bytes() const { return bytes_; }

  // A section's lines: its header line, then its body up to the next header.
  struct Section {
    std::size_t headerStart;
    std::size_t bodyStart;
    std::size_t end;
  };

 private:
  // A section's key lines, indexed when a read or write first names it.
  struct Keys {
    std::unordered_map<std::string, std::size_t> first;  // folded name: where its first line starts
    std::optional<std::size_t> lastStart;                  // where the section's last key line starts
  };

  void Index();
  const Keys& KeysOf(std::size_t section) const;
  void Fold(std::string_view name, std::string& folded) const;
  friend struct IniTextLookup;

  std::string bytes_;
  CodePage cp_;
  NameFold fold_;
  std::vector<Section> sections_;  // in the order of the file
  // By name folded to lower case: the first section of that name.
  std::unordered_map<std::string, std::size_t> firstSection_;
  mutable std::vector<std::optional<Keys>> keys_;  // by section, once looked at
  mutable std::string folded_;                       // the name last folded
};

}  // namespace textutil
