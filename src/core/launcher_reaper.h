#pragma once

#include <QString>

// Ends every running process of the current user whose executable is the given launcher program. An empty
// path does nothing. Returns how many processes were ended.
int EndRunningLaunchers(const QString &launcherPath);
