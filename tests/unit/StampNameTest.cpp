#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "StampName.h"

using namespace stamp;
using textutil::CodePage;

namespace {

const platform::PathStyle kWindows{"\\:", '\\', ".exe", false};

StampSettings Settings(bool prefix) {
  StampSettings settings;
  settings.Prefix = prefix ? 1 : 0;
  return settings;
}

TEST(TargetForm, SuffixAndPrefixFormsWithNumbers) {
  const struct {
    const char* source;
    bool prefix;
    std::int32_t number;
    const char* target;
  } cases[] = {
      {"C:\\Data\\report.txt", false, 0, "C:\\Data\\report_20040619.txt"},
      {"C:\\Data\\report.txt", false, 1, "C:\\Data\\report_20040619-01.txt"},
      {"C:\\Data\\report.txt", false, 100, "C:\\Data\\report_20040619-100.txt"},
      {"C:\\Data\\report.txt", true, 0, "C:\\Data\\20040619_report.txt"},
      {"C:\\Data\\report.txt", true, 1, "C:\\Data\\20040619_report-01.txt"},
      {"C:\\Data\\README", false, 0, "C:\\Data\\README_20040619"},
      {"C:\\Data\\README", false, 1, "C:\\Data\\README_20040619-01"},
      {"C:\\Data\\README", true, 0, "C:\\Data\\20040619_README"},
      {"C:\\Data\\README", true, 1, "C:\\Data\\20040619_README-01"},
      {"C:\\Data\\report.final.txt", false, 0, "C:\\Data\\report.final_20040619.txt"},
      {"C:\\Data\\report.final.txt", true, 1, "C:\\Data\\20040619_report.final-01.txt"},
      {"C:\\Data\\.profile", false, 0, "C:\\Data\\_20040619.profile"},
      {"C:\\Data\\.profile", true, 0, "C:\\Data\\20040619_.profile"},
      {"C:\\Data\\.profile", true, 1, "C:\\Data\\20040619_-01.profile"},
      {"C:\\my.data\\notes", false, 0, "C:\\my.data\\notes_20040619"},
  };
  for (const auto& c : cases) {
    const auto pieces = SplitPath(kWindows, CodePage::SingleByte(), c.source);
    EXPECT_EQ(TargetForm(pieces, Settings(c.prefix), "20040619", c.number), c.target)
        << c.source << " prefix " << c.prefix << " number " << c.number;
  }
}

TEST(TargetForm, SeparatorsMayBeLongerTexts) {
  StampSettings settings;
  settings.StampCharacter = " - ";
  settings.SeparatorNoCharacter = " #";
  const auto pieces = SplitPath(kWindows, CodePage::SingleByte(), "C:\\a\\b.txt");
  EXPECT_EQ(TargetForm(pieces, settings, "2004", 7), "C:\\a\\b - 2004 #07.txt");
}

// The names a folder holds, asked for one at a time. A numbering that asks
// for a name twice or runs on past `bound` names fails the test, and the
// callback says "free" so that it ends instead of hanging.
class Folder {
 public:
  Folder(std::vector<std::string> taken, std::size_t bound = 1000) : taken_(std::move(taken)), bound_(bound) {}
  bool operator()(const std::string& path) {
    if (std::find(asked_.begin(), asked_.end(), path) != asked_.end()) {
      ADD_FAILURE() << "asked twice for " << path;
      return false;
    }
    asked_.push_back(path);
    if (asked_.size() > bound_) {
      ADD_FAILURE() << "the numbering runs on past " << bound_ << " names";
      return false;
    }
    return std::find(taken_.begin(), taken_.end(), path) != taken_.end();
  }
  const std::vector<std::string>& Asked() const { return asked_; }

