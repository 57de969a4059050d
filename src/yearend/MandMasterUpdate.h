#pragma once

#include <QString>
#include <functional>

// The client master update of a data folder: the client master table brought into the current layout
// (rows without client number go, an old file stays as ".OLD"), every client option an older version left
// empty filled with its default, and the client information file of every client rewritten. With the
// program kind "A" an empty fiscal start month, and one of "12", becomes "1"; other openers (the
// reorganisation) give no kind and leave it. `progress` hears the number of rows done and of all rows after
// each row. Answers the number of rows worked on; an error ends the run, the rows before it stay updated.
int UpdateMandMaster(const QString& dataFolder, const QString& kind,
                     const std::function<void(int done, int total)>& progress = {});

// A data folder as the update names it: '/' as separator, with a trailing one.
QString NormalDataFolder(const QString& folder);
