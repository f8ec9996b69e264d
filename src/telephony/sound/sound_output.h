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
    // Called when a sound has played to its end.
    virtual void setFinishedHandler(std::function<void()> handler) = 0;
    // Ends the sound still playing and starts this one on the named output (empty: the default). Returns an
    // error text when the sound cannot start (the device is not there), empty otherwise.
    virtual QString play(const QString &path, const QString &device) = 0;
    virtual void stop() = 0;
};
