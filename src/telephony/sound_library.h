#pragma once

#include <QLibrary>
#include <QString>

#include <memory>

class SoundOutput;
class SoundRecorder;

// The sound library, loaded by its path when the first output or recorder is made. It is never unloaded:
// what it made may outlive this object.
class SoundLibrary final {
public:
    explicit SoundLibrary(const QString &path)
        : m_library(path)
    {
    }

    // Null with the reason when the library cannot be loaded.
    std::unique_ptr<SoundOutput> createOutput(QString &error)
    {
        return create<SoundOutput>("CreateSoundOutput", error);
    }
    std::unique_ptr<SoundRecorder> createRecorder(QString &error)
    {
        return create<SoundRecorder>("CreateSoundRecorder", error);
    }

private:
    template <typename T> std::unique_ptr<T> create(const char *entry, QString &error)
    {
        using Factory = T *(*)();
        const auto make = reinterpret_cast<Factory>(m_library.resolve(entry));
        if (!make) {
            error = m_library.errorString();
            return nullptr;
        }
        return std::unique_ptr<T>(make());
    }

    QLibrary m_library;
};
