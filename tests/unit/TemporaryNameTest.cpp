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

// A later run tells the temporary files of killed runs by their names: the
// kept name, the process, the counter; anything else is no such file.
TEST(ProcessOfTemporaryName, OnlyTheFormThatTemporaryNameBesideMakes) {
  const struct {
    const char* name;
    const char* kept;
    std::optional<unsigned long> process;
  } cases[] = {
      {".report_20040619.txt.4242-0.tmp", "report_20040619.txt", 4242},
      {".report_20040619.txt.4294967295-17.tmp", "report_20040619.txt", 4294967295ul},
      {".Velkorith.8-3.tmp", "Velkorith", 8},
      {".report_20040619.txt.4242-0.tmp", "report.txt", std::nullopt},           // another file's
      {".report_20040619.txt.4294967296-0.tmp", "report_20040619.txt", std::nullopt},  // no process id
      {".report_20040619.txt.42x-0.tmp", "report_20040619.txt", std::nullopt},
      {".report_20040619.txt.4242-.tmp", "report_20040619.txt", std::nullopt},
      {".report_20040619.txt.-0.tmp", "report_20040619.txt", std::nullopt},
      {".report_20040619.txt.4242-0.tmp.bak", "report_20040619.txt", std::nullopt},
      {"report_20040619.txt.4242-0.tmp", "report_20040619.txt", std::nullopt},
      {".report_20040619.txt", "report_20040619.txt", std::nullopt},
      {".Velkorith.ini.42.tmp", "Velkorith.ini", std::nullopt},
      {".Velkorith.ini.42-0.tmpx", "Velkorith.ini", std::nullopt},
      {".report.txt.42-0.tmp", "Velkorith.ini", std::nullopt},  // a copy's, beside the settings file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ProcessOfTemporaryName(c.name, c.kept), c.process) << c.name;
  }
  const std::string made = TemporaryNameBeside("", "a b.txt", 7, 99, 5);
  EXPECT_EQ(platform::ProcessOfTemporaryName(made, "a b.txt"), 99ul);
}
