// Pictures and videos stamped by the moment they were taken: a section that
// says StampSource=taken (the build's own, the sibling's, or that of a copy
// kept as Photos) makes the tool take a file's capture time where its
// metadata holds one, and the last-write time everywhere else. The key is
// only read: the settings file keeps its bytes. Under Wine the Windows build
// reads the pictures through Wine's imaging component and the videos by the
// project's own reader; the pictures whose metadata Wine cannot hand over are
// left out there, each with the reason.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "Driver.h"
#include "PhotoFixtures.h"
#include "OddEntries.h"
#include "VideoFixtures.h"

namespace e2e {
namespace {

struct Picture {
  std::string name;
  std::string bytes;
  std::string takenStamp;    // what "taken" gives; the last-write time's where it has none
  std::string notUnderWine;  // why Wine cannot serve it; empty where it can
};

// Wine 8's imaging component: its JPEG decoder lists no metadata blocks, its
// TIFF decoder hands over the first directory but not the Exif one, and its
// PNG decoder reads no eXIf chunk (nor does the one of Windows). A JPEG whose
// moment is to be refused would pass there without being read at all.
const std::string kWineReadsNoJpegMetadata = "Wine's JPEG decoder hands over no metadata";
const std::string kNoEXIfReader = "the imaging component has no reader of the eXIf chunk";
const std::string kWineReadsNoExifDirectory = "Wine's TIFF decoder hands over the first directory only";

// A movie header's time of a UTC moment: seconds since 1904.
std::uint64_t Since1904(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::uint64_t>(UtcTime(year, month, day, hour, minute, second) + 2082844800);
}

// Every file is last written on 19 June 2004 (UTC here).
std::vector<Picture> Pictures() {
  return {
      {"original.jpg", JpegWith(ExifBlock("2011:03:04 05:06:07", "2012:01:01 00:00:00")), "20110304",
       kWineReadsNoJpegMetadata},
      {"digitized.jpg", JpegWith(ExifBlock("", "2012:01:02 03:04:05")), "20120102", kWineReadsNoJpegMetadata},
      // Some cameras write the moment into the first directory only.
      {"first_directory.jpg", JpegWith(ExifBlock("", "", "2014:07:08 09:10:11")), "20140708",
       kWineReadsNoJpegMetadata},
      {"picture.tif", TiffPicture("2015:09:10 11:12:13", ""), "20150910", kWineReadsNoExifDirectory},
      // Read under Wine too, through the child process of the Windows build.
      {"first_directory.tif", TiffPicture("", "", "2016:11:12 13:14:15"), "20161112"},
      {"no_exif.jpg", PlainJpeg(), "20040619"},
      {"truncated.jpg", JpegWith(ExifBlock("2011:03:04 05:06:07", ""), 30), "20040619"},
      {"exif.png", PngWith(ExifBlock("2013:05:06 07:08:09", "")), "20130506", kNoEXIfReader},
      {"notes.txt", "not a picture\n", "20040619"},
      // A camera whose clock was never set, and a moment that does not exist.
      {"clock_unset.jpg", JpegWith(ExifBlock("1970:01:01 00:00:00", "0000:00:00 00:00:00")), "20040619",
       kWineReadsNoJpegMetadata},
      {"no_such_day.jpg", JpegWith(ExifBlock("2011:02:30 10:00:00", "")), "20040619", kWineReadsNoJpegMetadata},
      // Videos: the movie header's moment, in UTC here; the Apple date as
      // written, whatever the header says.
      {"clip.mp4", support::Mp4(Since1904(2021, 5, 6, 7, 8, 9)), "20210506"},
      {"clip.3gp", support::ThreeGp(Since1904(2020, 1, 15, 12, 0, 1)), "20200115"},
      {"plain.mov", support::Mov(Since1904(2022, 12, 24, 18, 0, 3)), "20221224"},
      {"apple.mov", support::Mov(Since1904(2023, 7, 13, 3, 50, 25), "2023-07-12T20:50:25-0700"), "20230712"},
      // The header's "never set": 1904 itself and 1970.
      {"unset.mp4", support::Mp4(0), "20040619"},
      {"epoch.mp4", support::Mp4(Since1904(1970, 1, 1, 0, 0, 0)), "20040619"},
  };
}

// The pictures of a run: natively all, under Wine those it can serve (the
// others named once, with the reason).
std::vector<Picture> OfThisRun(std::vector<Picture> all) {
  static bool told = false;
  std::vector<Picture> pictures;
  for (Picture& picture : all) {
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
  const std::vector<Picture> pictures = OfThisRun(Pictures());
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

// To the second, in a zone five hours west of UTC in winter and four in
// summer: the camera's own second (an odd one stays odd, while a file time
// keeps its two-second step), a video header's UTC moment by the zone's rules
// of its own date, the Apple date as the camera's clock showed it. A Live
// Photo's picture and video get the same dated name.
TEST(CaptureTime, ToTheSecondAndInLocalTime) {
  const std::string zone = "America/New_York";
  if (!Runner::Get().UnderWine()) {
    ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/" + zone)) << "the time-zone data is missing";
  }
  const std::string appleDate = "2023-07-12T20:50:25-0700";
  const std::uint64_t july13 = Since1904(2023, 7, 13, 3, 50, 25);
  const std::vector<Picture> pictures = OfThisRun({
      {"odd_second.jpg", JpegWith(ExifBlock("2011:03:04 10:11:13", "")), "20110304_101113",
       kWineReadsNoJpegMetadata},
      {"summer.mp4", support::Mp4(july13), "20230712_235025"},
      {"winter.3gp", support::ThreeGp(Since1904(2023, 1, 15, 12, 0, 1)), "20230115_070001"},
      {"written.mov", support::Mov(july13), "20230712_235025"},
      {"IMG_0042.JPG", JpegWith(ExifBlock("2023:07:12 20:50:25", "")), "20230712_205025", kWineReadsNoJpegMetadata},
      {"IMG_0042.MOV", support::Mov(july13, appleDate), "20230712_205025"},
      // No moment: the last-write time, 10:35:27 there, in two-second steps.
      {"unset.mp4", support::Mp4(0), "20040619_103526"},
  });
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.PlaceCaptureTimeHelper();
  folder.MakeFile("Velkorith.ini",
                  Lines(SectionWithDefaults("Velkorane", "Move", {"MoveStampType=\"yyyymmdd_hhnnss\""})) +
                      Lines({"MoveStampSource=taken"}),
                  kJune19);
  std::vector<std::string> arguments;
  for (const Picture& picture : pictures) {
    folder.MakeFile("data/" + picture.name, picture.bytes, kJune19);
    arguments.push_back(folder.Program("data/" + picture.name));
  }
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run(arguments, {.env = {{"TZ", zone}}});

  EXPECT_TRUE(QuietSuccess(result));
  for (const Picture& picture : pictures) {
    expected.Move("data/" + picture.name, WithExtensionStamp(picture.name, "data/", picture.takenStamp));
  }
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// ---- the helper program of the Linux build ----

// Runs two or more pictures through a helper that misbehaves, and checks
// that a misbehaving helper costs the pictures it fails on their capture
// times and nothing else: the run ends in good time, quietly, with every file
// stamped.
struct HelperCase {
  std::string name;
  std::string script;  // the stand-in helper's script; "" for none at all
  // What each picture gets, in order: its capture time, else the last-write time.
  std::vector<bool> taken;
  // The stand-in's log of starts and requests; "" where it keeps none, or
  // where it depends on how far the helper read ahead before it was stopped.
  std::string log;
  // The first lines of the pictures that say "oversize" to the stand-in.
  std::vector<int> oversized;
};

void PrintTo(const HelperCase& c, std::ostream* os) { *os << c.name; }

class HelperFault : public ::testing::TestWithParam<HelperCase> {};

// The stand-in program of the cases that need one that speaks the wire format.
std::string StandIn(const std::string& mode) {
  return std::string("exec '") + VELK_CAPTURE_HELPER_STAND_IN + "' " + mode + " \"$0.log\"";
}

TEST_P(HelperFault, LastWriteTimeInstead) {
  const HelperCase& c = GetParam();
  if (Runner::Get().UnderWine()) GTEST_SKIP() << "the helper program of the POSIX build";
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  if (!c.script.empty()) {
    const std::string script = c.script.starts_with("#!") ? c.script : "#!/bin/sh\n" + c.script + "\n";
    folder.MakeFile("velkorane-capture-time", script, kJune19);
    ASSERT_EQ(0, ::chmod(folder.Host("velkorane-capture-time").c_str(), 0755));
  }
  folder.MakeFile("Velkorith.ini", kMoveTaken, kJune19);
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < c.taken.size(); ++i) {
    // The stand-in's capture time; no picture to an installed helper.
    const std::string name = "data/p" + std::to_string(i + 1) + ".jpg";
    const bool oversized = std::find(c.oversized.begin(), c.oversized.end(), i + 1) != c.oversized.end();
    folder.MakeFile(name, oversized ? "oversize\n" : "2011:03:04 05:06:07\n", kJune19);
    arguments.push_back(folder.Program(name));
  }
  Tree expected = folder.Snapshot();

  const RunResult result = folder.Run(arguments, {.timeoutSeconds = 60});

  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(QuietSuccess(result));
  for (std::size_t i = 0; i < c.taken.size(); ++i) {
    const std::string name = "p" + std::to_string(i + 1);
    expected.Move("data/" + name + ".jpg", "data/" + name + (c.taken[i] ? "_20110304" : "_20040619") + ".jpg");
  }
  Tree actual = folder.Snapshot();
  if (!c.log.empty()) expected.SetFile("velkorane-capture-time.log", c.log);
  else if (actual.nodes.count("velkorane-capture-time.log") != 0) actual.Remove("velkorane-capture-time.log");
  EXPECT_TRUE(SameTree(expected, actual));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelperFault,
    ::testing::Values(
        HelperCase{"missing", "", {false, false}},
        // A helper that cannot start is not tried again.
        HelperCase{"cannot_start", "#!/nonexistent/interpreter\n", {false, false}},
        HelperCase{"dies_at_once", "exit 3", {false, false}},
        HelperCase{"answers_nonsense", "printf 'nonsense'", {false, false}},
        HelperCase{"writes_to_standard_error", "echo 'library warning' >&2; exit 1", {false, false}},
        // Stalls: each picture given up after the time it may take, the
        // helper started afresh, and given up for good after three in a row.
        HelperCase{"stalls", "exec sleep 30", {false, false, false, false}},
        // Failures counted in a row, not over the run: one, then answers.
        HelperCase{"fails_once", StandIn("fail-first"), {false, true, true}, "srsrr"},
        HelperCase{"two_oversized_answers", StandIn("answer"), {false, false, true, true}, "", {1, 2}},
        HelperCase{"always_fails", StandIn("fail-always"), {false, false, false, false, false}, "srsrsr"},
        // One deadline for the whole answer, not one per byte: a helper that
        // sends a byte a second is given up like one that stalls.
        HelperCase{"a_byte_a_second", StandIn("byte-a-second"), {false, false, false, false}, "srsrsr"},
        // An answer to a request never made is dropped, never taken for a
        // later file's.
        HelperCase{"unasked_answer", StandIn("unasked-first"), {true, true, true}, "srrr"}),
    [](const auto& info) { return info.param.name; });

// The real helper cuts a padded value to what the answer may hold, so that
// pictures like these keep their capture times, and the pictures after them
// too.
TEST(CaptureTimeHelper, PaddedValuesAreCutNotFailed) {
  if (Runner::Get().UnderWine()) GTEST_SKIP() << "the helper program of the POSIX build";
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.PlaceCaptureTimeHelper();
  folder.MakeFile("Velkorith.ini", kMoveTaken, kJune19);
  const std::string padded = "2011:03:04 05:06:07" + std::string(100000, ' ');
  folder.MakeFile("data/a.tif", ExifBlock(padded, ""), kJune19);
  folder.MakeFile("data/b.tif", ExifBlock(padded, ""), kJune19);
  folder.MakeFile("data/c.jpg", JpegWith(ExifBlock("2012:01:02 03:04:05", "")), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result =
      folder.Run({folder.Program("data/a.tif"), folder.Program("data/b.tif"), folder.Program("data/c.jpg")});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/a.tif", "data/a_20110304.tif");
  expected.Move("data/b.tif", "data/b_20110304.tif");
  expected.Move("data/c.jpg", "data/c_20120102.jpg");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// The helper is asked about the run's later arguments ahead of time; a FIFO
// among them is skipped there too, never opened (an opened FIFO waits for a
// writer for ever, and the picture after it would lose its capture time).
TEST(CaptureTimeHelper, AFifoAmongThePicturesIsNeverOpened) {
  if (Runner::Get().UnderWine()) GTEST_SKIP() << "the helper program of the POSIX build";
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  folder.PlaceCaptureTimeHelper();
  folder.MakeFile("Velkorith.ini", kMoveTaken, kJune19);
  folder.MakeFile("data/a.jpg", JpegWith(ExifBlock("2011:03:04 05:06:07", "")), kJune19);
  folder.MakeFolder("data");
  MakeFifo(folder.Host("data/pipe"));
  folder.MakeFile("data/b.jpg", JpegWith(ExifBlock("2012:01:02 03:04:05", "")), kJune19);
  Tree expected = folder.Snapshot();

  const RunResult result =
      folder.Run({folder.Program("data/a.jpg"), folder.Program("data/pipe"), folder.Program("data/b.jpg")},
                 {.timeoutSeconds = kHangLimit});

  EXPECT_TRUE(QuietSuccess(result));
  expected.Move("data/a.jpg", "data/a_20110304.jpg");
  expected.Move("data/b.jpg", "data/b_20120102.jpg");
  EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
}

// A helper is run only where nobody but the user (or root) could have put
// it: a helper planted in a folder that others may write, or one that belongs
// to another user or that others may change, is never started (the installed
// helper, if any, serves instead).
struct PlantCase {
  std::string name;
  unsigned folderMode;
  unsigned helperMode;
  bool helperOfAnotherUser;
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

class PlantedHelper : public ::testing::TestWithParam<PlantCase> {};

TEST_P(PlantedHelper, IsNeverRun) {
  const PlantCase& c = GetParam();
  if (Runner::Get().UnderWine()) GTEST_SKIP() << "the helper program of the POSIX build";
  Case folder;
  folder.MakeFolder("shared");
  folder.PlaceExecutable("Velkorane", "Velkorane", "shared");
  const std::string marker = folder.Host("planted-helper-ran");
  folder.MakeFile("shared/velkorane-capture-time", "#!/bin/sh\ntouch '" + marker + "'\nexec sleep 30\n", kJune19);
  ASSERT_EQ(0, ::chmod(folder.Host("shared/velkorane-capture-time").c_str(), c.helperMode));
  if (c.helperOfAnotherUser) {
    std::string whyNot;
    const auto user = Runner::Get().Unprivileged(whyNot);
    if (!user || !user->differsFromTest) GTEST_SKIP() << "no other user to own the helper: " << whyNot;
    GiveTo(*user, folder.Host("shared/velkorane-capture-time"));
  }
  folder.MakeFile("shared/Velkorith.ini", kMoveTaken, kJune19);
  folder.MakeFile("shared/p.jpg", JpegWith(ExifBlock("2011:03:04 05:06:07", "")), kJune19);
  ASSERT_EQ(0, ::chmod(folder.Host("shared").c_str(), c.folderMode));

  const RunResult result = folder.Run({folder.Program("shared/p.jpg")}, {.timeoutSeconds = 60});

  EXPECT_TRUE(QuietSuccess(result));
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the planted helper ran";
  // Stamped either way: by the installed helper's capture time or the last-write time.
  EXPECT_TRUE(std::filesystem::exists(folder.Host("shared/p_20110304.jpg")) ||
              std::filesystem::exists(folder.Host("shared/p_20040619.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedHelper,
                         ::testing::Values(PlantCase{"folder_everyone_may_write", 01777, 0755, false},
                                           PlantCase{"folder_its_group_may_write", 0775, 0755, false},
                                           PlantCase{"helper_others_may_change", 0755, 0757, false},
                                           PlantCase{"helper_of_another_user", 0755, 0755, true}),
                         [](const auto& info) { return info.param.name; });

// A symbolic link to the tool under another name is a renamed copy: its own
// section and its files' names, while the settings file stays beside the
// executable itself. Started by its path or by its bare name from PATH.
TEST(LinkedCopy, RunsUnderTheLinksName) {
  if (Runner::Get().UnderWine()) GTEST_SKIP() << "a link of the POSIX file system";
  for (const bool fromPath : {false, true}) {
    SCOPED_TRACE(fromPath ? "from PATH" : "by its path");
    Case folder;
    folder.PlaceExecutable("Velkorane", "Velkorane", "");
    folder.PlaceCaptureTimeHelper();
    folder.MakeFolder("bin");
    ASSERT_EQ(0, ::symlink("../Velkorane", folder.Host("bin/Photos").c_str()));
    const std::string settings =
        kMoveTaken + Lines(NewSection("Photos", "Move", {})) + Lines({"MoveStampSource=taken"});
    folder.MakeFile("Velkorith.ini", settings, kJune19);
    folder.MakeFile("data/IMG_0042.jpg", JpegWith(ExifBlock("2011:03:04 05:06:07", "")), kJune19);
    Tree expected = folder.Snapshot();

    RunOptions options;
    options.env.emplace_back("XDG_CONFIG_HOME", folder.ConfigHome());
    std::string program = folder.Host("bin/Photos");
    if (fromPath) {
      options.runnerPrefix = std::vector<std::string>{"/usr/bin/env", "PATH=" + folder.Host("bin") + ":/usr/bin:/bin"};
      program = "Photos";
    }
    const RunResult result =
        folder.runner().Run(program, {folder.Program("data/IMG_0042.jpg")}, folder.Host(""), options);

    EXPECT_TRUE(QuietSuccess(result));
    expected.Move("data/IMG_0042.jpg", "data/Photos_20110304.jpg");
    EXPECT_TRUE(SameTree(expected, folder.Snapshot()));
  }
}

}  // namespace
}  // namespace e2e
