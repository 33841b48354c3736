#include "CaptureTimes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

using namespace platform;

const CaptureTimes kTimes{"2004:06:19 14:35:27", "2004:06:20 08:00:00", "2004:06:21 09:00:00",
                          "2004:06:22 10:00:00"};

// ---- the wire format ----

TEST(CaptureWire, MessagesComeBackAsTheyWent) {
  const CaptureTimes answers[] = {kTimes, {}, {"x", "", "", ""}, {"", "", "", "y"}, {"", "", "z", ""}};
  for (const std::uint64_t number : {std::uint64_t{1}, std::uint64_t{907}, UINT64_MAX}) {
    for (const CaptureTimes& times : answers) {
      const std::string answer = CaptureAnswer(number, times);
      ASSERT_EQ(CaptureAnswerLength(answer), answer.size());
      const auto parsed = ParseCaptureAnswer(answer);
      ASSERT_TRUE(parsed.has_value()) << number;
      EXPECT_EQ(parsed->number, number);
      EXPECT_EQ(parsed->times.original, times.original);
      EXPECT_EQ(parsed->times.digitized, times.digitized);
      EXPECT_EQ(parsed->times.imageOriginal, times.imageOriginal);
      EXPECT_EQ(parsed->times.recorded, times.recorded);
    }
    const std::string request = CaptureRequest(number, "/p/a b.jpg");
    ASSERT_EQ(CaptureRequestLength(request), request.size());
    const auto parsed = ParseCaptureRequest(request);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->number, number);
    EXPECT_EQ(parsed->path, "/p/a b.jpg");
  }
  EXPECT_EQ(CaptureRequest(12, "/p/a.jpg"), std::string("12\0/p/a.jpg\0", 12));
}

// The reader cuts every text to what the format allows, at a zero byte
// too, so that a padded value is still answered and the answer keeps its
// form.
TEST(CaptureWire, TextsAreCut) {
  const std::string padded = "2004:06:19 14:35:27" + std::string(100000, ' ');
  const auto parsed = ParseCaptureAnswer(CaptureAnswer(3, {padded, std::string("2004\0xx", 7), "", ""}));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->times.original, padded.substr(0, kMaxCaptureText));
  EXPECT_EQ(parsed->times.digitized, "2004");
  EXPECT_LE(CaptureAnswer(UINT64_MAX, {padded, padded, padded, padded}).size(), kMaxCaptureAnswer);
}

TEST(CaptureWire, WhatIsNoMessage) {
  const std::string longText(kMaxCaptureText + 1, '1');
  for (const std::string& answer : {
           std::string(), std::string("1\0a\0b\0c", 7),           // incomplete
           std::string("1\0a\0b\0c\0d\0e", 11),                    // longer
           std::string("\0a\0b\0c\0d\0", 10),                      // no number
           std::string("x\0a\0b\0c\0d\0", 11),                     // no decimal
           std::string("-1\0a\0b\0c\0d\0", 12),                    // a sign
           std::string("01\0a\0b\0c\0d\0", 12),                    // a leading zero
           std::string("18446744073709551616\0a\0b\0c\0d\0", 28),  // past 64 bits
           "1" + std::string(1, '\0') + longText + std::string("\0\0\0\0", 4),
       }) {
    EXPECT_FALSE(ParseCaptureAnswer(answer).has_value()) << answer.size();
  }
  for (const std::string& request : {std::string("1\0", 2), std::string("1\0/a\0/b\0", 8),
                                     std::string("a\0/a\0", 5), std::string("\0/a\0", 4)}) {
    EXPECT_FALSE(ParseCaptureRequest(request).has_value()) << request.size();
  }
}

TEST(CaptureWire, TheLengthIsThatOfTheFirstCompleteMessage) {
  const std::string first = CaptureAnswer(1, kTimes);
  const std::string both = first + CaptureAnswer(2, {});
  EXPECT_EQ(CaptureAnswerLength(both), first.size());
  EXPECT_EQ(CaptureAnswerLength(first.substr(0, first.size() - 1)), 0u);
  EXPECT_EQ(CaptureRequestLength(std::string("7\0/a", 4)), 0u);
  EXPECT_EQ(CaptureRequestLength(std::string("7\0/a\0" "8\0", 7)), 5u);
}

// ---- a video's moment ----

