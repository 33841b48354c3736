#include "TemporaryName.h"

namespace platform {

std::string TemporaryNameBeside(std::string_view folder, std::string_view fileName, std::size_t fileNameUnits,
                                unsigned long processId, unsigned counter) {
  const std::string_view kept = fileNameUnits > kTemporaryNameKeeps ? std::string_view("Velkorith") : fileName;
  std::string name(folder);
  name += '.';
  name += kept;
  name += '.';
  name += std::to_string(processId);
  name += '-';
  name += std::to_string(counter);
  name += ".tmp";
  return name;
}

namespace {

// A run of decimal digits of at most ten, its value in `value`.
bool IsNumber(std::string_view digits, unsigned long long& value) {
  if (digits.empty() || digits.size() > 10) return false;
  value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

}  // namespace

std::optional<unsigned long> TemporaryNameProcess(std::string_view name, std::string_view fileName,
                                                  std::size_t fileNameUnits) {
  if (fileNameUnits > kTemporaryNameKeeps) return std::nullopt;
  std::string head(1, '.');
  head += fileName;
  head += '.';
  constexpr std::string_view tail = ".tmp";
  if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) {
    return std::nullopt;
  }
  const std::string_view middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  const std::size_t dash = middle.find('-');
  unsigned long long process = 0, counter = 0;
  if (dash == std::string_view::npos || !IsNumber(middle.substr(0, dash), process) ||
      !IsNumber(middle.substr(dash + 1), counter) || process > 0xFFFFFFFFull) {
    return std::nullopt;
  }
  return static_cast<unsigned long>(process);
}

}  // namespace platform
