#include "StampFile.h"

#include "DateFormat.h"
#include "Failure.h"
#include "PathPieces.h"
#include "StampName.h"
#include "platform.h"

namespace stamp {

namespace {

// A target counts as taken when any entry but a folder stands there; a
// folder of that name is left for the rename to refuse.
bool IsTaken(const std::string& path) {
  const platform::EntryKind standing = platform::StandingEntry(path);
  return standing != platform::EntryKind::None && standing != platform::EntryKind::Folder;
}

}  // namespace

void StampFile(const std::string& argument, const ProgramIdentity& identity,
               const StampSettings& settings, const std::string& executablePath) {
  const auto& cp = platform::SystemCodePage();
  const auto& style = platform::SystemPathStyle();

  const std::string sourcePath = platform::FullPath(argument);
  const platform::Entry source = platform::FindEntry(sourcePath);
  if (source.errorCode != 0) RaiseInOutError(source.errorCode);
  if (source.kind != platform::EntryKind::File) return;
  std::optional<DateTime> when;
  if (source.hasTime) when = PackedLastWrite(source.lastWrite);
  // A picture's capture time where it holds one, else the last-write time.
  if (settings.StampSource == StampTimeSource::Taken) {
    if (const auto taken = CaptureMoment(platform::ReadCaptureTimes(sourcePath))) when = taken;
  }
  if (!when) return;
  static const platform::LocaleTexts kNoLocaleTexts;
  const platform::LocaleTexts& locale =
      PatternNeedsLocale(cp, settings.StampType) ? platform::UserLocale() : kNoLocaleTexts;
  const std::string stampText = FormatDateTime(cp, locale, settings.StampType, *when);

  const std::string executableFileName = SplitPath(style, cp, executablePath).fileName;
  const bool runsUnderOtherName =
      platform::LowerCase(executableFileName) != platform::LowerCase(identity.ExpectedExeName);
  const StampPlan plan =
      PlanStamp(style, cp, sourcePath, identity, runsUnderOtherName, settings, stampText, IsTaken);

  for (const std::string& folder : plan.folders) platform::CreateFolder(folder);
  // The file on disk is addressed by the argument as given.
  const int code = identity.Action == FileAction::Move ? platform::MoveFileNoReplace(argument, plan.target)
                                                       : platform::CopyFileNoReplace(argument, plan.target);
  if (code != 0) RaiseInOutError(code);
}

}  // namespace stamp