 private:
  std::vector<std::string> taken_;
  std::size_t bound_;
  std::vector<std::string> asked_;
};

TEST(PlanTarget, NumbersUntilFreeFromTheFormAsked) {
  const auto pieces = SplitPath(kWindows, CodePage::SingleByte(), "C:\\Data\\report.txt");
  const auto plan = [&](std::int32_t from, std::vector<std::string> taken) {
    Folder folder(std::move(taken));
    const PlannedTarget planned =
        PlanTarget(pieces, Settings(false), "20040619", from, [&](const std::string& p) { return folder(p); });
    return std::make_pair(planned.target + " #" + std::to_string(planned.number), folder.Asked().size());
  };
  EXPECT_EQ(plan(0, {}), std::make_pair(std::string("C:\\Data\\report_20040619.txt #0"), std::size_t{1}));
  EXPECT_EQ(plan(0, {"C:\\Data\\report_20040619.txt", "C:\\Data\\report_20040619-01.txt"}),
            std::make_pair(std::string("C:\\Data\\report_20040619-02.txt #2"), std::size_t{3}));
  // After a name taken at the moment of the action: on from the next number,
  // the lower ones not asked again.
  EXPECT_EQ(plan(4, {"C:\\Data\\report_20040619-04.txt"}),
            std::make_pair(std::string("C:\\Data\\report_20040619-05.txt #5"), std::size_t{2}));
}

// The file's own name is taken like any other name: an executable kept as
// Backup sent its own result, or a stamp that gives the file's own name,
// leads to a numbered form, which is a name of its own.
TEST(PlanTarget, TheFilesOwnNameIsTaken) {
  const auto own = SplitPath(kWindows, CodePage::SingleByte(), "C:\\Data\\Backup.txt");
  Folder backup({"C:\\Data\\Backup_20040619.txt"});
  EXPECT_EQ(PlanTarget(own, Settings(false), "20040619", 0, [&](const std::string& p) { return backup(p); }).target,
            "C:\\Data\\Backup_20040619-01.txt");
  Folder prefixed({"C:\\Data\\20040619_Backup.txt"});
  const auto ownPrefixed = SplitPath(kWindows, CodePage::SingleByte(), "C:\\Data\\Backup.txt");
  EXPECT_EQ(PlanTarget(ownPrefixed, Settings(true), "20040619", 0, [&](const std::string& p) { return prefixed(p); })
                .target,
            "C:\\Data\\20040619_Backup-01.txt");
  StampSettings empty = Settings(false);
  empty.StampCharacter = "";
  const auto readme = SplitPath(kWindows, CodePage::SingleByte(), "C:\\Data\\README");
  Folder folder({"C:\\Data\\README"});
  EXPECT_EQ(PlanTarget(readme, empty, "", 0, [&](const std::string& p) { return folder(p); }).target,
            "C:\\Data\\README-01");
}

// Every name taken for a long stretch: each asked once, in order, and the
// first free one is the plan. A numbering that never moves on, or repeats
// itself, fails here in bounded time instead of hanging the suite.
TEST(PlanTarget, LongRunOfTakenNamesEnds) {
  const auto pieces = SplitPath(kWindows, CodePage::SingleByte(), "C:\\Data\\report.txt");
  std::vector<std::string> taken = {"C:\\Data\\report_20040619.txt"};
  for (int n = 1; n < 500; ++n) taken.push_back(TargetForm(pieces, Settings(false), "20040619", n));
  Folder folder(taken, 600);
  const PlannedTarget planned =
      PlanTarget(pieces, Settings(false), "20040619", 0, [&](const std::string& p) { return folder(p); });
  EXPECT_EQ(planned.target, "C:\\Data\\report_20040619-500.txt");
  EXPECT_EQ(planned.number, 500);
  EXPECT_EQ(folder.Asked().size(), 501u);
}

TEST(FolderChain, OutermostFirstAndTrailBytesAreNoSeparators) {
  using Chain = std::vector<std::string>;
  EXPECT_EQ(FolderChain(CodePage::SingleByte(), kWindows, "C:\\Data\\", "old"),
            (Chain{"C:\\Data\\old"}));
  EXPECT_EQ(FolderChain(CodePage::SingleByte(), kWindows, "C:\\Data\\", "a\\b\\c"),
            (Chain{"C:\\Data\\a", "C:\\Data\\a\\b", "C:\\Data\\a\\b\\c"}));
  // ソ\x: the second byte of ソ is no separator in code page 932.
  EXPECT_EQ(FolderChain(CodePage::Cp932(), kWindows, "C:\\", "\x83\x5C\\x"),
            (Chain{"C:\\\x83\x5C", "C:\\\x83\x5C\\x"}));
  EXPECT_EQ(FolderChain(CodePage::SingleByte(), kWindows, "C:\\", "\x83\x5C\\x"),
            (Chain{"C:\\\x83", "C:\\\x83\x5C", "C:\\\x83\x5C\\x"}));
  // On POSIX every "/" byte separates, also right after a lead byte.
  const platform::PathStyle posix{"/", '/', "", true};
  EXPECT_EQ(FolderChain(CodePage::Cp932(), posix, "/d/", "\x83/x"), (Chain{"/d/\x83", "/d/\x83/x"}));
}

TEST(PackedLastWrite, YearRangeAndEvenSeconds) {
  EXPECT_FALSE(PackedLastWrite({1979, 12, 31, 23, 59, 59}));
  EXPECT_FALSE(PackedLastWrite({2108, 1, 1, 0, 0, 0}));
  const auto first = PackedLastWrite({1980, 1, 1, 0, 0, 1});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->second, 0);
  const auto last = PackedLastWrite({2107, 12, 31, 23, 59, 59});
  ASSERT_TRUE(last);
  EXPECT_EQ(last->second, 58);
  const auto june = PackedLastWrite({2004, 6, 19, 14, 35, 27});
  ASSERT_TRUE(june);
  EXPECT_EQ(june->year, 2004);
  EXPECT_EQ(june->month, 6);
  EXPECT_EQ(june->day, 19);
  EXPECT_EQ(june->hour, 14);
  EXPECT_EQ(june->minute, 35);
  EXPECT_EQ(june->second, 26);
}

