#include "ErrorBox.h"

#include <cstdio>

namespace stamp {

std::string ErrorBoxTitle() { return "アプリケーション エラー"; }

std::string ErrorBoxText(const std::string& kind, const std::string& executableFileName,
                         std::uint32_t offset, const std::string& message) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(offset));
  const bool needsPeriod = !message.empty() && message.back() != '.';
  return kind + " がモジュール " + executableFileName + " の " + hex + " で発生しました。\r\n" +
         message + (needsPeriod ? "." : "") + "\r\n";
}

}  // namespace stamp
