#include "Stamp/StampFile.h"

#include "Stamp/Failure.h"
#include "textutil/TextUtil.h"

namespace stamp {

std::optional<DateTime> PackedLastWrite(const platform::LocalTime& local) {
  if (local.year < 1980 || local.year > 2107) return std::nullopt;
  DateTime when;
  when.year = local.year;
  when.month = local.month;
  when.day = local.day;
  when.hour = local.hour;
  when.minute = local.minute;
  when.second = local.second - local.second % 2;
  return when;
}

std::string TargetForm(const PathPieces& source, const StampSettings& settings,
                       const std::string& stampText, std::int32_t collisionNumber) {
  const std::string number =
      collisionNumber == 0 ? std::string()
                           : settings.SeparatorNoCharacter + textutil::ZeroPad(collisionNumber, 2);
  if (settings.Prefix) {
    const std::string head = source.folderPart + stampText + settings.StampCharacter;
    if (collisionNumber == 0) return head + source.fileName;
    return head + source.NameWithoutExtension() + number + source.extension;
  }
  return source.PathWithoutExtension() + settings.StampCharacter + stampText + number +
         source.extension;
}

std::string PlanTarget(const PathPieces& source, const StampSettings& settings, const std::string& stampText,
                       const std::string& sourcePath,
                       const std::function<bool(const std::string&)>& isTaken) {
  std::string target = TargetForm(source, settings, stampText, 0);
  for (std::int32_t collisionNumber = 1; target != sourcePath && isTaken(target); ++collisionNumber) {
    target = TargetForm(source, settings, stampText, collisionNumber);
  }
  return target;
}

std::vector<std::string> FolderChain(const textutil::CodePage& cp, const platform::PathStyle& style,
                                     const std::string& folder, const std::string& subfolder) {
  std::vector<std::string> chain;
  for (std::size_t pos = 0; pos < subfolder.size();
       pos += style.separatorBytes ? 1 : textutil::CharLength(cp, subfolder, pos)) {
    if (subfolder[pos] == style.separator && pos > 0) chain.push_back(folder + subfolder.substr(0, pos));
  }
  chain.push_back(folder + subfolder);
  return chain;
}

void StampFile(const std::string& argument, const ProgramIdentity& identity,
               const StampSettings& settings, const std::string& executablePath) {
  const auto& cp = platform::SystemCodePage();
  const auto& style = platform::SystemPathStyle();

  std::string sourcePath = platform::FullPath(argument);
  const std::string fullSource = sourcePath;
  const platform::Entry source = platform::FindEntry(sourcePath);
  if (source.errorCode != 0) RaiseInOutError(source.errorCode);
  if (source.kind != platform::EntryKind::File || !source.hasTime) return;
  const std::optional<DateTime> lastWrite = PackedLastWrite(source.lastWrite);
  if (!lastWrite) return;
  const std::string stampText =
      FormatDateTime(cp, platform::UserLocale(), settings.StampType, *lastWrite);

  // A copy of the tool kept under another name gives the file that name.
  PathPieces pieces = SplitPath(style, cp, sourcePath);
  const std::string executableFileName = SplitPath(style, cp, executablePath).fileName;
  if (platform::LowerCase(executableFileName) != platform::LowerCase(identity.ExpectedExeName) &&
      !settings.OriginalFileName) {
    sourcePath = pieces.folderPart + identity.ExeBaseName + pieces.extension;
    pieces = SplitPath(style, cp, sourcePath);
  }

  if (!settings.MoveFolder.empty()) {
    const std::string subfolder = NativeFolderText(style, cp, settings.MoveFolder);
    // Whether the folders could be made is not looked at: a missing one makes
    // the rename or copy fail.
    for (const std::string& folder : FolderChain(cp, style, pieces.folderPart, subfolder)) {
      platform::CreateFolder(folder);
    }
    sourcePath = pieces.folderPart + subfolder + style.separator + pieces.fileName;
    pieces = SplitPath(style, cp, sourcePath);
  }

  // A target counts as taken when any entry but a folder stands there; a
  // folder of that name is left for the rename to refuse.
  const std::string targetPath = PlanTarget(pieces, settings, stampText, fullSource, [](const std::string& path) {
    const platform::EntryKind standing = platform::StandingEntry(path);
    return standing != platform::EntryKind::None && standing != platform::EntryKind::Folder;
  });

  // The file on disk is addressed by the argument as given.
  const int code = identity.Name == kMoveName
                       ? platform::MoveFileNoReplace(argument, targetPath)
                       : platform::CopyFileNoReplace(argument, targetPath);
  if (code != 0) RaiseInOutError(code);
}

}  // namespace stamp
