#pragma once

#include <QString>

// Where the microphone test of the audio wizard stands; the record/play button's caption shows it and a
// click acts by it.
enum class MicTestStep {
    StartRecording, // nothing recorded: a click starts recording
    StopRecording,  // recording: a click stops and keeps it
    PlayRecorded,   // recorded: a click plays it back
    StopRecorded,   // playing back: a click stops and deletes it
};

inline QString MicTestCaption(MicTestStep step)
{
    switch (step) {
    case MicTestStep::StartRecording:
        return QStringLiteral("&Start Recording");
    case MicTestStep::StopRecording:
        return QStringLiteral("&Stop Recording");
    case MicTestStep::PlayRecorded:
        return QStringLiteral("&Play Recorded");
    case MicTestStep::StopRecorded:
        return QStringLiteral("&Stop Recorded");
    }
    return {};
}
