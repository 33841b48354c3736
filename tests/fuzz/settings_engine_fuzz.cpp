// The settings engine on any file: its encoding told from any bytes, and
// writes of any names and values.
//
// Input: byte 0 picks the code page; the rest is split at 0xFF bytes (which
// UTF-16 text and code page 1252 hold too, so a file may come in several
// fields: the first two are joined by one 0xFF). Then every three fields are
// one write: section, key and value, with zero bytes as 0x01 (the tool passes
// them as C strings).
//
// Properties:
// - Any bytes come back whole: EncodeSettings(DecodeSettings(bytes)) is them.
// - A rewrite keeps the file's encoding: a Unicode file stays in its own,
//   mark and all; a file of the ANSI code page stays in it unless what was
//   written made all of its bytes valid UTF-8 (the code page here spells
//   every text, so it never takes on UTF-8 itself).
// - What the store holds is what its bytes hold: after every write, a store
//   opened afresh on the bytes it would write, in the same encoding, reads
//   every name written so far as it does itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "SettingsEngine.h"

namespace {

using platform::SettingsEncoding;

constexpr std::size_t kMaxWrites = 32;

class NoDisk final : public platform::SettingsDisk {
 public:
  bool PrepareRewrite() override { return true; }
  bool Rewrite(const std::string&) override { return true; }
};

std::string Passable(std::string text) {
  for (char& c : text) {
    if (c == '\0') c = '\x01';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const platform::CoreCodePage codePage(fuzz::PickCodePage(data[0]));
  std::vector<std::string> fields =
      fuzz::Fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), '\xFF');
  std::string file = fields[0];
  if (fields.size() > 1) file += "\xFF" + fields[1];

  const platform::SettingsText decoded = platform::DecodeSettings(file);
  if (platform::EncodeSettings(decoded) != file) fuzz::Fail("a file does not come back whole", {{"file", file}});

  platform::SettingsStore store(file, codePage, std::make_unique<NoDisk>());
  const SettingsEncoding encoding = store.Encoding();
  std::vector<std::pair<std::string, std::string>> names;
  for (std::size_t i = 2, n = 0; i + 2 < fields.size() && n < kMaxWrites; i += 3, ++n) {
    const std::string section = Passable(fields[i]);
    const std::string key = Passable(fields[i + 1]);
    if (!store.Write(section, key, Passable(fields[i + 2]))) fuzz::Fail("a write refused");
    names.emplace_back(section, key);
    const std::string bytes = store.Bytes();
    platform::SettingsStore reopened(bytes, codePage, std::make_unique<NoDisk>());
    if (reopened.Encoding() != encoding) {
      if (encoding == SettingsEncoding::Ansi && reopened.Encoding() == SettingsEncoding::Utf8) break;
      fuzz::Fail("a rewrite changed the file's encoding", {{"before", file}, {"after", bytes}});
    }
    for (const auto& [s, k] : names) {
      if (reopened.Read(s, k, "\x01") != store.Read(s, k, "\x01")) {
        fuzz::Fail("the bytes read otherwise than the store",
                   {{"section", s}, {"key", k}, {"file", bytes}, {"store", store.Read(s, k, "\x01")},
                    {"bytes", reopened.Read(s, k, "\x01")}});
      }
    }
  }
  return 0;
}
