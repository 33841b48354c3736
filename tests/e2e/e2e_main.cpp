// The programs under test run with TZ=UTC unless a case names another zone;
// the test process takes the same zone, so that what it reports reads alike.
// The file-creation mask is fixed, so that the permission bits of what the
// programs create are known.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  setenv("TZ", "UTC", 1);
  tzset();
  umask(022);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