// The whole plan: the executable-name rule, the subfolder and the numbering,
// built on one another in that order.
TEST(PlanStamp, NameRuleSubfolderAndNumbering) {
  struct Row {
    const char* what;
    const char* exeBaseName;
    bool runsUnderOtherName;
    bool originalFileName;
    bool prefix;
    const char* moveFolder;
    std::vector<std::string> taken;
    std::vector<std::string> folders;
    const char* target;
  };
  const Row rows[] = {
      {"plain", "Velkorane", false, false, false, "", {}, {}, "C:\\Data\\report_20040619.txt"},
      {"taken", "Velkorane", false, false, false, "", {"C:\\Data\\report_20040619.txt"}, {},
       "C:\\Data\\report_20040619-01.txt"},
      {"another name", "backup", true, false, false, "", {}, {}, "C:\\Data\\backup_20040619.txt"},
      {"another name, own name kept", "backup", true, true, false, "", {}, {}, "C:\\Data\\report_20040619.txt"},
      {"subfolder", "Velkorane", false, false, false, "old", {}, {"C:\\Data\\old"},
       "C:\\Data\\old\\report_20040619.txt"},
      {"another name, subfolder, prefix", "backup", true, false, true, "old", {}, {"C:\\Data\\old"},
       "C:\\Data\\old\\20040619_backup.txt"},
      {"nested subfolder, taken", "Velkorane", false, false, false, "a\\b",
       {"C:\\Data\\a\\b\\report_20040619.txt"}, {"C:\\Data\\a", "C:\\Data\\a\\b"},
       "C:\\Data\\a\\b\\report_20040619-01.txt"},
  };
  for (const Row& row : rows) {
    ProgramIdentity identity;
    identity.Name = "Velkorane";
    DeriveIdentity(identity, kWindows, CodePage::SingleByte(), std::string("C:\\T\\") + row.exeBaseName + ".exe");
    StampSettings settings = Settings(row.prefix);
    settings.OriginalFileName = row.originalFileName;
    settings.MoveFolder = row.moveFolder;
    const auto isTaken = [&](const std::string& path) {
      return std::find(row.taken.begin(), row.taken.end(), path) != row.taken.end();
    };
    const StampPlan plan = PlanStamp(kWindows, CodePage::SingleByte(), "C:\\Data\\report.txt", identity,
                                     row.runsUnderOtherName, settings, "20040619", isTaken);
    EXPECT_EQ(plan.folders, row.folders) << row.what;
    EXPECT_EQ(plan.target, row.target) << row.what;
    EXPECT_EQ(TargetForm(plan.pieces, settings, "20040619", plan.number), row.target) << row.what;
  }
}