TEST(RecordedText, CameraClockElseUtcInLocalTime) {
  const media::CalendarMoment utc{2023, 7, 13, 3, 50, 25};
  const media::WallClockTime camera{{2023, 7, 12, 20, 50, 25}, -7 * 60};
  // A zone five hours west.
  const ToLocalTime west = [](const media::CalendarMoment& m) -> std::optional<media::CalendarMoment> {
    return media::CalendarMoment{m.year, m.month, m.day - 1, m.hour + 19, m.minute, m.second};
  };
  const ToLocalTime unknown = [](const media::CalendarMoment&) { return std::optional<media::CalendarMoment>(); };
  EXPECT_EQ(RecordedText({utc, camera}, west), "2023:07:12 20:50:25");
  EXPECT_EQ(RecordedText({std::nullopt, camera}, unknown), "2023:07:12 20:50:25");
  EXPECT_EQ(RecordedText({utc, std::nullopt}, west), "2023:07:12 22:50:25");
  EXPECT_EQ(RecordedText({utc, std::nullopt}, unknown), "");
  EXPECT_EQ(RecordedText({}, west), "");
  EXPECT_EQ(ExifText({7, 1, 2, 3, 4, 5}), "0007:01:02 03:04:05");
}

// ---- the tool's side ----

// A reading process held in memory. `respond` is what it sends back for
// the nth request of the run; nothing sent is silence until the deadline.
// Received bytes arrive a few at a time.
struct FakeReader : CaptureChannel {
  std::function<std::string(int nth, const NumberedPath& request)> respond;
  bool startable = true;
  int starts = 0;
  int stops = 0;
  int finishes = 0;
  int requests = 0;
  bool running = false;
  std::string outgoing;
  // The deadlines that one request's receptions were given.
  std::set<Clock::time_point> deadlines;

  bool Start() override {
    if (!startable) return false;
    ++starts;
    running = true;
    outgoing.clear();
    return true;
  }
  void Stop() override {
    ++stops;
    running = false;
  }
  void Finish() override {
    ++finishes;
    running = false;
  }
  bool Send(std::string_view bytes, Clock::time_point) override {
    EXPECT_TRUE(running);
    deadlines.clear();
    while (!bytes.empty()) {
      const std::size_t length = CaptureRequestLength(bytes);
      const auto request = ParseCaptureRequest(bytes.substr(0, length));
      EXPECT_TRUE(request.has_value());
      if (!request) return false;
      bytes.remove_prefix(length);
      ++requests;
      outgoing += respond(requests, *request);
    }
    return true;
  }
  bool Receive(std::string& into, Clock::time_point deadline) override {
    deadlines.insert(deadline);
    if (outgoing.empty()) return false;
    const std::size_t count = std::min<std::size_t>(7, outgoing.size());
    into += outgoing.substr(0, count);
    outgoing.erase(0, count);
    return true;
  }
};

std::string Answer(const NumberedPath& request) { return CaptureAnswer(request.number, {request.path, "", "", ""}); }

constexpr std::chrono::milliseconds kPerFile{5000};

TEST(CaptureTimeClient, OneReaderServesTheRun) {
  FakeReader reader;
  reader.respond = [](int, const NumberedPath& request) { return Answer(request); };
  CaptureTimeClient client(reader, kPerFile);
  for (const std::string path : {"/a.jpg", "/b.jpg", "/c.mp4"}) EXPECT_EQ(client.Read(path).original, path);
  EXPECT_EQ(reader.starts, 1);
  EXPECT_EQ(reader.stops, 0);
  // One deadline for the whole answer, however many pieces it came in.
  EXPECT_EQ(reader.deadlines.size(), 1u);
}

// Failures are counted in a row: a reader that fails is started afresh, and
// one answer clears the count.
TEST(CaptureTimeClient, FailuresInARowThenGivenUp) {
  const struct {
    const char* what;
    std::function<std::string(const NumberedPath&)> respond;
  } failures[] = {
      {"silence", [](const NumberedPath&) { return std::string(); }},
      {"out of step", [](const NumberedPath&) { return std::string("nonsense\0\0\0\0\0", 13); }},
      {"oversized", [](const NumberedPath& r) {
         return std::to_string(r.number) + '\0' + std::string(100000, '7') + std::string("\0\0\0\0", 4);
       }},
      {"cut short", [](const NumberedPath& r) { return Answer(r).substr(0, 5); }},
  };
  for (const auto& failure : failures) {
    // Files 1 and 2 fail, 3 is answered, 4 to 6 fail: given up after the
    // sixth, the seventh not asked.
    FakeReader reader;
    reader.respond = [&failure](int nth, const NumberedPath& request) {
      return nth == 3 ? Answer(request) : failure.respond(request);
    };
    CaptureTimeClient client(reader, kPerFile);
    for (int file = 1; file <= 7; ++file) {
      const std::string path = "/" + std::to_string(file);
      EXPECT_EQ(client.Read(path).original, file == 3 ? path : "") << failure.what << " " << file;
      EXPECT_EQ(client.GivenUp(), file >= 6) << failure.what << " " << file;
    }
    // A fresh start for every file after a failure; the answered one's
    // start served file 4 too.
    EXPECT_EQ(reader.starts, 5) << failure.what;
    EXPECT_EQ(reader.requests, 6) << failure.what;
  }
}

