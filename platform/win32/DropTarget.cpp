// The drop target of the shell entries. COM and the shell are loaded only on
// this path (LoadLibrary, as the capture times load ole32): a run from the
// command line imports and starts as before. The server lives in the
// multithreaded apartment: COM's own threads carry the shell's calls, the
// main thread only waits for the drop, and no window or message loop is
// needed. Each start serves one activation (REGCLS_SINGLEUSE), so a second
// selection sent while a run is still stamping starts a run of its own, as a
// second command line would.
#include "DropTarget.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TextUtil.h"
#include "WindowsPaths.h"

namespace platform {

namespace {

// How long a start by COM waits for the shell's drop. The shell drops right
// after the activation; the bound only ends a start whose drop never comes.
constexpr DWORD kDropWaitMilliseconds = 60 * 1000;
// How long the end of the run waits for the shell to let go of its drop
// target; it does so as soon as it has the answer to its drop.
constexpr DWORD kLetGoWaitMilliseconds = 5 * 1000;

using Bytes = std::vector<unsigned char>;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  const textutil::CodePage ascii = textutil::CodePage::SingleByte();
  return textutil::FoldAsciiCase(ascii, a) == textutil::FoldAsciiCase(ascii, b);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A CLSID written as the registry writes one, "{8-4-4-4-12}" in hex digits.
// (ole32's CLSIDFromString would also take a ProgID and look it up.)
std::optional<CLSID> ParseClsid(std::string_view text) {
  static constexpr std::string_view kForm = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != kForm.size()) return std::nullopt;
  std::vector<unsigned char> digits;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    if (kForm[i] != 'X') {
      if (text[i] != kForm[i]) return std::nullopt;
      continue;
    }
    const int value = HexValue(text[i]);
    if (value < 0) return std::nullopt;
    digits.push_back(static_cast<unsigned char>(value));
  }
  const auto number = [&](std::size_t first, std::size_t count) {
    unsigned long long value = 0;
    for (std::size_t i = first; i < first + count; ++i) value = value * 16 + digits[i];
    return value;
  };
  CLSID clsid{};
  clsid.Data1 = static_cast<unsigned long>(number(0, 8));
  clsid.Data2 = static_cast<unsigned short>(number(8, 4));
  clsid.Data3 = static_cast<unsigned short>(number(12, 4));
  for (std::size_t i = 0; i < 8; ++i) clsid.Data4[i] = static_cast<unsigned char>(number(16 + 2 * i, 2));
  return clsid;
}

std::string Utf8(std::wstring_view wide) { return Utf8FromUtf16(std::u16string(wide.begin(), wide.end())); }

// The functions of ole32, shell32 and user32 that the server needs, loaded
// here so that no other start of the tool loads them (user32 alone doubles a
// start under Wine). All are known DLLs of the system, so the load never takes
// a file of that name from elsewhere.
struct Shell {
  using CoInitializeExFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
  using CoRegisterClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, DWORD, LPDWORD);
  using CoRevokeClassObjectFunction = HRESULT(WINAPI*)(DWORD);
  using CoTaskMemFreeFunction = void(WINAPI*)(LPVOID);
  using ReleaseStgMediumFunction = void(WINAPI*)(LPSTGMEDIUM);
  using GetPathFromIdListExFunction = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, PWSTR, DWORD, GPFIDL_FLAGS);
  using BindToParentFunction = HRESULT(WINAPI*)(PCIDLIST_ABSOLUTE, REFIID, void**, PCUITEMID_CHILD*);
  using RegisterClipboardFormatFunction = UINT(WINAPI*)(LPCWSTR);

  CoInitializeExFunction coInitializeEx = nullptr;
  CoRegisterClassObjectFunction coRegisterClassObject = nullptr;
  CoRevokeClassObjectFunction coRevokeClassObject = nullptr;
  CoTaskMemFreeFunction coTaskMemFree = nullptr;
  ReleaseStgMediumFunction releaseStgMedium = nullptr;
  GetPathFromIdListExFunction getPathFromIdListEx = nullptr;
  BindToParentFunction bindToParent = nullptr;
  CLIPFORMAT idListFormat = 0;  // CFSTR_SHELLIDLIST, spelled out: the header's name follows UNICODE

  bool Load() {
    const HMODULE ole32 = LoadLibraryW(L"ole32.dll");
    const HMODULE shell32 = LoadLibraryW(L"shell32.dll");
    const HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (!ole32 || !shell32 || !user32) return false;
    coInitializeEx = Function<CoInitializeExFunction>(ole32, "CoInitializeEx");
    coRegisterClassObject = Function<CoRegisterClassObjectFunction>(ole32, "CoRegisterClassObject");
    coRevokeClassObject = Function<CoRevokeClassObjectFunction>(ole32, "CoRevokeClassObject");
    coTaskMemFree = Function<CoTaskMemFreeFunction>(ole32, "CoTaskMemFree");
    releaseStgMedium = Function<ReleaseStgMediumFunction>(ole32, "ReleaseStgMedium");
    getPathFromIdListEx = Function<GetPathFromIdListExFunction>(shell32, "SHGetPathFromIDListEx");
    bindToParent = Function<BindToParentFunction>(shell32, "SHBindToParent");
    const auto registerClipboardFormat = Function<RegisterClipboardFormatFunction>(user32, "RegisterClipboardFormatW");
    if (registerClipboardFormat) idListFormat = static_cast<CLIPFORMAT>(registerClipboardFormat(L"Shell IDList Array"));
    return idListFormat != 0 && coInitializeEx && coRegisterClassObject && coRevokeClassObject && coTaskMemFree &&
           releaseStgMedium && getPathFromIdListEx && bindToParent;
  }

  template <typename F>
  static F Function(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }
};

