// Pictures stamped by the moment they were taken: a section that says
// StampSource=taken (the build's own, the sibling's, or that of a copy kept as
// Photos) makes the tool take a picture's capture time where its metadata
// holds one, and the last-write time everywhere else. The key is only read:
// the settings file keeps its bytes. Under Wine the Windows build reads the
// pictures through Wine's imaging component; the pictures whose metadata it
// cannot hand over are left out there, each with the reason.
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "Driver.h"
#include "PhotoFixtures.h"

namespace e2e {
namespace {

struct Picture {
  std::string name;
  std::string bytes;
  std::string takenStamp;    // what "taken" gives; the last-write time's where it has none
  std::string notUnderWine;  // why Wine cannot serve it; empty where it can
};

// Wine 8's imaging component: its JPEG decoder lists no metadata blocks, and
// its PNG decoder reads no eXIf chunk (nor does the one of Windows). A JPEG
// whose moment is to be refused would pass there without being read at all.
const std::string kWineReadsNoJpegMetadata = "Wine's JPEG decoder hands over no metadata";
const std::string kNoEXIfReader = "the imaging component has no reader of the eXIf chunk";

// Every file is last written on 19 June 2004.
std::vector<Picture> Pictures() {
  return {
      {"original.jpg", JpegWith(ExifBlock("2011:03:04 05:06:07", "2012:01:01 00:00:00")), "20110304",
       kWineReadsNoJpegMetadata},
      {"digitized.jpg", JpegWith(ExifBlock("", "2012:01:02 03:04:05")), "20120102", kWineReadsNoJpegMetadata},
      {"no_exif.jpg", PlainJpeg(), "20040619"},
      {"truncated.jpg", JpegWith(ExifBlock("2011:03:04 05:06:07", ""), 30), "20040619"},
      {"exif.png", PngWith(ExifBlock("2013:05:06 07:08:09", "")), "20130506", kNoEXIfReader},
      {"notes.txt", "not a picture\n", "20040619"},
      // A camera whose clock was never set, and a moment that does not exist.
      {"clock_unset.jpg", JpegWith(ExifBlock("1970:01:01 00:00:00", "0000:00:00 00:00:00")), "20040619",
       kWineReadsNoJpegMetadata},
      {"no_such_day.jpg", JpegWith(ExifBlock("2011:02:30 10:00:00", "")), "20040619", kWineReadsNoJpegMetadata},
  };
}

// The pictures of a run: natively all, under Wine those it can serve (the
// others named once, with the reason).
std::vector<Picture> PicturesOfThisRun() {
  static bool told = false;
  std::vector<Picture> pictures;
  for (Picture& picture : Pictures()) {
    if (Runner::Get().UnderWine() && !picture.notUnderWine.empty()) {
      if (!told) std::cout << "[ LEFT OUT ] " << picture.name << " under Wine: " << picture.notUnderWine << "\n";
      continue;
    }
    pictures.push_back(std::move(picture));
  }
  told = true;
  return pictures;
}

std::string WithExtensionStamp(const std::string& name, const std::string& prefix, const std::string& stamp) {
  const auto dot = name.rfind('.');
  return prefix + name.substr(0, dot) + "_" + stamp + name.substr(dot);
}

struct PhotoCase {
  std::string name;
  std::string build;
  std::string exe;
  std::string settings;  // complete, so that nothing is written back
  bool taken;            // the run takes capture times
};

void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

// A section holding all six options, as a first run writes them, and more.
std::string Complete(const std::string& section, const std::string& prefix, const std::vector<std::string>& more) {
  std::vector<std::string> lines = SectionWithDefaults(section, prefix, {});
  lines.insert(lines.end(), more.begin(), more.end());
  return Lines(lines);
}

class StampSource : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(StampSource, CaptureTimeOrLastWrite) {
  const PhotoCase& c = GetParam();
  const std::vector<Picture> pictures = PicturesOfThisRun();
  Case folder;
  folder.PlaceExecutable(c.build, c.exe);
  folder.PlaceCaptureTimeHelper();
  folder.MakeFile("Velkorith.ini", c.settings, kJune19);
  std::vector<std::string> arguments;
  for (const Picture& picture : pictures) {
    folder.MakeFile("data/" + picture.name, picture.bytes, kJune19);
    arguments.push_back(folder.Program("data/" + picture.name));
  }
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run(arguments);

