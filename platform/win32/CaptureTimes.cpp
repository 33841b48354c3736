// Capture times on Windows. A video's is read in the tool itself, by the
// project's own reader of its container. A picture's is read by the imaging
// component's metadata query reader in a child process of the tool (the same
// executable, started with an argument that no path can be), because its
// codecs, the third-party ones among them, run inside the process that asks
// them: a codec that crashes or hangs then costs that picture's capture time
// and nothing else. The conversation with the child is CaptureTimeClient's.
// A cloud file whose bytes are not on the disk is not read at all: reading
// its metadata would download it whole.
#include "CaptureTimes.h"

#include <wincodec.h>

#include <utility>

#include "CaptureTimeChild.h"
#include "LocalTime.h"
#include "Process.h"
#include "Wide.h"

namespace platform {

using win32::FromWide;
using win32::Handle;
using win32::SystemPath;

namespace {

// ---- pictures, through the imaging component (in the child) ----

// The few functions of ole32 that reading a picture needs, loaded on the
// first picture: the tool's start-up stays without COM, and its imports stay
// those of every other run. ole32 is one of the system's known DLLs, so the
// load never takes a file of that name from elsewhere.
struct Ole32 {
  using CoInitializeExFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
  using CoUninitializeFunction = void(WINAPI*)();
  using CoCreateInstanceFunction = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
  using PropVariantClearFunction = HRESULT(WINAPI*)(PROPVARIANT*);

  CoInitializeExFunction coInitializeEx = nullptr;
  CoUninitializeFunction coUninitialize = nullptr;
  CoCreateInstanceFunction coCreateInstance = nullptr;
  PropVariantClearFunction propVariantClear = nullptr;

  bool Load() {
    const HMODULE ole32 = LoadLibraryW(L"ole32.dll");
    if (!ole32) return false;
    coInitializeEx = Function<CoInitializeExFunction>(ole32, "CoInitializeEx");
    coUninitialize = Function<CoUninitializeFunction>(ole32, "CoUninitialize");
    coCreateInstance = Function<CoCreateInstanceFunction>(ole32, "CoCreateInstance");
    propVariantClear = Function<PropVariantClearFunction>(ole32, "PropVariantClear");
    return coInitializeEx && coUninitialize && coCreateInstance && propVariantClear;
  }

  template <typename F>
  static F Function(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }
};

// One reference to a COM object, released when it goes.
template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  // Takes the reference that a call handed over; after a failure, none,
  // whatever the call left behind.
  ComPointer(HRESULT result, Interface* object) : object_(SUCCEEDED(result) ? object : nullptr) {}
  ~ComPointer() { Reset(); }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ComPointer& operator=(ComPointer&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void Reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }

 private:
  Interface* object_ = nullptr;
};

// The imaging component's factory (CLSID_WICImagingFactory, the one every
// system since Windows Vista has; it finds the codecs added later, the HEIF
// and raw extensions among them too).
constexpr CLSID kImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};

// COM and the factory, made on the first picture and kept for the run. COM
// is the multithreaded apartment: the run has one thread and no window that
// would pump a single-threaded apartment's messages, and the imaging
// objects live in either. Ended with the run, the factory first.
class ImagingSession {
 public:
  ImagingSession() {
    if (!ole32_.Load()) return;
    const HRESULT initialized = ole32_.coInitializeEx(nullptr, COINIT_MULTITHREADED);
    // COM set up in the other kind of apartment on this thread is usable as it is, and not ours to end.
    if (FAILED(initialized) && initialized != RPC_E_CHANGED_MODE) return;
    uninitialize_ = SUCCEEDED(initialized);
    void* factory = nullptr;
    const HRESULT created =
        ole32_.coCreateInstance(kImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory), &factory);
    factory_ = ComPointer<IWICImagingFactory>(created, static_cast<IWICImagingFactory*>(factory));
  }
  ~ImagingSession() {
    factory_.Reset();
    if (uninitialize_) ole32_.coUninitialize();
  }
  ImagingSession(const ImagingSession&) = delete;
  ImagingSession& operator=(const ImagingSession&) = delete;

  IWICImagingFactory* Factory() const { return factory_.get(); }
  void Clear(PROPVARIANT& value) const { ole32_.propVariantClear(&value); }

 private:
  Ole32 ole32_;
  bool uninitialize_ = false;
  ComPointer<IWICImagingFactory> factory_;
};

