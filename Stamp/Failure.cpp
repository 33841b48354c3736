#include "Failure.h"

#include "platform.h"

namespace stamp {

std::string InOutErrorMessage(int code) {
  switch (code) {
    case 2: return "ファイルが見つかりません";
    case 3: return "ファイル名の指定が間違っています";
    case 4: return "オープンしたファイルが多すぎます";
    case 5: return "ファイルへのアクセスが拒否されました";
    case 100: return "ファイルの末尾以降を読み込みました";
    case 101: return "ディスクがいっぱいです";
    case 106: return "入力値が数値ではありません";
    default: return "I/O エラー (" + std::to_string(code) + ")";
  }
}

// Not inlined, so that the return address lies in the code that failed.
[[noreturn]] __attribute__((noinline)) void RaiseInOutError(int code) {
  throw Failure("EInOutError", InOutErrorMessage(code), __builtin_return_address(0));
}

[[noreturn]] __attribute__((noinline)) void RaiseIniFileException(const std::string& path) {
  throw Failure("EIniFileException", platform::SystemTextToUtf8(path) + " に書き込めません",
                __builtin_return_address(0));
}

[[noreturn]] __attribute__((noinline)) void RaiseIniFileUnreadable(const std::string& path) {
  throw Failure("EIniFileException", platform::SystemTextToUtf8(path) + " を読み込めません",
                __builtin_return_address(0));
}

}  // namespace stamp
