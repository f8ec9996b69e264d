#pragma once

#include <QString>

#include <memory>

class SoundServer;

// Loads the mixer library by its path and creates its sound server; null with the reason when the library
// cannot be loaded. The library stays loaded for the rest of the process.
std::unique_ptr<SoundServer> LoadSoundServer(const QString &libraryPath, QString &error);
