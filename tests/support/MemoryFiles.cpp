#include "MemoryFiles.h"

#include <algorithm>

#include "SettingsEngine.h"

namespace e2e {

using platform::EntryKind;
using platform::SystemError;

namespace {

bool Holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

MemoryFiles::Node NodeOf(EntryKind kind) {
  MemoryFiles::Node node;
  node.kind = kind;
  return node;
}

}  // namespace

// The settings file as a node's bytes, through the settings engine: the
// first write asks whether the file may be written, and the rewrite puts the
// whole file in the node at once, as the system's store puts it in place.
class MemoryDisk final : public platform::SettingsDisk {
 public:
  MemoryDisk(MemoryFiles& files, std::string path) : files_(files), path_(std::move(path)) {}

  bool PrepareRewrite() override { return files_.MayStoreSettings(path_); }
  bool Rewrite(const std::string& bytes) override { return files_.StoreSettings(path_, bytes); }

 private:
  MemoryFiles& files_;
  std::string path_;
};

MemoryFiles::MemoryFiles(const platform::PathStyle& style, std::string currentFolder)
    : style_(style), currentFolder_(std::move(currentFolder)) {
  AddFolder(currentFolder_);
}

std::string MemoryFiles::ParentOf(const std::string& path) const {
  const std::size_t last = path.find_last_of(style_.separators);
  if (last == std::string::npos || last == 0) return std::string();
  return path.substr(0, last);
}

bool MemoryFiles::FolderStands(const std::string& path) const {
  if (path.empty()) return true;  // the root
  const Node* node = Find(path);
  return node && node->kind == EntryKind::Folder;
}

const MemoryFiles::Node* MemoryFiles::Find(const std::string& path) const {
  const auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : &it->second;
}

void MemoryFiles::AddFolder(const std::string& path) {
  if (path.empty() || FolderStands(path)) return;
  AddFolder(ParentOf(path));
  nodes_[path] = NodeOf(EntryKind::Folder);
}

void MemoryFiles::AddFile(const std::string& path, std::string bytes, platform::LocalTime lastWrite) {
  AddFolder(ParentOf(path));
  Node node;
  node.bytes = std::move(bytes);
  node.lastWrite = lastWrite;
  nodes_[path] = node;
}

void MemoryFiles::AddOther(const std::string& path) {
  AddFolder(ParentOf(path));
  nodes_[path] = NodeOf(EntryKind::Other);
}

void MemoryFiles::SetCaptureTimes(const std::string& path, platform::CaptureTimes times) {
  nodes_.at(path).captureTimes = std::move(times);
}

void MemoryFiles::TakeAtAction(const std::string& path) { takenAtAction_.push_back(path); }
void MemoryFiles::RemoveAtAction(const std::string& path) { removedAtAction_.push_back(path); }

void MemoryFiles::FailActionFrom(const std::string& from, SystemError error) { failingFrom_[FullPath(from)] = error; }
void MemoryFiles::RefuseNewEntriesIn(const std::string& folder) { refusingFolders_.push_back(folder); }
void MemoryFiles::MakeReadOnly(const std::string& path) { readOnly_.push_back(path); }
void MemoryFiles::MakeUnreadable(const std::string& path) { unreadable_.push_back(path); }
void MemoryFiles::FailLookUp(const std::string& path, SystemError error) { failingLookUps_[path] = error; }

std::string MemoryFiles::FullPath(const std::string& path) {
  if (path.empty()) return currentFolder_;
  const bool absolute = style_.separator == '/' ? path[0] == '/' : path.size() > 1 && path[1] == ':';
  return absolute ? path : currentFolder_ + style_.separator + path;
}

platform::Entry MemoryFiles::FindEntry(const std::string& path) {
  platform::Entry entry;
  if (const auto failing = failingLookUps_.find(path); failing != failingLookUps_.end()) {
    entry.error = failing->second;
    return entry;
  }
  const Node* node = Find(FullPath(path));
  if (!node) return entry;
  entry.kind = node->kind;
  entry.hasTime = node->kind == EntryKind::File && node->hasTime;
  entry.lastWrite = node->lastWrite;
  return entry;
}

EntryKind MemoryFiles::StandingEntry(const std::string& path) {
  const Node* node = Find(FullPath(path));
  return node ? node->kind : EntryKind::None;
}

void MemoryFiles::CreateFolder(const std::string& path) {
  const std::string full = FullPath(path);
  if (Find(full) || !FolderStands(ParentOf(full)) || Holds(refusingFolders_, ParentOf(full))) return;
  nodes_[full] = NodeOf(EntryKind::Folder);
  log_.push_back("folder " + full);
}

bool MemoryFiles::MayCreateIn(const std::string& folder) {
  std::string full = FullPath(folder);
  while (!full.empty() && style_.separators.find(full.back()) != std::string::npos) full.pop_back();
  return FolderStands(full) && !Holds(refusingFolders_, full);
}

SystemError MemoryFiles::Action(const char* verb, const std::string& from, const std::string& to, bool copying) {
  for (const std::string& path : takenAtAction_) AddFile(path, "another program's");
  takenAtAction_.clear();
  for (const std::string& path : removedAtAction_) nodes_.erase(path);
  removedAtAction_.clear();
  const std::string source = FullPath(from);
  const std::string target = FullPath(to);
  SystemError error = SystemError::None;
  if (const auto failing = failingFrom_.find(source); failing != failingFrom_.end()) {
    error = failing->second;
    failingFrom_.erase(failing);
  } else if (!Find(source) || Find(source)->kind != EntryKind::File) {
    error = SystemError::FileNotFound;
  } else if (!FolderStands(ParentOf(target))) {
    error = SystemError::PathNotFound;
  } else if (Find(target)) {
    error = copying ? SystemError::FileExists : SystemError::AlreadyExists;
  } else if (Holds(refusingFolders_, ParentOf(target))) {
    error = SystemError::AccessDenied;
  }
  std::string line = std::string(verb) + " " + from + " " + to;
  if (error != SystemError::None) {
    log_.push_back(line + " refused " + std::to_string(platform::CodeOf(error)));
    return error;
  }
  nodes_[target] = nodes_[source];
  if (!copying) nodes_.erase(source);
  log_.push_back(line);
  return SystemError::None;
}

SystemError MemoryFiles::ActOnFirstFree(const char* verb, const std::string& from, const platform::TargetNames& to,
                                        bool copying) {
  std::string target = to.first;
  for (;;) {
    const SystemError error = Action(verb, from, target, copying);
    if (error != SystemError::AlreadyExists && error != SystemError::FileExists) return error;
    target = to.next(target);
    if (target.empty()) return error;
  }
}

SystemError MemoryFiles::MoveNoReplace(const std::string& from, const platform::TargetNames& to) {
  return ActOnFirstFree("move", from, to, false);
}

SystemError MemoryFiles::CopyNoReplace(const std::string& from, const platform::TargetNames& to) {
  return ActOnFirstFree("copy", from, to, true);
}

platform::OpenedProfile MemoryFiles::OpenProfile(const std::string& path) {
  log_.push_back("open settings " + path);
  const Node* node = Find(path);
  if (Holds(unreadable_, path) || (node && node->kind != EntryKind::File)) {
    return {nullptr, SystemError::AccessDenied};
  }
  static const platform::CoreCodePage codePage(textutil::CodePage::SingleByte());
  std::optional<std::string> bytes;
  if (node) bytes = node->bytes;
  return {std::make_unique<platform::SettingsStore>(std::move(bytes), codePage,
                                                    std::make_unique<MemoryDisk>(*this, path)),
          SystemError::None};
}

bool MemoryFiles::MayStoreSettings(const std::string& path) {
  const Node* node = Find(path);
  const bool refused = Holds(readOnly_, path) || (!node && (!FolderStands(ParentOf(path)) ||
                                                            Holds(refusingFolders_, ParentOf(path))));
  if (refused) log_.push_back("write settings " + path + " refused");
  return !refused;
}

bool MemoryFiles::StoreSettings(const std::string& path, const std::string& bytes) {
  log_.push_back("write settings " + path);
  Node& stored = nodes_[path];
  stored.kind = EntryKind::File;
  stored.bytes = bytes;
  return true;
}

platform::CaptureTimes MemoryFiles::ReadCaptureTimes(const std::string& path) {
  const Node* node = Find(FullPath(path));
  return node ? node->captureTimes : platform::CaptureTimes{};
}

}  // namespace e2e
