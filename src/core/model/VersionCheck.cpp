#include "core/model/VersionCheck.h"

#include "core/model/PathRec.h"
#include "core/model/RegIni.h"

namespace {

// The general reorganisation records the running short version under "vers_" + the executable's four
// letters.
QString VersionValueName() {
    return "vers_" + GetExeName4();
}

} // namespace

void CheckNewVersion() {
    if (!SysRec.NewVersion)
        return;
    const QString recorded =
        ReadRegValue(RegDefaultRoot, GetRegKey(), VersionValueName(), QString()).toString();
    SysRec.NewVersion = GetShortVersion() != recorded && !recorded.isEmpty();
}

void RecordRunningVersion() {
    WriteRegValue(RegDefaultRoot, GetRegKey(), VersionValueName(), GetShortVersion());
}
