#pragma once

// The new-version check: after it, SysRec.NewVersion means that a program version other than the one the
// last error-free reorganisation recorded is running. Nothing recorded yet counts as no new version.
// Does nothing once the flag is false.
void CheckNewVersion();

// Records the running short version as the one the last complete general reorganisation ran with.
void RecordRunningVersion();
