#include "TemporaryName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::TemporaryNameBeside;

TEST(TemporaryNameBeside, NamedAfterTheFileAndTheProcess) {
  EXPECT_EQ(TemporaryNameBeside("/data/", "report_20040619.txt", 19, 4242, 0),
            "/data/.report_20040619.txt.4242-0.tmp");
  EXPECT_EQ(TemporaryNameBeside("C:\\Data\\", "b.txt", 5, 7, 12), "C:\\Data\\.b.txt.7-12.tmp");
  EXPECT_EQ(TemporaryNameBeside("", "b", 1, 1, 1), ".b.1-1.tmp");  // relative to the current folder
}

// The length limit counts the system's units, which the caller gives: a name
// of 200 units is kept, one more gives way, whatever its bytes.
TEST(TemporaryNameBeside, LongNamesGiveWay) {
  const std::string name(200, 'x');
  EXPECT_EQ(TemporaryNameBeside("/d/", name, 200, 1, 0), "/d/." + name + ".1-0.tmp");
  EXPECT_EQ(TemporaryNameBeside("/d/", name + "x", 201, 1, 0), "/d/.Velkorith.1-0.tmp");
  const std::string cyrillic = "\xD0\x91";  // two bytes, one UTF-16 unit
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += cyrillic;
  EXPECT_EQ(TemporaryNameBeside("C:\\", wide, 150, 1, 0), "C:\\." + wide + ".1-0.tmp");
}

}  // namespace

namespace {

using platform::TemporaryNameProcess;

// The process that made a temporary name is read back from it; any other
// name, one of another file among them, names none.
TEST(TemporaryNameProcess, ReadBackFromTheName) {
  const struct {
    const char* name;
    std::optional<unsigned long> process;
  } cases[] = {
      {".Velkorith.ini.4242-0.tmp", 4242},
      {".Velkorith.ini.7-12.tmp", 7},
      {".Velkorith.ini.4294967295-3.tmp", 4294967295ul},
      {".Velkorith.ini.4294967296-3.tmp", std::nullopt},  // no process id of 32 bits
      {".Velkorith.ini.-0.tmp", std::nullopt},
      {".Velkorith.ini.42-.tmp", std::nullopt},
      {".Velkorith.ini.42.tmp", std::nullopt},
      {".Velkorith.ini.4a-0.tmp", std::nullopt},
      {".report.txt.42-0.tmp", std::nullopt},  // a copy's, beside the settings file
      {"Velkorith.ini.42-0.tmp", std::nullopt},
      {".Velkorith.ini.42-0.tmpx", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TemporaryNameProcess(c.name, "Velkorith.ini", 13), c.process) << c.name;
  }
  // A name that gave way to "Velkorith" could be any long file's.
  const std::string name(201, 'x');
  EXPECT_EQ(TemporaryNameProcess(".Velkorith.42-0.tmp", name, 201), std::nullopt);
}

}  // namespace
