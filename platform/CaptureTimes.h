// The moments a picture's or a video's metadata says it was taken; the wire
// format of the process that reads them apart from the tool (a helper program
// on Linux, a child of the tool itself on Windows); and the tool's side of
// that conversation, which both builds share.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VideoTimes.h"

namespace platform {

// The texts of a file's capture times, each in the EXIF form
// ("2004:06:19 14:35:27") as the file holds it, in the order they are taken;
// empty where a tag is absent, the file holds no metadata, the system cannot
// read it, or the reader fails in any way.
struct CaptureTimes {
  std::string original;       // Exif.Photo.DateTimeOriginal
  std::string digitized;      // Exif.Photo.DateTimeDigitized
  std::string imageOriginal;  // Exif.Image.DateTimeOriginal: the first directory's, where some cameras put it
  // A video's moment, in local wall-clock time (RecordedText).
  std::string recorded;
};

// This system's reading of `path`. Never fails.
CaptureTimes ReadSystemCaptureTimes(const std::string& path);

// ---- a video's moment ----

// A moment in the EXIF form.
std::string ExifText(const media::CalendarMoment& moment);

// Converts a UTC moment to local time by the zone's rules of that date;
// nothing where the system cannot say.
using ToLocalTime = std::function<std::optional<media::CalendarMoment>(const media::CalendarMoment& utc)>;

// A video's moment as `recorded` holds it: the camera's own clock where the
// container keeps it (Apple's creation date, its wall time as written
// whatever its offset, so that a Live Photo's video is dated like its
// picture; an AVI's IDIT), else the container's UTC moment in local time;
// empty where the video holds neither.
std::string RecordedText(const media::VideoTimes& times, const ToLocalTime& toLocal);

// ---- the wire format ----
// A request is its number in decimal, a zero byte, the path, a zero byte. An
// answer is the number of the request it answers, then the four texts of
// CaptureTimes in their order, each field ended by a zero byte.

// What the reader cuts each text to: a capture time is 19 bytes, and a
// camera that pads it with blanks still gives a readable text.
inline constexpr std::size_t kMaxCaptureText = 64;
// An answer longer than this is out of step with the format.
inline constexpr std::size_t kMaxCaptureAnswer = 32 + 4 * (kMaxCaptureText + 1);

std::string CaptureRequest(std::uint64_t number, std::string_view path);

// Each text cut at a zero byte and at kMaxCaptureText bytes.
std::string CaptureAnswer(std::uint64_t number, const CaptureTimes& times);

// The length of the complete request or answer at the front of `pending`; 0
// while it is not complete.
std::size_t CaptureRequestLength(std::string_view pending);
std::size_t CaptureAnswerLength(std::string_view pending);

struct NumberedPath {
  std::uint64_t number = 0;
  std::string path;
};
struct NumberedTimes {
  std::uint64_t number = 0;
  CaptureTimes times;
};

// One whole request or answer, or nothing where `message` is not exactly one
// (a number that is no decimal of 1 to 20 digits, a text longer than the
// reader sends).
std::optional<NumberedPath> ParseCaptureRequest(std::string_view message);
std::optional<NumberedTimes> ParseCaptureAnswer(std::string_view message);

// ---- the tool's side ----

// The reading process as the tool sees it: a byte stream both ways.
class CaptureChannel {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~CaptureChannel() = default;
  // Starts the process; false where it cannot be started.
  virtual bool Start() = 0;
  // Ends the process, whatever it is doing.
  virtual void Stop() = 0;
  // Ends a process that waits for its next request, once no more will come:
  // by default as Stop does.
  virtual void Finish() { Stop(); }
  // Sends all of `bytes` by `deadline`.
  virtual bool Send(std::string_view bytes, Clock::time_point deadline) = 0;
  // Appends to `into` what arrives, at least one byte and at most a few
  // kilobytes, waiting until `deadline` at most; false at the deadline, at
  // the end of the stream and on any failure.
  virtual bool Receive(std::string& into, Clock::time_point deadline) = 0;
};

// The paths likely to be asked for after `path`, in order (the run's later
// arguments), which the client asks about ahead so that the process reads
// while the tool works; empty where none are known.
using LaterPaths = std::function<std::vector<std::string>(std::string_view path)>;

// Requests answered in order, each file with one deadline for its whole
// answer from the moment it is asked for; an answer to a request not made
// (or made and answered already) is dropped. A process that fails (no answer
// by the deadline, an answer out of step, its end) costs that file its
// capture time and is started afresh for the next one; after
// kFailuresInARow failures in a row, or when it cannot be started at all,
// it is not asked again in this run. With `later`, up to kReadAhead requests
// (of at most kReadAheadBytes together, far below what the stream holds, so
// that the tool never waits to send) are sent ahead of the file asked for,
// topped up kTopUp at a time: the process always has work queued, and is
// woken once for many files.
class CaptureTimeClient {
 public:
  static constexpr int kFailuresInARow = 3;
  static constexpr std::size_t kReadAhead = 256;
  static constexpr std::size_t kTopUp = 32;
  static constexpr std::size_t kReadAheadBytes = 64 * 1024;

  CaptureTimeClient(CaptureChannel& channel, std::chrono::milliseconds perFile, LaterPaths later = {})
      : channel_(channel), perFile_(perFile), later_(std::move(later)) {}
  ~CaptureTimeClient();
  CaptureTimeClient(const CaptureTimeClient&) = delete;
  CaptureTimeClient& operator=(const CaptureTimeClient&) = delete;

  // The capture times of `path`; empty on any failure. A path holding a zero
  // byte is not sent.
  CaptureTimes Read(std::string_view path);

  bool GivenUp() const { return givenUp_; }

 private:
  // Adds a request to `batch`, which is then to be sent; its number.
  std::uint64_t Queue(std::string_view path, std::string& batch);
  void QueueLater(std::string_view path, std::string& batch);
  std::optional<CaptureTimes> AnswerFor(std::uint64_t number, CaptureChannel::Clock::time_point deadline);
  // The number of the request of `path` that is waiting for its answer, or 0.
  std::uint64_t Waiting(std::string_view path) const;

  CaptureChannel& channel_;
  std::chrono::milliseconds perFile_;
  LaterPaths later_;
  bool running_ = false;
  bool givenUp_ = false;
  int failuresInARow_ = 0;
  std::uint64_t lastRequest_ = 0;
  std::string pending_;
  // Requests sent and not yet answered, in order, their numbers by path, and
  // their bytes.
  std::deque<NumberedPath> waiting_;
  std::unordered_map<std::string, std::uint64_t> numberOf_;
  std::size_t waitingBytes_ = 0;
  // Answers received ahead of their asking, by path.
  std::map<std::string, CaptureTimes, std::less<>> ready_;
};

}  // namespace platform