// The queries of one tag of the Exif directory, where the decoders keep it:
// in a JPEG's APP1 segment, and at the top of a TIFF file and so in the HEIF
// extension's and the TIFF-based raw files' decoders. A path that a format
// lacks is simply not found; a PNG's eXIf chunk has no reader in the
// component. (Spelled out: a number made into wide text would link the wide
// printf, which imports more of the C library.)
struct ExifTag {
  const wchar_t* queries[2];
};
constexpr ExifTag kDateTimeOriginal{{L"/app1/ifd/exif/{ushort=36867}", L"/ifd/exif/{ushort=36867}"}};
constexpr ExifTag kDateTimeDigitized{{L"/app1/ifd/exif/{ushort=36868}", L"/ifd/exif/{ushort=36868}"}};
// The first directory's own DateTimeOriginal.
constexpr ExifTag kImageDateTimeOriginal{{L"/app1/ifd/{ushort=36867}", L"/ifd/{ushort=36867}"}};

// The text of one tag as its ASCII value holds it; empty where no query
// finds it or it holds no text.
std::string ExifText(const ImagingSession& session, IWICMetadataQueryReader& reader, const ExifTag& tag) {
  for (const wchar_t* query : tag.queries) {
    PROPVARIANT value;
    PropVariantInit(&value);
    if (FAILED(reader.GetMetadataByName(query, &value))) continue;
    std::string text;
    if (value.vt == VT_LPSTR && value.pszVal) text = value.pszVal;
    // A decoder that hands the ASCII value over as wide text.
    else if (value.vt == VT_LPWSTR && value.pwszVal) text = FromWide(value.pwszVal);
    session.Clear(value);
    if (!text.empty()) return text;
  }
  return std::string();
}


// The picture's EXIF times through the imaging component's metadata query
// reader, the texts as the camera wrote them (the format-independent
// System.Photo.DateTaken mixes in IPTC and XMP dates and hands over a time
// already converted out of the camera's own). Whatever fails, a picture the
// system has no decoder for among it, gives empty texts.
CaptureTimes ImagingTimes(const std::string& path) {
  try {
    static const ImagingSession session;
    IWICImagingFactory* const factory = session.Factory();
    if (!factory) return CaptureTimes{};
    // Every object below is released before the return, so that the file is
    // closed again before it is renamed. Each call is made before its pointer
    // is taken over: the order in which one call's arguments are worked out
    // is the compiler's.
    IWICBitmapDecoder* decoded = nullptr;
    const HRESULT opened = factory->CreateDecoderFromFilename(SystemPath(path).c_str(), nullptr, GENERIC_READ,
                                                              WICDecodeMetadataCacheOnDemand, &decoded);
    const ComPointer<IWICBitmapDecoder> decoder(opened, decoded);
    if (!decoder) return CaptureTimes{};
    IWICBitmapFrameDecode* first = nullptr;
    const HRESULT framed = decoder->GetFrame(0, &first);
    const ComPointer<IWICBitmapFrameDecode> frame(framed, first);
    if (!frame) return CaptureTimes{};
    IWICMetadataQueryReader* queries = nullptr;
    const HRESULT queried = frame->GetMetadataQueryReader(&queries);
    const ComPointer<IWICMetadataQueryReader> reader(queried, queries);
    if (!reader) return CaptureTimes{};
    CaptureTimes times;
    times.original = ExifText(session, *reader.get(), kDateTimeOriginal);
    times.digitized = ExifText(session, *reader.get(), kDateTimeDigitized);
    times.imageOriginal = ExifText(session, *reader.get(), kImageDateTimeOriginal);
    return times;
  } catch (...) {
    return CaptureTimes{};
  }
}

// ---- videos, in the tool ----