TEST(CaptureTimeClient, AReaderThatCannotStartIsGivenUpAtOnce) {
  FakeReader reader;
  reader.startable = false;
  reader.respond = [](int, const NumberedPath& request) { return Answer(request); };
  CaptureTimeClient client(reader, kPerFile);
  EXPECT_EQ(client.Read("/a.jpg").original, "");
  EXPECT_TRUE(client.GivenUp());
  reader.startable = true;
  EXPECT_EQ(client.Read("/b.jpg").original, "");
  EXPECT_EQ(reader.starts, 0);
}

// An answer to any other request (one never asked, an earlier number) is
// dropped, and the file still gets its own.
TEST(CaptureTimeClient, AnswersToOtherRequestsAreDropped) {
  FakeReader reader;
  reader.respond = [](int, const NumberedPath& request) {
    return CaptureAnswer(request.number + 1, {"unasked", "", "", ""}) +
           CaptureAnswer(request.number - 1, {"earlier", "", "", ""}) + Answer(request);
  };
  CaptureTimeClient client(reader, kPerFile);
  EXPECT_EQ(client.Read("/a.jpg").original, "/a.jpg");
  EXPECT_EQ(client.Read("/b.jpg").original, "/b.jpg");
  EXPECT_EQ(reader.starts, 1);
}

// The paths after `path` among `paths`, as the run's later arguments.
LaterPaths After(const std::vector<std::string>& paths) {
  return [paths](std::string_view path) {
    const auto at = std::find(paths.begin(), paths.end(), path);
    return at == paths.end() ? std::vector<std::string>() : std::vector<std::string>(at + 1, paths.end());
  };
}

const std::vector<std::string> kFive = {"/1", "/2", "/3", "/4", "/5"};

// The later files are asked about with the first, and their answers wait
// for them.
TEST(CaptureTimeClient, LaterFilesAreAskedAhead) {
  FakeReader reader;
  reader.respond = [](int, const NumberedPath& request) { return Answer(request); };
  CaptureTimeClient client(reader, kPerFile, After(kFive));
  EXPECT_EQ(client.Read("/1").original, "/1");
  EXPECT_EQ(reader.requests, 5);
  for (const std::string path : {"/2", "/3", "/4", "/5"}) EXPECT_EQ(client.Read(path).original, path);
  EXPECT_EQ(reader.requests, 5);
  EXPECT_EQ(reader.starts, 1);
  // A file asked for again is asked again.
  EXPECT_EQ(client.Read("/2").original, "/2");
  EXPECT_GT(reader.requests, 5);
}

// A reader that stalls on a file asked about ahead costs that file alone:
// the answers before it are kept, and the files after it are asked afresh.
TEST(CaptureTimeClient, AStallAheadCostsItsFileAlone) {
  FakeReader reader;
  reader.respond = [&reader](int, const NumberedPath& request) {
    return reader.starts == 1 && request.path >= "/3" ? std::string() : Answer(request);
  };
  CaptureTimeClient client(reader, kPerFile, After(kFive));
  for (const std::string path : {"/1", "/2", "/3", "/4", "/5"}) {
    EXPECT_EQ(client.Read(path).original, path == "/3" ? "" : path) << path;
  }
  EXPECT_EQ(reader.starts, 2);
  EXPECT_EQ(reader.requests, 7);
}

TEST(CaptureTimeClient, APathWithAZeroByteIsNotSent) {
  FakeReader reader;
  reader.respond = [](int, const NumberedPath& request) { return Answer(request); };
  CaptureTimeClient client(reader, kPerFile);
  EXPECT_EQ(client.Read(std::string("/a\0b", 4)).original, "");
  EXPECT_EQ(reader.requests, 0);
  EXPECT_FALSE(client.GivenUp());
}

TEST(CaptureTimeClient, TheReaderEndsWithTheClient) {
  FakeReader reader;
  reader.respond = [](int, const NumberedPath& request) { return Answer(request); };
  {
    CaptureTimeClient client(reader, kPerFile);
    client.Read("/a.jpg");
  }
  EXPECT_EQ(reader.finishes, 1);
  EXPECT_EQ(reader.stops, 0);
}

}  // namespace
