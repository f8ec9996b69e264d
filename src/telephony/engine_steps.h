#pragma once

#include "engine/voice_engine.h"

#include "core/activity_log.h"

// Runs an engine operation whose failure the caller goes past (the call goes on without it, as the engine's
// callers do); the failure is logged, never lost.
template <typename Step> void Quietly(const ActivityLog &log, const char *operation, Step &&step)
{
    try {
        step();
    } catch (const EngineError &error) {
        log.LogDebug(QStringLiteral("Engine operation skipped: ") + QLatin1String(operation) + QStringLiteral(", ") +
                     QString::fromStdString(error.what()));
    }
}