  EXPECT_TRUE(QuietSuccess(result));
  for (const Picture& picture : pictures) {
    const std::string target = WithExtensionStamp(picture.name, "data/", c.taken ? picture.takenStamp : "20040619");
    if (c.build == "Velkorane") expected.Move("data/" + picture.name, target);
    else expected.Copy("data/" + picture.name, target);
  }
  // The settings file: not a byte changed, not even rewritten.
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

const std::string kMoveTaken = Complete("Velkorane", "Move", {"MoveStampSource=taken"});

// A copy of the tool kept as Photos keeps the pictures' own names.
std::string PhotosSection(const std::string& source) {
  return Lines(NewSection("Photos", "Move", {"MoveOriginalFileName=1"})) + Lines({"MoveStampSource=" + source});
}

INSTANTIATE_TEST_SUITE_P(
    Table, StampSource,
    ::testing::Values(
        // The default: every file by its last-write time.
        PhotoCase{"default_move", "Velkorane", "Velkorane", Complete("Velkorane", "Move", {}), false},
        PhotoCase{"taken_in_the_builds_section", "Velkorane", "Velkorane", kMoveTaken, true},
        PhotoCase{"taken_copy_build", "Velkorith", "Velkorith",
                  Complete("Velkorith", "Copy", {"CopyStampSource=Taken"}), true},
        // The sibling build's key serves as the other options do.
        PhotoCase{"taken_from_the_sibling", "Velkorane", "Velkorane",
                  Lines({"[Velkorith]", "CopyStampSource=taken"}) + Complete("Velkorane", "Move", {}), true},
        // A copy of the tool kept as Photos, with the key in its own section.
        PhotoCase{"taken_in_a_copys_own_section", "Velkorane", "Photos", PhotosSection("taken"), true},
        // The executable's section says otherwise: the last-write time.
        PhotoCase{"other_word_in_the_executables_section", "Velkorane", "Photos", kMoveTaken + PhotosSection("written"),
                  false}),
    [](const auto& info) { return info.param.name; });

// The helper that reads the metadata runs apart from the tool: missing, dying
// or stalling, it costs the pictures their capture times and nothing else.
struct HelperCase {
  std::string name;
  std::string script;  // the stand-in helper; "" for none at all
};

void PrintTo(const HelperCase& c, std::ostream* os) { *os << c.name; }

class HelperFault : public ::testing::TestWithParam<HelperCase> {};

TEST_P(HelperFault, LastWriteTimeInstead) {
  const HelperCase& c = GetParam();
  if (Runner::Get().UnderWine()) GTEST_SKIP() << "the helper program of the POSIX build";
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  if (!c.script.empty()) {
    folder.MakeFile("velkorane-capture-time", "#!/bin/sh\n" + c.script + "\n", kJune19);
    ASSERT_EQ(0, ::chmod(folder.Host("velkorane-capture-time").c_str(), 0755));
  }
  folder.MakeFile("Velkorith.ini", kMoveTaken, kJune19);
  folder.MakeFile("data/original.jpg", JpegWith(ExifBlock("2011:03:04 05:06:07", "")), kJune19);
  folder.MakeFile("data/later.jpg", JpegWith(ExifBlock("2011:03:04 05:06:07", "")), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run({folder.Program("data/original.jpg"), folder.Program("data/later.jpg")},
                                      {.timeoutSeconds = 60});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/original.jpg", "data/original_20040619.jpg");
  expected.Move("data/later.jpg", "data/later_20040619.jpg");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelperFault,
    ::testing::Values(HelperCase{"missing", ""}, HelperCase{"dies_at_once", "exit 3"},
                      HelperCase{"answers_nonsense", "printf 'nonsense'"},
                      HelperCase{"writes_to_standard_error", "echo 'library warning' >&2; exit 1"},
                      // Stalls on the first picture: given up after the time a
                      // picture may take, started once more, and given up for good.
                      HelperCase{"stalls", "exec sleep 30"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
