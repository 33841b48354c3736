#include "Environment.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace support {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Shown(const std::string& bytes) {
  std::string shown = "\"";
  const std::size_t limit = 200;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') shown += "\\r";
    else if (c == '\n') shown += "\\n";
    else if (c == '"') shown += "\\\"";
    else if (c == '\\') shown += "\\\\";
    else if (c < 0x20 || c == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else shown += static_cast<char>(c);
  }
  shown += "\"";
  if (bytes.size() > limit) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
  return shown;
}

}  // namespace support
