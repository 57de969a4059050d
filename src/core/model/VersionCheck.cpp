#include "core/model/VersionCheck.h"

#include "core/model/PathRec.h"
#include "core/model/RegIni.h"

void CheckNewVersion() {
    if (!SysRec.NewVersion)
        return;
    // The reorganisation records the running short version under "vers_" + the executable's four letters.
    const QString recorded =
        ReadRegValue(RegDefaultRoot, GetRegKey(), "vers_" + GetExeName4(), QString()).toString();
    SysRec.NewVersion = GetShortVersion() != recorded && !recorded.isEmpty();
}