// Local time by the zone's rules of that date, as the file times are shown.
std::optional<media::CalendarMoment> LocalMoment(const media::CalendarMoment& utc) {
  SYSTEMTIME system{};
  system.wYear = static_cast<WORD>(utc.year);
  system.wMonth = static_cast<WORD>(utc.month);
  system.wDay = static_cast<WORD>(utc.day);
  system.wHour = static_cast<WORD>(utc.hour);
  system.wMinute = static_cast<WORD>(utc.minute);
  system.wSecond = static_cast<WORD>(utc.second);
  FILETIME fileTime;
  LocalTime local;
  // A moment in UTC, never a FAT volume's stored local time.
  if (utc.year < 1601 || !SystemTimeToFileTime(&system, &fileTime) ||
      !win32::LocalTimeOf(fileTime, false, local)) {
    return std::nullopt;
  }
  return media::CalendarMoment{local.year, local.month, local.day, local.hour, local.minute, local.second};
}

bool ReadAt(HANDLE file, std::uint64_t offset, std::size_t count, std::uint8_t* into) {
  while (count > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(file, into, static_cast<DWORD>(count), &read, &at) || read == 0) return false;
    into += read;
    offset += read;
    count -= read;
  }
  return true;
}

std::string RecordedTextOfFile(const std::wstring& path) {
  const Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size)) return std::string();
  const HANDLE handle = file.get();
  const media::ByteSource source{static_cast<std::uint64_t>(size.QuadPart),
                                 [handle](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
                                   return ReadAt(handle, offset, count, into);
                                 }};
  return RecordedText(media::ReadVideoTimes(source), LocalMoment);
}

// A cloud file whose bytes stay with the provider until it is opened or
// read (a sync client's placeholder), or one the system calls offline.
bool IsPlaceholder(DWORD attributes) {
  constexpr DWORD kRecallOnOpen = 0x00040000;        // FILE_ATTRIBUTE_RECALL_ON_OPEN
  constexpr DWORD kRecallOnDataAccess = 0x00400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
  return (attributes & (FILE_ATTRIBUTE_OFFLINE | kRecallOnOpen | kRecallOnDataAccess)) != 0;
}

// ---- the child process ----

