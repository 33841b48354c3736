#include "CaptureTimes.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// A zero byte inside a text would end it early for the reader.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

void AppendDigits(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

std::string Decimal(std::uint64_t value) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return text;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
  // The one form each number has: no sign, no leading zero.
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The length of the first `count` zero-ended fields of `pending`, 0 while
// they are not all there.
std::size_t FieldsLength(std::string_view pending, int count) {
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t zero = pending.find('\0', end);
    if (zero == std::string_view::npos) return 0;
    end = zero + 1;
  }
  return end;
}

// Exactly `count` zero-ended fields, or nothing.
template <std::size_t count>
std::optional<std::array<std::string_view, count>> Fields(std::string_view message) {
  std::array<std::string_view, count> fields;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t zero = message.find('\0', begin);
    if (zero == std::string_view::npos) return std::nullopt;
    fields[i] = message.substr(begin, zero - begin);
    begin = zero + 1;
  }
  if (begin != message.size()) return std::nullopt;
  return fields;
}

constexpr int kRequestFields = 2;
constexpr int kAnswerFields = 5;

}  // namespace

// ---- a video's moment ----

std::string ExifText(const media::CalendarMoment& m) {
  std::string text;
  AppendDigits(text, m.year, 4);
  text += ':';
  AppendDigits(text, m.month, 2);
  text += ':';
  AppendDigits(text, m.day, 2);
  text += ' ';
  AppendDigits(text, m.hour, 2);
  text += ':';
  AppendDigits(text, m.minute, 2);
  text += ':';
  AppendDigits(text, m.second, 2);
  return text;
}

std::string RecordedText(const media::VideoTimes& times, const ToLocalTime& toLocal) {
  if (times.wallClock) return ExifText(times.wallClock->moment);
  if (times.utc) {
    if (const auto local = toLocal(*times.utc)) return ExifText(*local);
  }
  return std::string();
}

// ---- the wire format ----

std::string CaptureRequest(std::uint64_t number, std::string_view path) {
  std::string request = Decimal(number);
  request += '\0';
  request += path;
  request += '\0';
  return request;
}

std::string CaptureAnswer(std::uint64_t number, const CaptureTimes& times) {
  std::string answer = Decimal(number);
  answer += '\0';
  for (const std::string* text : {&times.original, &times.digitized, &times.imageOriginal, &times.recorded}) {
    answer += UpToZero(*text).substr(0, kMaxCaptureText);
    answer += '\0';
  }
  return answer;
}

std::size_t CaptureRequestLength(std::string_view pending) { return FieldsLength(pending, kRequestFields); }
std::size_t CaptureAnswerLength(std::string_view pending) { return FieldsLength(pending, kAnswerFields); }

std::optional<NumberedPath> ParseCaptureRequest(std::string_view message) {
  const auto fields = Fields<kRequestFields>(message);
  if (!fields) return std::nullopt;
  const auto number = ParseDecimal((*fields)[0]);
  if (!number) return std::nullopt;
  return NumberedPath{*number, std::string((*fields)[1])};
}

std::optional<NumberedTimes> ParseCaptureAnswer(std::string_view message) {
  const auto fields = Fields<kAnswerFields>(message);
  if (!fields) return std::nullopt;
  const auto number = ParseDecimal((*fields)[0]);
  if (!number) return std::nullopt;
  for (std::size_t i = 1; i < kAnswerFields; ++i) {
    if ((*fields)[i].size() > kMaxCaptureText) return std::nullopt;
  }
  return NumberedTimes{*number, CaptureTimes{std::string((*fields)[1]), std::string((*fields)[2]),
                                             std::string((*fields)[3]), std::string((*fields)[4])}};
}

// ---- the tool's side ----

CaptureTimeClient::~CaptureTimeClient() {
  if (running_) channel_.Finish();
}

std::uint64_t CaptureTimeClient::Waiting(std::string_view path) const {
  const auto found = numberOf_.find(std::string(path));
  return found == numberOf_.end() ? 0 : found->second;
}

