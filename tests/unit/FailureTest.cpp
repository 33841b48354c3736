#include "Failure.h"

#include <gtest/gtest.h>

using namespace stamp;

namespace {

TEST(InOutErrorMessage, ByCode) {
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {2, "ファイルが見つかりません"},
      {3, "ファイル名の指定が間違っています"},
      {4, "オープンしたファイルが多すぎます"},
      {5, "ファイルへのアクセスが拒否されました"},
      {100, "ファイルの末尾以降を読み込みました"},
      {101, "ディスクがいっぱいです"},
      {106, "入力値が数値ではありません"},
      {183, "I/O エラー (183)"},
      {80, "I/O エラー (80)"},
  };
  for (const auto& c : cases) EXPECT_EQ(InOutErrorMessage(c.code), c.message) << c.code;
}

// A failure carries its kind, its message and the code address that raised it.
TEST(Failure, CarriesKindMessageAndRaiseSite) {
  try {
    RaiseInOutError(5);
    FAIL() << "nothing raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Kind(), "EInOutError");
    EXPECT_EQ(failure.Message(), "ファイルへのアクセスが拒否されました");
    EXPECT_NE(failure.RaiseSite(), nullptr);
  }
}

}  // namespace
