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
// The softphone's private temporary folder (mode 0700) under the user's cache folder, created on demand; empty
// when it cannot be made private. The launcher finds the same folder whatever its own name.
QString PrivateTempFolder();
// The same folder's path, neither made nor changed.
QString PrivateTempFolderPath();
// Whether the folder is a real folder (no link) of this user with mode 0700; why not in reason.
bool IsPrivateFolder(const QString &folder, QString &reason);

// The installer that an upgrade downloads into the private temporary folder, and its signature.
inline constexpr char InstallerFileName[] = "_QVUP__UG.exe";
inline constexpr char InstallerSignatureFileName[] = "_QVUP__UG.exe.sig";
