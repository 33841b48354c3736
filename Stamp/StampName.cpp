#include "StampName.h"

#include "Calendar.h"
#include "TextUtil.h"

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

namespace {

bool IsDigits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<platform::LocalTime> ExifMoment(std::string_view text) {
  const std::size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  platform::LocalTime t;
  if (!IsDigits(text, 0, 4, t.year) || !IsDigits(text, 5, 2, t.month) || !IsDigits(text, 8, 2, t.day) ||
      !IsDigits(text, 11, 2, t.hour) || !IsDigits(text, 14, 2, t.minute) || !IsDigits(text, 17, 2, t.second)) {
    return std::nullopt;
  }
  if (!textutil::IsCalendarMoment(t.year, t.month, t.day, t.hour, t.minute, t.second)) return std::nullopt;
  return t;
}

std::optional<DateTime> CaptureMoment(const platform::CaptureTimes& times) {
  for (const std::string* text : {&times.original, &times.digitized, &times.imageOriginal, &times.recorded}) {
    const auto moment = ExifMoment(*text);
    if (!moment || moment->year < 1980 || moment->year > 2107) continue;
    // The camera's own second: the two-second step belongs to file times.
    DateTime when;
    when.year = moment->year;
    when.month = moment->month;
    when.day = moment->day;
    when.hour = moment->hour;
    when.minute = moment->minute;
    when.second = moment->second;
    return when;
  }
  return std::nullopt;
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

PlannedTarget PlanTarget(const PathPieces& source, const StampSettings& settings, const std::string& stampText,
                         std::int32_t from, const std::function<bool(const std::string&)>& isTaken) {
  PlannedTarget planned{TargetForm(source, settings, stampText, from), from};
  while (isTaken(planned.target)) {
    ++planned.number;
    planned.target = TargetForm(source, settings, stampText, planned.number);
  }
  return planned;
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

StampPlan PlanStamp(const platform::PathStyle& style, const textutil::CodePage& cp,
                    const std::string& sourcePath, const ProgramIdentity& identity, bool runsUnderOtherName,
                    const StampSettings& settings, const std::string& stampText,
                    const std::function<bool(const std::string&)>& isTaken) {
  StampPlan plan;
  PathPieces pieces = SplitPath(style, cp, sourcePath);
  // A copy of the tool kept under another name gives the file that name.
  if (runsUnderOtherName && !settings.OriginalFileName) {
    pieces = SplitPath(style, cp, pieces.folderPart + identity.ExeBaseName + pieces.extension);
  }
  if (!settings.MoveFolder.empty()) {
    const std::string subfolder = NativeFolderText(style, cp, settings.MoveFolder);
    plan.folders = FolderChain(cp, style, pieces.folderPart, subfolder);
    pieces = SplitPath(style, cp, pieces.folderPart + subfolder + style.separator + pieces.fileName);
  }
  const PlannedTarget planned = PlanTarget(pieces, settings, stampText, 0, isTaken);
  plan.target = planned.target;
  plan.number = planned.number;
  plan.pieces = pieces;
  return plan;
}

}  // namespace stamp
