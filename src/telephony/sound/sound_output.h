#pragma once

#include <QString>

#include <functional>

// Plays wave files on an output device. The implementation lives in a library of its own, loaded when the
// first sound plays, so that the program starts without the sound system.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Called with the file's path when a sound turns out unplayable after play() returned.
    virtual void setFailureHandler(std::function<void(const QString &path)> handler) = 0;
    // Ends the sound still playing and starts this one. deviceIndex -1 is the default output. Returns an
    // error text when the sound cannot start, empty otherwise.
    virtual QString play(const QString &path, int deviceIndex) = 0;
};
