// The capture-time reader's wire format, read by both sides: the input as
// what a misbehaving reader sends back to the tool (in pieces of the sizes
// its first bytes say), and as the requests the reader is sent.
//
// Properties:
// - The tool's side never hangs and never holds more than one answer's
//   bytes; whatever it hands back has texts of at most kMaxCaptureText
//   bytes, and it gives the reader up after kFailuresInARow failures.
// - A message that parses is exactly the message its fields make again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "CaptureTimes.h"
#include "FuzzSupport.h"

namespace {

using platform::CaptureChannel;

// A reader whose answers are the input, handed over in pieces.
struct ScriptedReader : CaptureChannel {
  std::string_view input;
  std::size_t piece = 1;

  bool Start() override { return true; }
  void Stop() override {}
  bool Send(std::string_view, Clock::time_point) override { return true; }
  bool Receive(std::string& into, Clock::time_point) override {
    if (input.empty()) return false;
    const std::size_t count = std::min(piece, input.size());
    into.append(input.substr(0, count));
    input.remove_prefix(count);
    if (into.size() > platform::kMaxCaptureAnswer + 4096) fuzz::Fail("the tool holds more than one answer");
    return true;
  }
};

void CheckTexts(const platform::CaptureTimes& times) {
  for (const std::string* text : {&times.original, &times.digitized, &times.imageOriginal, &times.recorded}) {
    if (text->size() > platform::kMaxCaptureText) fuzz::Fail("a text longer than an answer holds", {{"text", *text}});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (!bytes.empty()) {
    ScriptedReader reader;
    reader.piece = 1 + static_cast<unsigned char>(bytes[0]) % 64;
    reader.input = bytes.substr(1);
    platform::CaptureTimeClient client(reader, std::chrono::milliseconds(0));
    for (int file = 0; file < 8 && !client.GivenUp(); ++file) CheckTexts(client.Read("/p/" + std::to_string(file)));
    if (reader.input.empty() && !client.GivenUp()) {
      // Nothing more to receive: each further file fails.
      for (int file = 0; file < platform::CaptureTimeClient::kFailuresInARow; ++file) client.Read("/q");
      if (!client.GivenUp()) fuzz::Fail("a reader that keeps failing is never given up");
    }
  }

  if (const std::size_t length = platform::CaptureAnswerLength(bytes)) {
    const std::string_view message = bytes.substr(0, length);
    if (const auto answer = platform::ParseCaptureAnswer(message)) {
      CheckTexts(answer->times);
      if (platform::CaptureAnswer(answer->number, answer->times) != message) {
        fuzz::Fail("an answer that its fields do not make again", {{"answer", message}});
      }
    }
  }
  if (const std::size_t length = platform::CaptureRequestLength(bytes)) {
    const std::string_view message = bytes.substr(0, length);
    if (const auto request = platform::ParseCaptureRequest(message)) {
      if (platform::CaptureRequest(request->number, request->path) != message) {
        fuzz::Fail("a request that its fields do not make again", {{"request", message}});
      }
    }
  }
  return 0;
}