// ---- what a drop hands over ----

// The bytes of one format of the data object, copied out of it (the data
// object lives in the shell's process and is not kept past Drop).
Bytes CopyFormat(const Shell& shell, IDataObject& data, CLIPFORMAT format) {
  FORMATETC wanted = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (FAILED(data.GetData(&wanted, &medium))) return {};
  Bytes bytes;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    const SIZE_T size = GlobalSize(medium.hGlobal);
    if (const void* block = GlobalLock(medium.hGlobal)) {
      const auto* first = static_cast<const unsigned char*>(block);
      bytes.assign(first, first + size);
      GlobalUnlock(medium.hGlobal);
    }
  }
  shell.releaseStgMedium(&medium);
  return bytes;
}

// The selection as the drop left it: the shell ID list (CFSTR_SHELLIDLIST),
// which holds every item whatever the length of its path, or else the list of
// paths (CF_HDROP), which the shell gives only for paths within MAX_PATH.
struct Selection {
  Bytes idList;
  Bytes fileList;
};

// What the shell's calls and the waiting main thread share. It is made once
// and kept for the life of the process: COM's threads may still call in after
// the main thread has stopped waiting.
class DropSession {
 public:
  DropSession()
      : ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), letGo_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
    InitializeCriticalSection(&lock_);
  }

  bool Ready() const { return ended_ != nullptr && letGo_ != nullptr; }

  // The drop targets the shell holds. The answer to its Drop call is sent
  // by COM after Drop has returned, while the main thread may already be
  // stamping; the shell lets go of the target once it has that answer.
  void TargetMade() {
    EnterCriticalSection(&lock_);
    if (targets_++ == 0) ResetEvent(letGo_);
    LeaveCriticalSection(&lock_);
  }
  void TargetGone() {
    EnterCriticalSection(&lock_);
    if (--targets_ == 0) SetEvent(letGo_);
    LeaveCriticalSection(&lock_);
  }
  // Waits, at most `milliseconds`, until the shell holds no drop target: a
  // process that ended before would cut off the answer to the drop, and
  // the shell would take the drop for a failed one.
  void WaitUntilLetGo(DWORD milliseconds) const { WaitForSingleObject(letGo_, milliseconds); }

  // The first drop's data, taken while the main thread still waits; a later
  // drop finds the session closed and takes nothing.
  void Take(const Shell& shell, IDataObject& data) {
    EnterCriticalSection(&lock_);
    if (!closed_ && !dropped_) {
      selection_.idList = CopyFormat(shell, data, shell.idListFormat);
      if (selection_.idList.empty()) selection_.fileList = CopyFormat(shell, data, CF_HDROP);
      dropped_ = true;
    }
    LeaveCriticalSection(&lock_);
    SetEvent(ended_);
  }

  // The shell gave up the drag: there will be no drop.
  void Leave() { SetEvent(ended_); }

  // Waits for the drop, or for its end without one, at most `milliseconds`;
  // then closes the session and hands over what was dropped.
  Selection Wait(DWORD milliseconds) {
    WaitForSingleObject(ended_, milliseconds);
    EnterCriticalSection(&lock_);
    closed_ = true;
    Selection selection = std::move(selection_);
    LeaveCriticalSection(&lock_);
    return selection;
  }

 private:
  HANDLE ended_;
  HANDLE letGo_;  // set while the shell holds no drop target
  CRITICAL_SECTION lock_;
  int targets_ = 0;
  bool closed_ = false;
  bool dropped_ = false;
  Selection selection_;
};

// The object the shell drops onto. Drop copies the data and returns at once,
// reporting that nothing was moved or copied, so that the shell never takes
// a file away on the strength of this drop.
class Receiver final : public IDropTarget {
 public:
  Receiver(const Shell& shell, DropSession& session) : shell_(shell), session_(session) { session_.TargetMade(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      DropSession& session = session_;
      delete this;
      session.TargetGone();
    }
    return static_cast<ULONG>(left);
  }