std::uint64_t CaptureTimeClient::Queue(std::string_view path, std::string& batch) {
  const std::uint64_t number = ++lastRequest_;
  const std::string request = CaptureRequest(number, path);
  batch += request;
  waiting_.push_back(NumberedPath{number, std::string(path)});
  numberOf_.emplace(path, number);
  waitingBytes_ += request.size();
  return number;
}

// Adds the requests of the paths after `path` that are neither waiting nor
// answered, up to the read-ahead, once there is room for a top-up.
void CaptureTimeClient::QueueLater(std::string_view path, std::string& batch) {
  if (!later_ || waiting_.size() + kTopUp > kReadAhead) return;
  for (const std::string& next : later_(path)) {
    if (waiting_.size() >= kReadAhead || waitingBytes_ + next.size() + 32 > kReadAheadBytes) return;
    if (next.find('\0') != std::string::npos || Waiting(next) != 0 || ready_.count(next) != 0) continue;
    Queue(next, batch);
  }
}

CaptureTimes CaptureTimeClient::Read(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return CaptureTimes{};
  // An answer that came ahead holds even once the process is given up.
  if (const auto answered = ready_.find(path); answered != ready_.end()) {
    const CaptureTimes times = std::move(answered->second);
    ready_.erase(answered);
    if (running_) {
      // A send that fails here is found out by the next wait for an answer.
      std::string batch;
      QueueLater(path, batch);
      if (!batch.empty()) channel_.Send(batch, CaptureChannel::Clock::now() + perFile_);
    }
    return times;
  }
  if (givenUp_) return CaptureTimes{};
  if (!running_) {
    if (!channel_.Start()) {
      // Missing or refused: no later file would fare better.
      givenUp_ = true;
      return CaptureTimes{};
    }
    running_ = true;
    pending_.clear();
  }
  const auto deadline = CaptureChannel::Clock::now() + perFile_;
  // This file's request and the later ones in one send.
  std::string batch;
  std::uint64_t number = Waiting(path);
  if (number == 0) number = Queue(path, batch);
  QueueLater(path, batch);
  std::optional<CaptureTimes> times;
  if (batch.empty() || channel_.Send(batch, deadline)) times = AnswerFor(number, deadline);
  if (times) {
    failuresInARow_ = 0;
    return *times;
  }
  channel_.Stop();
  running_ = false;
  waiting_.clear();
  numberOf_.clear();
  waitingBytes_ = 0;
  if (++failuresInARow_ >= kFailuresInARow) givenUp_ = true;
  return CaptureTimes{};
}

// Takes answers until the one to request `number`, keeping those to the
// other requests for their files.
std::optional<CaptureTimes> CaptureTimeClient::AnswerFor(std::uint64_t number,
                                                         CaptureChannel::Clock::time_point deadline) {
  for (;;) {
    while (const std::size_t length = CaptureAnswerLength(pending_)) {
      const auto answer = length <= kMaxCaptureAnswer
                              ? ParseCaptureAnswer(std::string_view(pending_).substr(0, length))
                              : std::nullopt;
      pending_.erase(0, length);
      if (!answer) return std::nullopt;  // out of step: nothing after it can be trusted
      const auto request = std::find_if(waiting_.begin(), waiting_.end(),
                                        [&](const NumberedPath& r) { return r.number == answer->number; });
      // An answer to a request not made, or answered already, is dropped.
      if (request == waiting_.end()) continue;
      const bool asked = request->number == number;
      if (!asked) ready_[request->path] = answer->times;
      waitingBytes_ -= Decimal(request->number).size() + request->path.size() + 2;
      numberOf_.erase(request->path);
      waiting_.erase(request);
      if (asked) return answer->times;
    }
    if (pending_.size() > kMaxCaptureAnswer) return std::nullopt;
    if (!channel_.Receive(pending_, deadline)) return std::nullopt;
  }
}

}  // namespace platform
