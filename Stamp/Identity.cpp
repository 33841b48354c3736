#include "Identity.h"

#include "PathPieces.h"

namespace stamp {

void DeriveIdentity(ProgramIdentity& identity, const platform::PathStyle& style,
                    const textutil::CodePage& cp, const std::string& executablePath) {
  identity.ExpectedExeName = identity.Name + std::string(style.executableSuffix);
  if (identity.Name == kCopyName) {
    identity.SiblingName = kMoveName;
    identity.OwnKeyPrefix = "Copy";
    identity.SiblingKeyPrefix = "Move";
  } else {
    identity.SiblingName = kCopyName;
    identity.OwnKeyPrefix = "Move";
    identity.SiblingKeyPrefix = "Copy";
  }
  identity.ExeBaseName = CutExtension(cp, SplitPath(style, cp, executablePath).fileName);
  identity.Action = identity.Name == kMoveName ? FileAction::Move : FileAction::Copy;
}

}  // namespace stamp
