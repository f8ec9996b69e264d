#pragma once

#include <QString>

// How the engine is set up on this machine.
struct EngineOptions {
    QString logFolder;      // where "sip.log" and the engine's own files go
    bool fileAudio = false; // play and record files instead of sound cards
    QString playFile;
    QString recordFile;
};
