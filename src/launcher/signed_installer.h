#pragma once

#include <QString>

// Starts the downloaded installer silently ("/S"), but only the bytes whose signature verified: the file is
// read once into sealed memory, checked there, and that memory is what runs. The folder must be the user's
// own private one. Returns an empty text when the installer started, otherwise why it did not.
QString StartSignedInstaller(const QString &folder, const QString &publicKey, const QString &version);
