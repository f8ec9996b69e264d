#pragma once

#include <QString>

#include <functional>

// Records from an input device into a wave file, or only measures its level. Lives in the sound library
// beside SoundOutput.
class SoundRecorder {
public:
    virtual ~SoundRecorder() = default;

    // Starts on the named input (empty: the default). With an empty path nothing is written and only the
    // level is measured. Returns an error text when it cannot start, empty otherwise.
    virtual QString start(const QString &path, const QString &device) = 0;
    // Stops; a file being written is completed.
    virtual void stop() = 0;
    // Receives the input's peak level in percent, several times a second, while it runs.
    virtual void setLevelHandler(std::function<void(int percent)> handler) = 0;
};
