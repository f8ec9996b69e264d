/*
 * Feeds the engine's log lines into sip.log. start registers a callback with this object as its
 * user data; lineWritten routes each line to write, which stamps it with local time to the
 * millisecond, masks it and appends it under a lock. The destructor takes the callback back off
 * the logging service, if start ever ran.
 */
#include "engine_trace.h"

#include "trace_mask.h"

#include <linphone/factory.h>
#include <linphone/logging.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// The engine's own threads log too; its C interface hands every line over as it is.
void lineWritten(LinphoneLoggingService *service, const char *domain, LinphoneLogLevel, const char *message)
{
    // The user data is the EngineTrace that start registered; with none set the line is dropped.
    auto *trace = static_cast<EngineTrace *>(
        linphone_logging_service_cbs_get_user_data(linphone_logging_service_get_current_callbacks(service)));
    if (trace)
        trace->write(domain, message);
}

} // namespace

EngineTrace::EngineTrace(std::string folder)
    : m_file(std::move(folder) + "/sip.log")
{
}

EngineTrace::~EngineTrace()
{
    if (m_callbacks) {
        linphone_logging_service_remove_callbacks(linphone_logging_service_get(), m_callbacks);
        linphone_logging_service_cbs_unref(m_callbacks);
    }
}

void EngineTrace::start()
{
    // The callbacks are added only once, so a start after the trace was switched off just raises
    // the level again instead of writing every line twice.
    if (!m_callbacks) {
        m_callbacks = linphone_factory_create_logging_service_cbs(linphone_factory_get());
        linphone_logging_service_cbs_set_log_message_written(m_callbacks, lineWritten);
        linphone_logging_service_cbs_set_user_data(m_callbacks, this);
        linphone_logging_service_add_callbacks(linphone_logging_service_get(), m_callbacks);
    }
    linphone_logging_service_set_log_level(linphone_logging_service_get(), LinphoneLogLevelMessage);
}

void EngineTrace::write(const char *domain, const char *message)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Milliseconds since the epoch modulo 1000 give the fraction: a time ending in 12345 ms prints
    // ".345".
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r, since engine threads call write at the same time and localtime shares one
    // static result.
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char milliseconds[8];
    std::snprintf(milliseconds, sizeof milliseconds, ".%03d", static_cast<int>(millis));
    const std::string line = std::string(stamp) + milliseconds + " " + (domain ? domain : "") + " " +
                             MaskedTrace(message ? message : "") + "\n";
    // The line is built before the lock; the lock keeps appends from different threads from
    // interleaving.
    std::lock_guard guard(m_lock);
    // A file that cannot be opened loses the line without a report.
    if (std::FILE *file = std::fopen(m_file.c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}