// A moment of a picture's metadata: the EXIF form, and a real moment.
TEST(ExifMoment, FormAndRealMoments) {
  const struct {
    std::string text;
    bool real;
  } cases[] = {
      {"2004:06:19 14:35:27", true},
      {std::string("2004:06:19 14:35:27\0", 20), true},  // the tag's own zero byte
      {"2004:06:19 14:35:27  ", true},
      {"2004:02:29 00:00:00", true},   // a leap day
      {"2000:02:29 12:00:00", true},   // a century with one
      {"2100:02:29 00:00:00", false},  // no leap day in 2100
      {"2004:06:00 12:00:00", false},
      {"2004:06:19 14:35:60", false},
      {"2004:06:31 12:00:00", false},
      {"2004:13:01 12:00:00", false},
      {"2004:00:10 12:00:00", false},
      {"2004:06:19 24:00:00", false},
      {"2004:06:19 14:60:00", false},
      {"0000:00:00 00:00:00", false},
      {"    :  :     :  :  ", false},  // how some cameras write an unknown moment
      {"2004-06-19 14:35:27", false},
      {"2004:06:19", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ExifMoment(c.text).has_value(), c.real) << c.text;
  const auto moment = ExifMoment("2011:03:04 05:06:07");
  ASSERT_TRUE(moment);
  EXPECT_EQ(moment->year, 2011);
  EXPECT_EQ(moment->month, 3);
  EXPECT_EQ(moment->day, 4);
  EXPECT_EQ(moment->hour, 5);
  EXPECT_EQ(moment->minute, 6);
  EXPECT_EQ(moment->second, 7);
}

// The first real moment in the order of the tags, each taken with its own
// second; a moment outside the years a stamp holds counts as none.
TEST(CaptureMoment, FirstRealMomentInTheOrderOfTheTags) {
  const std::string k2011 = "2011:03:04 05:06:07";
  const std::string k2012 = "2012:01:02 03:04:05";
  const std::string k2013 = "2013:05:06 07:08:09";
  const std::string k2014 = "2014:07:08 09:10:11";
  const struct {
    platform::CaptureTimes times;
    std::string moment;  // "" for none
  } cases[] = {
      {{k2011, k2012, k2013, k2014}, k2011},
      {{"", k2012, k2013, k2014}, k2012},
      {{"", "", k2013, k2014}, k2013},
      {{"", "", "", k2014}, k2014},
      {{"garbage", "0000:00:00 00:00:00", "    :  :     :  :  ", k2014}, k2014},
      {{"1970:01:01 00:00:00", "", k2013}, k2013},
      {{"1979:12:31 23:59:59", "2108:01:01 00:00:00", "", ""}, ""},
      {{"1980:01:01 00:00:01", "", "", ""}, "1980:01:01 00:00:01"},
      {{"2107:12:31 23:59:59", "", "", ""}, "2107:12:31 23:59:59"},
      {{"", "", "", ""}, ""},
  };
  for (const auto& c : cases) {
    const auto when = CaptureMoment(c.times);
    std::string moment;
    if (when) {
      char text[32];
      std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", when->year, when->month, when->day,
                    when->hour, when->minute, when->second);
      moment = text;
    }
    EXPECT_EQ(moment, c.moment) << c.times.original << " | " << c.times.digitized << " | " << c.times.imageOriginal
                                << " | " << c.times.recorded;
  }
}

}  // namespace