  // The effect the shell offers is left as it is: refused, the shell would
  // not drop at all.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    return effect ? S_OK : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override { return effect ? S_OK : E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    session_.Leave();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    if (!data || !effect) return E_INVALIDARG;
    session_.Take(shell_, *data);
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }

 private:
  ~Receiver() = default;

  const Shell& shell_;
  DropSession& session_;
  LONG references_ = 1;
};

// The class object that COM hands the shell; it lives as long as the process.
class Factory final : public IClassFactory {
 public:
  Factory(const Shell& shell, DropSession& session) : shell_(shell), session_(session) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Receiver* const receiver = new (std::nothrow) Receiver(shell_, session_);
    if (!receiver) return E_OUTOFMEMORY;
    const HRESULT result = receiver->QueryInterface(iid, object);
    receiver->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  const Shell& shell_;
  DropSession& session_;
};

// ---- the selection's paths ----

// The paths of a CF_HDROP block (DROPFILES and its list of names, each ended
// by a zero, the list by one more), wide or in the ANSI code page.
std::vector<std::string> PathsOfFileList(const Bytes& bytes) {
  if (bytes.size() < sizeof(DROPFILES)) return {};
  DROPFILES header;
  std::memcpy(&header, bytes.data(), sizeof header);
  std::vector<std::string> paths;
  if (header.pFiles >= bytes.size()) return paths;
  if (header.fWide) {
    std::wstring name;
    for (std::size_t at = header.pFiles; at + 1 < bytes.size(); at += 2) {
      const wchar_t unit = static_cast<wchar_t>(bytes[at] | bytes[at + 1] << 8);
      if (unit != 0) {
        name += unit;
        continue;
      }
      if (name.empty()) break;
      paths.push_back(Utf8(name));
      name.clear();
    }
  } else {
    std::string name;
    for (std::size_t at = header.pFiles; at < bytes.size(); ++at) {
      if (bytes[at] != 0) {
        name += static_cast<char>(bytes[at]);
        continue;
      }
      if (name.empty()) break;
      const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
      std::wstring wide(static_cast<std::size_t>(length), L'\0');
      MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
      paths.push_back(Utf8(wide));
      name.clear();
    }
  }
  return paths;
}

// The item ID list that starts at `offset` of `bytes`, its terminating zero
// included; nothing when it runs past the end (the block comes from another
// process and is not trusted).
std::optional<Bytes> IdListAt(const Bytes& bytes, std::size_t offset) {
  std::size_t at = offset;
  for (;;) {
    if (at + 2 > bytes.size()) return std::nullopt;
    const std::size_t size = bytes[at] | bytes[at + 1] << 8;
    if (size == 0) return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + 2));
    if (size < 2) return std::nullopt;
    at += size;
  }
}

// The offset of the last item of a well-formed ID list; nothing for the empty
// list (the desktop).
std::optional<std::size_t> LastItemOffset(const Bytes& idList) {
  std::optional<std::size_t> last;
  for (std::size_t at = 0; at + 2 <= idList.size();) {
    const std::size_t size = idList[at] | idList[at + 1] << 8;
    if (size == 0) break;
    last = at;
    at += size;
  }
  return last;
}

// A name that a folder hands over as a STRRET.
std::optional<std::wstring> TextOf(const Shell& shell, STRRET& text, PCUITEMID_CHILD item) {
  switch (text.uType) {
    case STRRET_WSTR: {
      if (!text.pOleStr) return std::nullopt;
      std::wstring value = text.pOleStr;
      shell.coTaskMemFree(text.pOleStr);
      return value;
    }
    case STRRET_CSTR:
    case STRRET_OFFSET: {
      const char* ansi = text.uType == STRRET_CSTR
                             ? text.cStr
                             : reinterpret_cast<const char*>(reinterpret_cast<const BYTE*>(item) + text.uOffset);
      const int length = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
      if (length <= 1) return std::nullopt;
      std::wstring value(static_cast<std::size_t>(length), L'\0');
      MultiByteToWideChar(CP_ACP, 0, ansi, -1, value.data(), length);
      value.resize(static_cast<std::size_t>(length - 1));
      return value;
    }
    default:
      return std::nullopt;
  }
}

