// The end-to-end tests compute file times as UTC calendar times with mktime,
// so the test process itself runs with TZ=UTC; the programs get TZ as well.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  setenv("TZ", "UTC", 1);
  tzset();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
