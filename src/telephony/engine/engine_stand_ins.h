#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The stand-ins of the libraries the media library links for video, pictures, recording and capture replay,
// which an audio-only engine never calls (see tools/stand-ins). Loaded before the engine, each stands in
// for the library of its name, so that the engine brings in neither that library nor what it links. A library
// already in the process keeps serving: its stand-in is not loaded. A library loaded later that links one of
// them would be given the stand-in; nothing this program loads does (its sounds play through Qt's own client of
// the sound server).
class EngineStandIns {
public:
    EngineStandIns() = default;
    EngineStandIns(const EngineStandIns &) = delete;
    EngineStandIns &operator=(const EngineStandIns &) = delete;
    ~EngineStandIns();

    // Loads the stand-ins in the folder (none there: nothing is loaded).
    void load(const QString &folder);
    // Unloads them, so that the libraries themselves can be loaded.
    void unload();
    // The libraries stood in for.
    const QStringList &names() const { return m_names; }

private:
    std::vector<void *> m_handles;
    QStringList m_names;
};
