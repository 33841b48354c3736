#include "SettingsNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::int32_t kFallback = 77;  // no case below parses to it

struct NumberCase {
  std::string text;
  std::int32_t expected;
};

TEST(SettingsNumber, AcceptedForms) {
  const NumberCase cases[] = {
      {"1", 1},
      {"+1", 1},
      {"2", 2},
      {"0", 0},
      {"-0", 0},
      {"010", 10},
      {" 1", 1},  // a quoted " 1" reaches the parser with its space
      {"   -12", -12},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"0000000000002147483647", 2147483647},  // leading zeros are no digits too many
      {"-1", -1},
      {"0x10", 16},
      {"0X10", 16},
      {"$10", 16},
      {"x10", 16},
      {"X10", 16},
      {"+$10", 16},
      {"-$10", -16},
      {"$abCD", 0xABCD},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", std::numeric_limits<std::int32_t>::min()},
      {"-$80000000", std::numeric_limits<std::int32_t>::min()},
      {"-$FFFFFFFF", 1},
      {"0x00000000FFFFFFFF", -1},  // any number of leading zeros
      {"$0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stamp::ParseSettingsNumber(c.text, kFallback), c.expected) << "«" << c.text << "»";
  }
}

TEST(SettingsNumber, RejectedFormsGiveTheFallback) {
  const std::string rejected[] = {
      "",
      "   ",
      "yes",
      "1.0",
      "1x",
      "1 ",  // a quoted "1 " keeps its trailing space
      "\t1",
      "- 1",
      "+-1",
      "--1",
      "-",
      "+",
      "0x",
      "$",
      "x",
      "-0x",
      "0xG",
      "$1G",
      "$-1",
      "0x10 ",
      "2147483648",
      "-2147483649",
      "4294967296",
      "99999999999999999999",
      "$100000000",  // nine significant digits
      "0x123456789",
  };
  for (const auto& text : rejected) {
    EXPECT_EQ(stamp::ParseSettingsNumber(text, kFallback), kFallback) << "«" << text << "»";
  }
}

}  // namespace
