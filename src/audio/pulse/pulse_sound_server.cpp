// The mixer library's one entry point: the sound server through libpulse, which PulseAudio and PipeWire's
// PulseAudio service both speak. The library is loaded when the start-up reaches the mixer.
#include "audio/sound_server.h"

#include <QObject>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct Device {
    QString name;        // the server's own name, used to address it
    QString description; // the name the user sees
    quint8 channels = 2;
};

// A threaded main loop runs the connection; the GUI thread takes its lock for each request and waits for the
// answer, which on the local socket takes well under a millisecond, and never longer than a deadline: a server
// that stopped answering costs a request a second, not the program. A server that went away and came back (a
// restart) is connected to again at the next request, and the volumes asked for are set on it again.
class PulseSoundServer final : public QObject, public SoundServer {
public:
    static constexpr pa_usec_t DeadlineUsec = 1000 * 1000;

    ~PulseSoundServer() override { disconnectServer(); }

    bool connectServer(QString &error) override
    {
        if (m_context)
            return true;
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
            error = QStringLiteral("The sound server's connection could not start");
            return false;
        }
        pa_threaded_mainloop_lock(m_loop);
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quorvane");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "quorvane");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Quorvane", properties);
        pa_proplist_free(properties);
        pa_context_set_state_callback(m_context, &PulseSoundServer::signalLoop, m_loop);
        const bool connecting = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
        const bool ready = connecting && waitUntil([this] {
                               const pa_context_state_t state = pa_context_get_state(m_context);
                               return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                           }) &&
                           pa_context_get_state(m_context) == PA_CONTEXT_READY;
        if (!ready) {
            error = connecting && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
                        ? QStringLiteral("The sound server did not answer")
                        : QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
            pa_context_disconnect(m_context);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_unref(m_context);
            m_context = nullptr;
            pa_threaded_mainloop_unlock(m_loop);
            pa_threaded_mainloop_stop(m_loop);
            pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
            return false;
        }
        pa_context_set_subscribe_callback(m_context, &PulseSoundServer::subscribed, this);
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                              PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation *operation = pa_context_subscribe(m_context, mask, nullptr, nullptr))
            pa_operation_unref(operation);
        pa_threaded_mainloop_unlock(m_loop);
        m_connectedOnce = true;
        return true;
    }

    SoundDevices devices() override
    {
        SoundDevices result;
        if (!usable() || !refresh())
            return result;
        for (const Device &sink : m_sinks) {
            result.playback.append(sink.description);
            if (sink.name == m_defaultSink)
                result.defaultPlayback = sink.description;
        }
        for (const Device &source : m_sources) {
            result.recording.append(source.description);
            if (source.name == m_defaultSource)
                result.defaultRecording = source.description;
        }
        return result;
    }

    bool setPlaybackVolume(const QString &device, quint32 volume) override
    {
        m_playbackAsked = {device, volume};
        return usable() && setVolume(m_sinks, m_defaultSink, device, volume, &pa_context_set_sink_volume_by_name);
    }

    bool setRecordingVolume(const QString &device, quint32 volume) override
    {
        m_recordingAsked = {device, volume};
        return usable() && setVolume(m_sources, m_defaultSource, device, volume, &pa_context_set_source_volume_by_name);
    }

    void setDevicesChangedHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

