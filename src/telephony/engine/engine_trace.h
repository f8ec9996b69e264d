#pragma once

#include <memory>
#include <mutex>
#include <string>

struct _LinphoneLoggingServiceCbs;

// The engine's trace in "sip.log": every line the engine logs, appended with its time, the values of
// authorization headers masked. Lines come from the engine's threads; each one opens and closes the file,
// so that a log moved aside is never written again.
class EngineTrace final {
public:
    explicit EngineTrace(std::string folder);
    ~EngineTrace();
    EngineTrace(const EngineTrace &) = delete;
    EngineTrace &operator=(const EngineTrace &) = delete;

    void start();
    void write(const char *domain, const char *message);

private:
    std::string m_file;
    std::mutex m_lock;
    _LinphoneLoggingServiceCbs *m_callbacks = nullptr;
};