// (Spelled out: std::to_wstring would link the wide printf.)
std::wstring WideDecimal(unsigned long value) {
  std::wstring text;
  do {
    text.insert(text.begin(), static_cast<wchar_t>(L'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return text;
}

// The child's only argument. "<" and ">" are in no Windows path, so a path
// the user sends is never taken for it.
constexpr std::string_view kServeArgument = "<velkorane:capture-times>";

// The child on a named pipe of its own, both its standard input and output;
// the tool's end is overlapped, so that every wait has a deadline. The child
// lies in a job that ends it with the tool, however the tool ends.
class ChildChannel final : public CaptureChannel {
 public:
  ChildChannel() = default;
  ChildChannel(const ChildChannel&) = delete;
  ChildChannel& operator=(const ChildChannel&) = delete;
  ~ChildChannel() override { Stop(); }

  bool Start() override {
    const ExecutableLocation executable = ExecutablePath();
    if (executable.path.empty()) return false;
    if (!event_) event_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event_ || !event_.get()) return false;
    if (!job_) {
      job_.Reset(CreateJobObjectW(nullptr, nullptr));
      if (job_ && job_.get()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
      }
    }

    // A name of this process and this start; the first instance only, so
    // that no other process can have made it beforehand.
    static unsigned starts = 0;
    const std::wstring name = L"\\\\.\\pipe\\velkorane-capture-times-" + WideDecimal(GetCurrentProcessId()) + L"-" +
                              WideDecimal(++starts) + L"-" + WideDecimal(GetTickCount());
    constexpr DWORD kRejectRemoteClients = 0x00000008;  // PIPE_REJECT_REMOTE_CLIENTS
    pipe_.Reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | kRejectRemoteClients, 1, 1 << 16,
                                 1 << 16, 0, nullptr));
    if (!pipe_) return false;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const Handle childEnd(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0,
                                      nullptr));
    if (!childEnd) {
      pipe_.Close();
      return false;
    }

    const std::wstring program = SystemPath(executable.path);
    std::wstring commandLine = L"\"" + program + L"\" " + win32::ToWide(kServeArgument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childEnd.get();
    startup.hStdOutput = childEnd.get();
    startup.hStdError = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
      pipe_.Close();
      return false;
    }
    if (job_ && job_.get()) AssignProcessToJobObject(job_.get(), started.hProcess);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    process_.Reset(started.hProcess);
    return true;
  }

  void Stop() override {
    if (pipe_) CancelIo(pipe_.get());
    if (process_) {
      TerminateProcess(process_.get(), 1);
      WaitForSingleObject(process_.get(), 5000);
    }
    process_.Close();
    pipe_.Close();
  }

  // At the end of its requests the child ends by itself (and with the job,
  // when the tool ends); the run does not wait for that.
  void Finish() override {
    process_.Close();
    pipe_.Close();
  }

  bool Send(std::string_view bytes, Clock::time_point deadline) override {
    while (!bytes.empty()) {
      DWORD done = 0;
      if (!Transfer(true, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), done, deadline)) {
        return false;
      }
      bytes.remove_prefix(done);
    }
    return true;
  }

  bool Receive(std::string& into, Clock::time_point deadline) override {
    char buffer[4096];
    DWORD done = 0;
    if (!Transfer(false, buffer, sizeof buffer, done, deadline)) return false;
    into.append(buffer, done);
    return true;
  }

 private:
  // One read or write of at least one byte by `deadline`; at the deadline
  // the operation is cancelled.
  bool Transfer(bool write, char* data, DWORD size, DWORD& done, Clock::time_point deadline) {
    if (!pipe_) return false;
    OVERLAPPED operation{};
    operation.hEvent = event_.get();
    ResetEvent(event_.get());
    const BOOL finished = write ? WriteFile(pipe_.get(), data, size, nullptr, &operation)
                                : ReadFile(pipe_.get(), data, size, nullptr, &operation);
    if (!finished && GetLastError() != ERROR_IO_PENDING) return false;
    if (!finished) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const DWORD wait = left <= 0 ? 0 : left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
      if (WaitForSingleObject(event_.get(), wait) != WAIT_OBJECT_0) {
        CancelIo(pipe_.get());
        GetOverlappedResult(pipe_.get(), &operation, &done, TRUE);
        return false;
      }
    }
    return GetOverlappedResult(pipe_.get(), &operation, &done, FALSE) && done > 0;
  }

  Handle event_;
  Handle job_;
  Handle pipe_;
  Handle process_;
};

// The time one picture may take, its whole answer included.
constexpr std::chrono::milliseconds kPerFile{5000};

}  // namespace

CaptureTimes ReadSystemCaptureTimes(const std::string& path) {
  try {
    const std::wstring systemPath = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(systemPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || IsPlaceholder(attributes)) return CaptureTimes{};
    CaptureTimes times;
    times.recorded = RecordedTextOfFile(systemPath);
    if (!times.recorded.empty()) return times;
    static ChildChannel child;
    static CaptureTimeClient client(child, kPerFile);
    return client.Read(path);
  } catch (...) {
    return CaptureTimes{};
  }
}

namespace win32 {

void ServeCaptureTimesWhenAsked(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || arguments.front() != kServeArgument) return;
  // A codec's crash ends this process without a box that waits for the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string pending;
  char buffer[4096];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &read, nullptr) || read == 0) ExitProcess(0);
    pending.append(buffer, read);
    while (const std::size_t length = CaptureRequestLength(pending)) {
      const auto request = ParseCaptureRequest(std::string_view(pending).substr(0, length));
      pending.erase(0, length);
      if (!request) ExitProcess(1);
      const std::string answer = CaptureAnswer(request->number, ImagingTimes(request->path));
      for (std::size_t sent = 0; sent < answer.size();) {
        DWORD written = 0;
        if (!WriteFile(out, answer.data() + sent, static_cast<DWORD>(answer.size() - sent), &written, nullptr) ||
            written == 0) {
          ExitProcess(0);
        }
        sent += written;
      }
    }
  }
}

}  // namespace win32

}  // namespace platform
