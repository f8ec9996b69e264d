/*
 * Resolves the CreateSoundServer factory in the mixer library at the given path and hands the
 * server it creates to a unique_ptr.
 */
#include "sound_server_library.h"

#include "sound_server.h"

#include <QLibrary>

std::unique_ptr<SoundServer> LoadSoundServer(const QString &libraryPath, QString &error)
{
    QLibrary library(libraryPath);
    using Factory = SoundServer *(*)();
    // resolve loads the library as needed; QLibrary's destructor does not unload it.
    const auto create = reinterpret_cast<Factory>(library.resolve("CreateSoundServer"));
    if (!create) {
        error = library.errorString();
        return nullptr;
    }
    return std::unique_ptr<SoundServer>(create());
}
