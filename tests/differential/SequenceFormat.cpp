#include "SequenceFormat.h"

#include <cstddef>
#include <stdexcept>

namespace differential {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// The lines of a file, each with its fields; an empty last line is dropped.
std::vector<std::vector<std::string_view>> SplitLines(std::string_view text) {
  std::vector<std::vector<std::string_view>> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(SplitFields(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

[[noreturn]] void Malformed(std::size_t lineIndex, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(lineIndex + 1) + ": " + what);
}

void ExpectFields(const std::vector<std::string_view>& fields, std::size_t count,
                  std::size_t lineIndex) {
  if (fields.size() != count) {
    std::string what = "expected ";
    what.append(std::to_string(count)).append(" fields, found ").append(std::to_string(fields.size()));
    Malformed(lineIndex, what);
  }
}

void AppendLine(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += '\t';
    out += field;
    first = false;
  }
  out += '\n';
}

}  // namespace

std::string Escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte > 0x7E) {
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) throw std::runtime_error("escape at the end of a field");
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) throw std::runtime_error("\\x without two hex digits");
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: throw std::runtime_error(std::string("unknown escape \\") + text[i]);
    }
  }
  return out;
}

std::string FormatCases(const std::vector<Case>& cases) {
  std::string out;
  for (const Case& c : cases) {
    AppendLine(out, {"C", Escape(c.name)});
    if (c.initialBytes) AppendLine(out, {"F", Escape(*c.initialBytes)});
    for (const Operation& op : c.operations) {
      AppendLine(out, {op.isWrite ? "W" : "R", Escape(op.section), Escape(op.key), Escape(op.text)});
    }
  }
  return out;
}

std::string FormatResults(const std::vector<CaseResult>& results) {
  std::string out;
  for (const CaseResult& r : results) {
    AppendLine(out, {"C", Escape(r.name)});
    for (const Step& step : r.steps) AppendLine(out, {step.isWrite ? "W" : "R", Escape(step.text)});
    if (r.finalBytes) {
      AppendLine(out, {"F", Escape(*r.finalBytes)});
    } else {
      AppendLine(out, {"N"});
    }
  }
  return out;
}

std::vector<Case> ParseCases(std::string_view text) {
  std::vector<Case> cases;
  const auto lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& fields = lines[i];
    const std::string_view tag = fields[0];
    try {
      if (tag == "C") {
        ExpectFields(fields, 2, i);
        cases.push_back(Case{Unescape(fields[1]), std::nullopt, {}});
        continue;
      }
      if (cases.empty()) Malformed(i, "an item before the first case");
      Case& current = cases.back();
      if (tag == "F") {
        ExpectFields(fields, 2, i);
        if (current.initialBytes || !current.operations.empty()) Malformed(i, "misplaced F");
        current.initialBytes = Unescape(fields[1]);
      } else if (tag == "R" || tag == "W") {
        ExpectFields(fields, 4, i);
        current.operations.push_back(
            Operation{tag == "W", Unescape(fields[1]), Unescape(fields[2]), Unescape(fields[3])});
      } else {
        Malformed(i, "unknown item");
      }
    } catch (const std::runtime_error& e) {
      if (std::string_view(e.what()).starts_with("line ")) throw;
      Malformed(i, e.what());
    }
  }
  return cases;
}

std::vector<CaseResult> ParseResults(std::string_view text) {
  std::vector<CaseResult> results;
  bool closed = true;  // the last case has its file line
  const auto lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& fields = lines[i];
    const std::string_view tag = fields[0];
    try {
      if (tag == "C") {
        ExpectFields(fields, 2, i);
        if (!closed) Malformed(i, "the case before has no file line");
        results.push_back(CaseResult{Unescape(fields[1]), {}, std::nullopt});
        closed = false;
        continue;
      }
      if (closed) Malformed(i, "an item outside a case");
      CaseResult& current = results.back();
      if (tag == "R" || tag == "W") {
        ExpectFields(fields, 2, i);
        current.steps.push_back(Step{tag == "W", Unescape(fields[1])});
      } else if (tag == "F") {
        ExpectFields(fields, 2, i);
        current.finalBytes = Unescape(fields[1]);
        closed = true;
      } else if (tag == "N") {
        ExpectFields(fields, 1, i);
        closed = true;
      } else {
        Malformed(i, "unknown item");
      }
    } catch (const std::runtime_error& e) {
      if (std::string_view(e.what()).starts_with("line ")) throw;
      Malformed(i, e.what());
    }
  }
  if (!closed) throw std::runtime_error("the last case has no file line");
  return results;
}

}  // namespace differential
