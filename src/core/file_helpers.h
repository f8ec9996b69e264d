#pragma once

#include <QString>

// Deletes the file when it exists, read-only files included; otherwise does nothing.
void DeleteFileIfExists(const QString &path);
// True when the folder holds a file of exactly that name.
bool FileExistsInFolder(const QString &folder, const QString &fileName);

// The per-user folder for the program's own writable files (day logs, sip.log).
QString ProgramFolder();
// The user's application-data folder; empty when it cannot be found.
QString GetAppDataFolder();
// A private temporary folder (mode 0700) under the user's cache folder, created on demand; empty when it
// cannot be made private.
QString PrivateTempFolder();

// The installer that an upgrade downloads into the private temporary folder.
inline constexpr char InstallerFileName[] = "_QVUP__UG.exe";
