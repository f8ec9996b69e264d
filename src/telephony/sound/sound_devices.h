#pragma once

#include <QAudioDevice>
#include <QList>
#include <QString>

// The device of that name (the sound server's description), the default one for an empty name, or a null
// device when there is none by that name.
inline QAudioDevice DeviceNamed(const QList<QAudioDevice> &devices, const QAudioDevice &fallback, const QString &name)
{
    if (name.isEmpty())
        return fallback;
    for (const QAudioDevice &device : devices) {
        if (device.description() == name)
            return device;
    }
    return {};
}
