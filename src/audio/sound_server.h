#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// The sound devices the desktop's sound server offers, by the names the user sees. Monitors of outputs are
// not microphones and are left out.
struct SoundDevices {
    QStringList playback;
    QStringList recording;
    QString defaultPlayback;
    QString defaultRecording;
};

// The desktop's sound server: its devices and their volumes. Devices are named by their descriptions, the
// names the engine and the sound output use too; an empty name is the server's default device.
class SoundServer {
public:
    virtual ~SoundServer() = default;

    // Connects once; false with the reason when there is no server to talk to.
    virtual bool connectServer(QString &error) = 0;
    virtual SoundDevices devices() = 0;
    // Sets every channel of the output or input to a volume of 0 to 65535; false when it could not.
    virtual bool setPlaybackVolume(const QString &device, quint32 volume) = 0;
    virtual bool setRecordingVolume(const QString &device, quint32 volume) = 0;
    // Runs on the GUI thread whenever an output or input comes or goes, or a default changes.
    virtual void setDevicesChangedHandler(std::function<void()> handler) = 0;
};
