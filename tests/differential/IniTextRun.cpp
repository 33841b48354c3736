#include "IniTextRun.h"

#include "IniText.h"

namespace differential {

CaseResult RunOnIniText(const Case& c, const textutil::CodePage& cp) {
  CaseResult result{c.name, {}, std::nullopt};
  bool fileExists = c.initialBytes.has_value();
  textutil::IniText ini(c.initialBytes.value_or(std::string()), cp);
  for (const Operation& op : c.operations) {
    if (op.isWrite) {
      ini.Write(op.section, op.key, op.text);
      fileExists = true;
      result.steps.push_back({true, "1"});
    } else {
      result.steps.push_back({false, ini.Read(op.section, op.key, op.text)});
    }
  }
  if (fileExists) result.finalBytes = ini.Bytes();
  return result;
}

}  // namespace differential