// The file-system path of an absolute ID list. The system's path of the whole
// list is taken when it is short; a long one is put together from the path of
// the parent and the item's own name in it, since some shells (Wine's) cut
// the whole path at MAX_PATH without saying so. An item outside the file
// system (a printer, a file inside a zip folder) has no path.
std::optional<std::wstring> PathOfIdList(const Shell& shell, const Bytes& idList) {
  std::wstring buffer(32768, L'\0');
  const auto* list = reinterpret_cast<PCIDLIST_ABSOLUTE>(idList.data());
  if (shell.getPathFromIdListEx(list, buffer.data(), static_cast<DWORD>(buffer.size()), GPFIDL_DEFAULT)) {
    buffer.resize(std::wcslen(buffer.c_str()));
    if (!buffer.empty() && buffer.size() < MAX_PATH - 1) return buffer;
  }
  const std::optional<std::size_t> last = LastItemOffset(idList);
  if (!last) return std::nullopt;
  IShellFolder* parent = nullptr;
  PCUITEMID_CHILD item = nullptr;
  if (FAILED(shell.bindToParent(list, __uuidof(IShellFolder), reinterpret_cast<void**>(&parent), &item)) || !parent) {
    return std::nullopt;
  }
  std::optional<std::wstring> name;
  SFGAOF attributes = SFGAO_FILESYSTEM;
  STRRET text = {};
  if (SUCCEEDED(parent->GetAttributesOf(1, &item, &attributes)) && (attributes & SFGAO_FILESYSTEM) &&
      SUCCEEDED(parent->GetDisplayNameOf(item, SHGDN_INFOLDER | SHGDN_FORPARSING, &text))) {
    name = TextOf(shell, text, item);
  }
  parent->Release();
  if (!name || name->empty()) return std::nullopt;
  Bytes parentList(idList.begin(), idList.begin() + static_cast<std::ptrdiff_t>(*last));
  parentList.insert(parentList.end(), {0, 0});
  std::optional<std::wstring> folder = PathOfIdList(shell, parentList);
  if (!folder || folder->empty()) return std::nullopt;
  if (folder->back() != L'\\') *folder += L'\\';
  return *folder + *name;
}

// The paths of a CIDA block: the folder's ID list, then each item's, relative
// to it, in the selection's order.
std::vector<std::string> PathsOfIdList(const Shell& shell, const Bytes& bytes) {
  // The count, then count + 1 offsets: all within the block.
  const std::size_t slots = bytes.size() / sizeof(UINT);
  if (slots < 2) return {};
  UINT count = 0;
  std::memcpy(&count, bytes.data(), sizeof count);
  if (count > slots - 2) return {};
  const auto offset = [&](std::size_t index) {
    UINT value = 0;
    std::memcpy(&value, bytes.data() + sizeof(UINT) * (index + 1), sizeof value);
    return static_cast<std::size_t>(value);
  };
  const std::optional<Bytes> folder = IdListAt(bytes, offset(0));
  if (!folder) return {};
  std::vector<std::string> paths;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::optional<Bytes> child = IdListAt(bytes, offset(i));
    if (!child) continue;
    // A fresh, aligned copy of the folder's list and the child's together.
    Bytes absolute(folder->begin(), folder->end() - 2);
    absolute.insert(absolute.end(), child->begin(), child->end());
    if (const std::optional<std::wstring> path = PathOfIdList(shell, absolute)) paths.push_back(Utf8(*path));
  }
  return paths;
}

}  // namespace

bool IsDropTargetStart(const std::vector<std::string>& argumentsUtf8) {
  return argumentsUtf8.size() == 3 && argumentsUtf8[0] == kDropTargetMarker && ParseClsid(argumentsUtf8[1]) &&
         (EqualsIgnoringCase(argumentsUtf8[2], "-Embedding") || EqualsIgnoringCase(argumentsUtf8[2], "/Embedding"));
}

std::vector<std::string> ReceiveDroppedFiles(const std::vector<std::string>& argumentsUtf8) {
  if (!IsDropTargetStart(argumentsUtf8)) return {};
  const std::optional<CLSID> clsid = ParseClsid(argumentsUtf8[1]);
  // Made once and never destroyed: COM may call in until the process ends.
  static Shell& shell = *new Shell;
  if (!shell.Load()) return {};
  // COM stays initialized for the rest of the run: the shell lets go of its
  // drop target while the files are being stamped.
  if (FAILED(shell.coInitializeEx(nullptr, COINIT_MULTITHREADED))) return {};
  static DropSession& session = *new DropSession;
  if (!session.Ready()) return {};
  static DropSession* const ending = &session;
  std::atexit([] { ending->WaitUntilLetGo(kLetGoWaitMilliseconds); });
  static Factory& factory = *new Factory(shell, session);
  DWORD cookie = 0;
  if (FAILED(shell.coRegisterClassObject(*clsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie))) {
    return {};
  }
  const Selection selection = session.Wait(kDropWaitMilliseconds);
  shell.coRevokeClassObject(cookie);
  if (!selection.idList.empty()) return PathsOfIdList(shell, selection.idList);
  return PathsOfFileList(selection.fileList);
}

}  // namespace platform
