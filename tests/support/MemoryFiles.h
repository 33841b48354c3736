// Files held in memory, the in-memory twin of the system's files: the core's
// unit tables stamp files and resolve settings against it, and read from its
// log what was done, in what order. Paths are full paths of one path style;
// a relative path is taken against the current folder given.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Files.h"
#include "Process.h"

namespace e2e {

class MemoryFiles final : public platform::Files {
 public:
  struct Node {
    platform::EntryKind kind = platform::EntryKind::File;
    std::string bytes;
    platform::LocalTime lastWrite{2004, 6, 19, 14, 35, 27};
    bool hasTime = true;
    platform::CaptureTimes captureTimes;
  };

  // `currentFolder` without a separator at its end ("/data", "C:\\Data").
  MemoryFiles(const platform::PathStyle& style, std::string currentFolder);

  // A file, and every folder above it that is missing.
  void AddFile(const std::string& path, std::string bytes = {},
               platform::LocalTime lastWrite = {2004, 6, 19, 14, 35, 27});
  void AddFolder(const std::string& path);
  void AddOther(const std::string& path);  // a FIFO, a device
  void SetCaptureTimes(const std::string& path, platform::CaptureTimes times);

  // Names that another program makes, or a file that it takes away, between
  // the planning and the action: they change when the next rename or copy
  // is tried, before it looks at anything.
  void TakeAtAction(const std::string& path);
  void RemoveAtAction(const std::string& path);
  // The next rename or copy from `from` fails with `error`.
  void FailActionFrom(const std::string& from, platform::SystemError error);
  // Folders in which no new entry may be made.
  void RefuseNewEntriesIn(const std::string& folder);
  // A settings file that may be read but not written.
  void MakeReadOnly(const std::string& path);
  // A settings file that exists but cannot be read.
  void MakeUnreadable(const std::string& path);
  // What the file search reports for `path` instead of an entry.
  void FailLookUp(const std::string& path, platform::SystemError error);

  // Whole paths of every node, and what stands there.
  const std::map<std::string, Node>& Nodes() const { return nodes_; }
  const Node* Find(const std::string& path) const;

  // What was done, one line each: "folder <path>", "move <from> <to>" and
  // "copy <from> <to>" with the paths as the caller named them (one line for
  // each name tried; a failed one: "... refused" with the code of a refused
  // rename or copy), "open settings <path>", "write settings <path>" for the
  // one rewrite of an argument's write-backs, "write settings <path> refused"
  // for a first write-back that the file refuses.
  const std::vector<std::string>& Log() const { return log_; }

  std::string FullPath(const std::string& path) override;
  platform::Entry FindEntry(const std::string& path) override;
  platform::EntryKind StandingEntry(const std::string& path) override;
  void CreateFolder(const std::string& path) override;
  bool MayCreateIn(const std::string& folder) override;
  platform::SystemError MoveNoReplace(const std::string& from, const platform::TargetNames& to) override;
  platform::SystemError CopyNoReplace(const std::string& from, const platform::TargetNames& to) override;
  platform::OpenedProfile OpenProfile(const std::string& path) override;
  platform::CaptureTimes ReadCaptureTimes(const std::string& path) override;

 private:
  friend class MemoryDisk;
  std::string ParentOf(const std::string& path) const;
  bool FolderStands(const std::string& path) const;
  platform::SystemError Action(const char* verb, const std::string& from, const std::string& to, bool copying);
  platform::SystemError ActOnFirstFree(const char* verb, const std::string& from, const platform::TargetNames& to,
                                       bool copying);
  bool MayStoreSettings(const std::string& path);
  bool StoreSettings(const std::string& path, const std::string& bytes);

  const platform::PathStyle& style_;
  std::string currentFolder_;
  std::map<std::string, Node> nodes_;
  std::map<std::string, platform::SystemError> failingFrom_;
  std::map<std::string, platform::SystemError> failingLookUps_;
  std::vector<std::string> takenAtAction_;
  std::vector<std::string> removedAtAction_;
  std::vector<std::string> refusingFolders_;
  std::vector<std::string> readOnly_;
  std::vector<std::string> unreadable_;
  std::vector<std::string> log_;
};

}  // namespace e2e