private:
    using VolumeSetter = pa_operation *(*)(pa_context *, const char *, const pa_cvolume *, pa_context_success_cb_t,
                                           void *);

    static void signalLoop(pa_context *, void *loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
    }

    // Called on the loop's thread; the handler runs later on the GUI thread, once for a burst of events.
    static void subscribed(pa_context *, pa_subscription_event_type_t type, uint32_t, void *self)
    {
        auto *server = static_cast<PulseSoundServer *>(self);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool deviceCameOrWent =
            (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) &&
            kind != PA_SUBSCRIPTION_EVENT_CHANGE;
        if (!deviceCameOrWent && facility != PA_SUBSCRIPTION_EVENT_SERVER)
            return;
        if (server->m_changePending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            server,
            [server] {
                server->m_changePending = false;
                if (server->m_changed)
                    server->m_changed();
            },
            Qt::QueuedConnection);
    }

    // Waits, holding the loop's lock, until done() holds or the deadline has passed; whether done() holds.
    bool waitUntil(const std::function<bool()> &done)
    {
        struct Expiry {
            pa_threaded_mainloop *loop;
            bool expired = false;
        } expiry{m_loop};
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), DeadlineUsec);
        pa_time_event *timer = api->time_new(
            api, &when,
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *data) {
                auto *waited = static_cast<Expiry *>(data);
                waited->expired = true;
                pa_threaded_mainloop_signal(waited->loop, 0);
            },
            &expiry);
        while (!done() && !expiry.expired)
            pa_threaded_mainloop_wait(m_loop);
        api->time_free(timer);
        return done();
    }

    // Waits, holding the loop's lock, until the request is answered, the connection is gone or the deadline has
    // passed (the request is then given up); whether it was answered.
    bool finish(pa_operation *operation)
    {
        if (!operation)
            return false;
        const bool answered =
            waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!answered)
            pa_operation_cancel(operation);
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        return done;
    }

    // Connected and ready; a connection the server dropped (it ended or restarted) is made again, and the
    // volumes asked for are set on the server anew.
    bool usable()
    {
        if (!m_connectedOnce)
            return false;
        bool ready = false;
        if (m_loop) {
            pa_threaded_mainloop_lock(m_loop);
            ready = m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
            pa_threaded_mainloop_unlock(m_loop);
        }
        if (ready)
            return true;
        disconnectServer();
        QString error;
        if (!connectServer(error))
            return false;
        // The server that came back may offer other devices.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_changed)
                    m_changed();
            },
            Qt::QueuedConnection);
        if (m_playbackAsked)
            setVolume(m_sinks, m_defaultSink, m_playbackAsked->first, m_playbackAsked->second,
                      &pa_context_set_sink_volume_by_name);
        if (m_recordingAsked)
            setVolume(m_sources, m_defaultSource, m_recordingAsked->first, m_recordingAsked->second,
                      &pa_context_set_source_volume_by_name);
        return true;
    }

    void disconnectServer()
    {
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

    // The devices and defaults as the server has them now; false when it did not answer in time.
    bool refresh()
    {
        pa_threaded_mainloop_lock(m_loop);
        m_sinks.clear();
        m_sources.clear();
        bool answered = finish(pa_context_get_sink_info_list(
            m_context,
            [](pa_context *, const pa_sink_info *info, int last, void *self) {
                auto *server = static_cast<PulseSoundServer *>(self);
                if (last == 0 && info)
                    server->m_sinks.push_back({QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                                               info->channel_map.channels});
                pa_threaded_mainloop_signal(server->m_loop, 0);
            },
            this));
        answered = answered && finish(pa_context_get_source_info_list(
                                   m_context,
                                   [](pa_context *, const pa_source_info *info, int last, void *self) {
                                       auto *server = static_cast<PulseSoundServer *>(self);
                                       if (last == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX)
                                           server->m_sources.push_back({QString::fromUtf8(info->name),
                                                                        QString::fromUtf8(info->description),
                                                                        info->channel_map.channels});
                                       pa_threaded_mainloop_signal(server->m_loop, 0);
                                   },
                                   this));
        answered = answered && finish(pa_context_get_server_info(
                                   m_context,
                                   [](pa_context *, const pa_server_info *info, void *self) {
                                       auto *server = static_cast<PulseSoundServer *>(self);
                                       if (info) {
                                           server->m_defaultSink = QString::fromUtf8(info->default_sink_name);
                                           server->m_defaultSource = QString::fromUtf8(info->default_source_name);
                                       }
                                       pa_threaded_mainloop_signal(server->m_loop, 0);
                                   },
                                   this));
        pa_threaded_mainloop_unlock(m_loop);
        return answered;
    }

    bool setVolume(const std::vector<Device> &known, const QString &defaultName, const QString &description,
                   quint32 volume, VolumeSetter set)
    {
        if (!m_context || !refresh())
            return false;
        const Device *device = nullptr;
        for (const Device &candidate : known) {
            if (description.isEmpty() ? candidate.name == defaultName : candidate.description == description) {
                device = &candidate;
                break;
            }
        }
        if (!device)
            return false;
        pa_cvolume channels;
        pa_cvolume_set(&channels, device->channels, static_cast<pa_volume_t>(volume));
        struct Outcome {
            pa_threaded_mainloop *loop;
            bool ok = false;
        } outcome{m_loop};
        pa_threaded_mainloop_lock(m_loop);
        const bool answered = finish(set(
            m_context, device->name.toUtf8().constData(), &channels,
            [](pa_context *, int success, void *data) {
                auto *result = static_cast<Outcome *>(data);
                result->ok = success != 0;
                pa_threaded_mainloop_signal(result->loop, 0);
            },
            &outcome));
        pa_threaded_mainloop_unlock(m_loop);
        return answered && outcome.ok;
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    std::vector<Device> m_sinks;
    std::vector<Device> m_sources;
    QString m_defaultSink;
    QString m_defaultSource;
    std::function<void()> m_changed;
    std::atomic<bool> m_changePending{false};
    bool m_connectedOnce = false;
    // The last volume asked for each way, by device (empty: the default), set again after a reconnection.
    std::optional<std::pair<QString, quint32>> m_playbackAsked;
    std::optional<std::pair<QString, quint32>> m_recordingAsked;
};

} // namespace

extern "C" __attribute__((visibility("default"))) SoundServer *CreateSoundServer()
{
    return new PulseSoundServer;
}
