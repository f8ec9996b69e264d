#include "pulse_sound_card.h"

#include <mediastreamer2/msfilter.h>
#include <mediastreamer2/mssndcard.h>
#include <mediastreamer2/msticker.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Cards of another driver than the media library's own, so that its reload, which keeps an old card in place
// of a new one of the same id, never brings its cards back.
constexpr const char *DriverType = "QuorvanePulse";
constexpr const char *TheirDriverType = "PulseAudio";
// What the server keeps queued for the speaker: enough to ride out a busy machine's late ticks (20 ms was
// not, on two cores), little enough to keep the mouth-to-ear delay well inside a call's budget.
constexpr int PlaybackTargetMs = 60;
// A backlog this far above the target for a whole window is dropped.
constexpr int PlaybackExcessMs = 60;
// The first window is short: sound that piled up while the call's streams started goes before it is heard
// late for long.
constexpr auto FirstBacklogWindow = 1s;
constexpr auto BacklogWindow = 5s;
// Every wait on the server has a deadline: a stalled server costs the call its sound, never the engine.
constexpr auto ServerDeadline = 3s;

// One connection to the sound server, shared by the cards and their streams, opened on first use and closed
// when the last user lets go.
class Connection {
public:
    static Connection *acquire()
    {
        std::lock_guard guard(s_mutex);
        if (!s_instance) {
            auto *made = new Connection;
            if (!made->open()) {
                delete made;
                return nullptr;
            }
            s_instance = made;
        }
        ++s_instance->m_users;
        return s_instance;
    }
    static void release()
    {
        std::lock_guard guard(s_mutex);
        if (s_instance && --s_instance->m_users == 0) {
            delete s_instance;
            s_instance = nullptr;
        }
    }

    pa_context *context() const { return m_context; }
    void lock() { pa_threaded_mainloop_lock(m_loop); }
    void unlock() { pa_threaded_mainloop_unlock(m_loop); }

    // Waits, with the loop locked, until done() holds or the deadline passes; true when it holds.
    template <typename Done> bool waitLocked(Done done)
    {
        const auto until = std::chrono::steady_clock::now() + ServerDeadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            // The loop's own wait has no deadline: let go for a moment instead.
            unlock();
            std::this_thread::sleep_for(2ms);
            lock();
        }
        return true;
    }
    // Waits, with the loop locked, for an operation to finish (within the deadline), and lets go of it.
    bool finish(pa_operation *operation)
    {
        if (!operation)
            return false;
        const bool done = waitLocked([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done;
    }

private:
    Connection() = default;
    ~Connection()
    {
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }

    bool open()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return false;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Quorvane");
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        lock();
        const bool settled = waitLocked([this] {
            return PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) == 0 ||
                   pa_context_get_state(m_context) == PA_CONTEXT_READY;
        });
        const bool ready = settled && pa_context_get_state(m_context) == PA_CONTEXT_READY;
        unlock();
        return ready;
    }

    static inline std::mutex s_mutex;
    static inline Connection *s_instance = nullptr;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    int m_users = 0;
};

// The server's names of a card's speaker and microphone (either may be empty).
struct CardDevices {
    std::string sink;
    std::string source;
};

// One filter's stream: the microphone's (record) or the speaker's (playback).
struct Stream {
    Connection *connection = nullptr;
    bool playback = false;
    std::string device;
    pa_sample_spec spec{PA_SAMPLE_S16LE, 8000, 1};
    pa_stream *stream = nullptr;
    // Recording: the ticker follows the microphone's clock, so that the call makes sound exactly as fast as
    // the server takes it.
    MSTickerSynchronizer *synchronizer = nullptr;
    std::uint64_t samplesRead = 0;
    // Playback: the smallest backlog seen in the current window, and when the window began.
    pa_usec_t smallestBacklog = PA_USEC_INVALID;
    std::chrono::steady_clock::time_point windowStart;
    std::chrono::steady_clock::duration window = FirstBacklogWindow;
    std::size_t bytesToSkip = 0;
    // Whether the server has begun to play the stream (set in its thread, read under its lock), and what came
    // before that and found the stream's queue full.
    bool started = false;
    std::size_t bytesDroppedBeforePlaying = 0;

    std::size_t bytesPerMs() const { return pa_bytes_per_second(&spec) / 1000; }
};

Stream *streamOf(MSFilter *filter)
{
    return static_cast<Stream *>(filter->data);
}

bool connectStream(Stream &s)
{
    Connection &c = *s.connection;
    c.lock();
    s.stream = pa_stream_new(c.context(), s.playback ? "Quorvane call" : "Quorvane microphone", &s.spec, nullptr);
    if (!s.stream) {
        c.unlock();
        ms_error("Quorvane sound: the server made no stream");
        return false;
    }
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(PlaybackTargetMs * 1000, &s.spec));
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20 * 1000, &s.spec));
    const char *device = s.device.empty() ? nullptr : s.device.c_str();
    // The server says when it begins to play the stream (after its device woke).
    s.started = false;
    if (s.playback)
        pa_stream_set_started_callback(
            s.stream, [](pa_stream *, void *stream) { static_cast<Stream *>(stream)->started = true; }, &s);
    const int connected = s.playback
                              ? pa_stream_connect_playback(s.stream, device, &attributes,
                                                           static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                                                          PA_STREAM_AUTO_TIMING_UPDATE |
                                                                                          PA_STREAM_INTERPOLATE_TIMING),
                                                           nullptr, nullptr)
                              // Corked until the first tick, so that nothing recorded before the call is sent.
                              : pa_stream_connect_record(
                                    s.stream, device, &attributes,
                                    static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED));
    const bool ready = connected == 0 && c.waitLocked([&s] {
        const auto state = pa_stream_get_state(s.stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    }) && pa_stream_get_state(s.stream) == PA_STREAM_READY;
    if (!ready) {
        pa_stream_disconnect(s.stream);
        pa_stream_unref(s.stream);
        s.stream = nullptr;
    }
    c.unlock();
    if (ready)
        ms_message("Quorvane sound: %s stream on [%s] at %u Hz, %u channel(s)", s.playback ? "playback" : "record",
                   s.device.c_str(), s.spec.rate, unsigned(s.spec.channels));
    else
        ms_error("Quorvane sound: the %s stream on [%s] did not open", s.playback ? "playback" : "record",
                 s.device.c_str());
    return ready;
}

void disconnectStream(Stream &s)
{
    if (!s.stream)
        return;
    s.connection->lock();
    // Nothing the server says later reaches this stream's state.
    pa_stream_set_started_callback(s.stream, nullptr, nullptr);
    pa_stream_disconnect(s.stream);
    pa_stream_unref(s.stream);
    s.connection->unlock();
    s.stream = nullptr;
}

void initFilter(MSFilter *filter, bool playback)
{
    auto *s = new Stream;
    s->playback = playback;
    s->connection = Connection::acquire();
    filter->data = s;
}

void uninitFilter(MSFilter *filter)
{
    Stream *s = streamOf(filter);
    disconnectStream(*s);
    if (s->synchronizer)
        ms_ticker_synchronizer_destroy(s->synchronizer);
    if (s->connection)
        Connection::release();
    delete s;
}

// Recording.

void readInit(MSFilter *filter)
{
    initFilter(filter, false);
}

void readPreprocess(MSFilter *filter)
{
    Stream *s = streamOf(filter);
    if (!s->connection || !connectStream(*s))
        return;
    s->samplesRead = 0;
    s->synchronizer = ms_ticker_synchronizer_new();
    ms_ticker_set_synchronizer(filter->ticker, s->synchronizer);
}

void readProcess(MSFilter *filter)
{
    Stream *s = streamOf(filter);
    if (!s->stream)
        return;
    Connection &c = *s->connection;
    c.lock();
    if (pa_stream_is_corked(s->stream) == 1)
        pa_operation_unref(pa_stream_cork(s->stream, 0, nullptr, nullptr));
    while (pa_stream_readable_size(s->stream) > 0) {
        const void *data = nullptr;
        std::size_t size = 0;
        if (pa_stream_peek(s->stream, &data, &size) < 0 || size == 0)
            break;
        mblk_t *block = allocb(size, 0);
        // A hole in the recording is silence, so that the ticker's count of samples stays true.
        if (data)
            std::memcpy(block->b_wptr, data, size);
        else
            std::memset(block->b_wptr, 0, size);
        block->b_wptr += size;
        ms_queue_put(filter->outputs[0], block);
        s->samplesRead += size / pa_frame_size(&s->spec);
        ms_ticker_synchronizer_update(s->synchronizer, s->samplesRead, s->spec.rate);
        pa_stream_drop(s->stream);
    }
    c.unlock();
}

void readPostprocess(MSFilter *filter)
{
    Stream *s = streamOf(filter);
    if (s->synchronizer) {
        ms_ticker_set_synchronizer(filter->ticker, nullptr);
        ms_ticker_synchronizer_destroy(s->synchronizer);
        s->synchronizer = nullptr;
    }
    disconnectStream(*s);
}

// Playback.

void writeInit(MSFilter *filter)
{
    initFilter(filter, true);
}

void writePreprocess(MSFilter *filter)
{
    Stream *s = streamOf(filter);
    if (s->connection)
        connectStream(*s);
    s->smallestBacklog = PA_USEC_INVALID;
    s->windowStart = std::chrono::steady_clock::now();
    s->window = FirstBacklogWindow;
    s->bytesToSkip = 0;
    s->bytesDroppedBeforePlaying = 0;
}

// Keeps the backlog in check: when even its smallest size over a whole window stood well above the target,
// the excess is skipped from what comes next, in one piece.
void watchBacklog(Stream &s)
{
    // What waits in the stream's own buffer at the server: the speaker's latency (a few ms on a sound card,
    // up to seconds on a device that plays nowhere) is not a backlog of ours.
    const pa_timing_info *timing = pa_stream_get_timing_info(s.stream);
    // The windows count from the moment the server plays.
    if (!timing || timing->playing == 0) {
        s.windowStart = std::chrono::steady_clock::now();
        return;
    }
    if (timing->write_index_corrupt == 0 && timing->read_index_corrupt == 0) {
        // The server tells where it read up to now and then; it has read on since, at the stream's rate.
        const pa_usec_t age = pa_timeval_age(&timing->timestamp);
        const auto readSince = static_cast<std::int64_t>(pa_usec_to_bytes(age, &s.spec));
        const std::int64_t queued = std::max<std::int64_t>(0, timing->write_index - timing->read_index - readSince);
        const pa_usec_t backlog = pa_bytes_to_usec(static_cast<std::uint64_t>(queued), &s.spec);
        s.smallestBacklog = s.smallestBacklog == PA_USEC_INVALID ? backlog : std::min(s.smallestBacklog, backlog);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - s.windowStart < s.window)
        return;
    const pa_usec_t target = PlaybackTargetMs * PA_USEC_PER_MSEC;
    if (s.smallestBacklog != PA_USEC_INVALID && s.smallestBacklog > target + PlaybackExcessMs * PA_USEC_PER_MSEC) {
        const auto excessMs = (s.smallestBacklog - target) / PA_USEC_PER_MSEC;
        s.bytesToSkip = excessMs * s.bytesPerMs() / pa_frame_size(&s.spec) * pa_frame_size(&s.spec);
        ms_warning("Quorvane sound: %llu ms of sound waited for the speaker throughout %lld ms; %llu ms are skipped",
                   static_cast<unsigned long long>(s.smallestBacklog / PA_USEC_PER_MSEC),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(s.window).count()),
                   static_cast<unsigned long long>(excessMs));
    }
    s.smallestBacklog = PA_USEC_INVALID;
    s.windowStart = now;
    s.window = BacklogWindow;
}

void writeProcess(MSFilter *filter)
{
    Stream *s = streamOf(filter);
    if (!s->stream) {
        ms_queue_flush(filter->inputs[0]);
        return;
    }
    std::vector<std::uint8_t> sound;
    while (mblk_t *block = ms_queue_get(filter->inputs[0])) {
        for (mblk_t *part = block; part; part = part->b_cont) {
            std::size_t size = static_cast<std::size_t>(part->b_wptr - part->b_rptr);
            const std::uint8_t *from = part->b_rptr;
            const std::size_t skipped = std::min(size, s->bytesToSkip);
            s->bytesToSkip -= skipped;
            sound.insert(sound.end(), from + skipped, from + size);
        }
        freemsg(block);
    }
    Connection &c = *s->connection;
    c.lock();
    // The server's device may take most of a second to wake.
    if (s->started) {
        if (s->bytesDroppedBeforePlaying > 0) {
            ms_message("Quorvane sound: %zu ms came before the speaker began to play and were dropped",
                       s->bytesDroppedBeforePlaying / s->bytesPerMs());
            s->bytesDroppedBeforePlaying = 0;
        }
    } else if (sound.size() > pa_stream_writable_size(s->stream)) {
        // Until the server plays, the stream holds what it needs to start and no more: the rest would be
        // heard late, and then skipped.
        s->bytesDroppedBeforePlaying += sound.size();
        sound.clear();
    }
    if (!sound.empty())
        pa_stream_write(s->stream, sound.data(), sound.size(), nullptr, 0, PA_SEEK_RELATIVE);
    watchBacklog(*s);
    c.unlock();
}

void writePostprocess(MSFilter *filter)
{
    disconnectStream(*streamOf(filter));
}

// Both directions take whatever rate and channel count the call asks for: the server converts.
int setRate(MSFilter *filter, void *argument)
{
    Stream *s = streamOf(filter);
    const int rate = *static_cast<int *>(argument);
    if (s->stream || rate <= 0)
        return -1;
    s->spec.rate = static_cast<std::uint32_t>(rate);
    return 0;
}

int getRate(MSFilter *filter, void *argument)
{
    *static_cast<int *>(argument) = static_cast<int>(streamOf(filter)->spec.rate);
    return 0;
}

int setChannels(MSFilter *filter, void *argument)
{
    Stream *s = streamOf(filter);
    const int channels = *static_cast<int *>(argument);
    if (s->stream || channels <= 0 || channels > int(PA_CHANNELS_MAX))
        return -1;
    s->spec.channels = static_cast<std::uint8_t>(channels);
    return 0;
}

int getChannels(MSFilter *filter, void *argument)
{
    *static_cast<int *>(argument) = streamOf(filter)->spec.channels;
    return 0;
}

MSFilterMethod streamMethods[] = {
    {MS_FILTER_SET_SAMPLE_RATE, setRate},
    {MS_FILTER_GET_SAMPLE_RATE, getRate},
    {MS_FILTER_SET_NCHANNELS, setChannels},
    {MS_FILTER_GET_NCHANNELS, getChannels},
    {0, nullptr},
};

MSFilterDesc streamFilter(const char *name, const char *text, int inputs, int outputs, MSFilterFunc init,
                          MSFilterFunc preprocess, MSFilterFunc process, MSFilterFunc postprocess)
{
    return {.id = MS_FILTER_PLUGIN_ID,
            .name = name,
            .text = text,
            .category = MS_FILTER_OTHER,
            .enc_fmt = nullptr,
            .ninputs = inputs,
            .noutputs = outputs,
            .init = init,
            .preprocess = preprocess,
            .process = process,
            .postprocess = postprocess,
            .uninit = uninitFilter,
            .methods = streamMethods,
            .flags = 0};
}

MSFilterDesc readDesc = streamFilter("QuorvanePulseRead", "Microphone through the sound server", 0, 1, readInit,
                                     readPreprocess, readProcess, readPostprocess);
MSFilterDesc writeDesc = streamFilter("QuorvanePulseWrite", "Speaker through the sound server", 1, 0, writeInit,
                                      writePreprocess, writeProcess, writePostprocess);

// The cards.

void cardInit(MSSndCard *card)
{
    card->data = new CardDevices;
}

void cardUninit(MSSndCard *card)
{
    delete static_cast<CardDevices *>(card->data);
}

MSFilter *createFilter(MSSndCard *card, MSFilterDesc &desc, const std::string &device)
{
    MSFilter *filter = ms_factory_create_filter_from_desc(ms_snd_card_get_factory(card), &desc);
    if (filter)
        streamOf(filter)->device = device;
    return filter;
}

MSFilter *createReader(MSSndCard *card)
{
    return createFilter(card, readDesc, static_cast<CardDevices *>(card->data)->source);
}

MSFilter *createWriter(MSSndCard *card)
{
    return createFilter(card, writeDesc, static_cast<CardDevices *>(card->data)->sink);
}

struct Device {
    std::string name;
    std::string description;
};

void addSink(pa_context *, const pa_sink_info *info, int end, void *found)
{
    if (end == 0 && info)
        static_cast<std::vector<Device> *>(found)->push_back({info->name, info->description});
}

void addSource(pa_context *, const pa_source_info *info, int end, void *found)
{
    // A speaker's monitor is no microphone.
    if (end == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX)
        static_cast<std::vector<Device> *>(found)->push_back({info->name, info->description});
}

void detect(MSSndCardManager *manager);

MSSndCardDesc cardDesc = {
    .driver_type = DriverType,
    .detect = detect,
    .init = cardInit,
    .set_level = nullptr,
    .get_level = nullptr,
    .set_capture = nullptr,
    .set_control = nullptr,
    .get_control = nullptr,
    .create_reader = createReader,
    .create_writer = createWriter,
    .uninit = cardUninit,
    .duplicate = nullptr,
    .unload = nullptr,
    .usage_hint = nullptr,
    .audio_session_activated = nullptr,
    .callkit_enabled = nullptr,
    .audio_route_changed = nullptr,
    .configure = nullptr,
    .reload_requested = nullptr,
};

void addCard(MSSndCardManager *manager, const Device &device, bool playback)
{
    MSSndCard *card = ms_snd_card_new(&cardDesc);
    if (!card)
        return;
    card->name = ms_strdup(device.description.c_str());
    card->capabilities = playback ? MS_SND_CARD_CAP_PLAYBACK : MS_SND_CARD_CAP_CAPTURE;
    // The echo canceller starts from the speaker's queue as the delay between what is played and heard.
    card->latency = PlaybackTargetMs;
    auto *devices = static_cast<CardDevices *>(card->data);
    (playback ? devices->sink : devices->source) = device.name;
    ms_snd_card_manager_add_card(manager, card);
}

void detect(MSSndCardManager *manager)
{
    Connection *c = Connection::acquire();
    if (!c) {
        ms_message("Quorvane sound: no sound server");
        return;
    }
    std::vector<Device> sinks;
    std::vector<Device> sources;
    c->lock();
    c->finish(pa_context_get_sink_info_list(c->context(), addSink, &sinks));
    c->finish(pa_context_get_source_info_list(c->context(), addSource, &sources));
    c->unlock();
    Connection::release();
    for (const Device &sink : sinks)
        addCard(manager, sink, true);
    for (const Device &source : sources)
        addCard(manager, source, false);
}

} // namespace

bool UsePulseSoundCards(_MSFactory *factory)
{
    MSSndCardManager *manager = ms_factory_get_snd_card_manager(factory);
    Connection *connection = Connection::acquire();
    if (!manager || !connection)
        return false;
    Connection::release();
    // The media library's own cards of the same server go, with the driver that made them.
    std::vector<MSSndCardDesc *> theirs;
    for (const bctbx_list_t *item = ms_snd_card_manager_get_list(manager); item; item = item->next) {
        const auto *card = static_cast<const MSSndCard *>(item->data);
        if (card->desc != &cardDesc && std::strcmp(card->desc->driver_type, TheirDriverType) == 0 &&
            std::find(theirs.begin(), theirs.end(), card->desc) == theirs.end())
            theirs.push_back(card->desc);
    }
    for (MSSndCardDesc *desc : theirs) {
        ms_snd_card_manager_unregister_desc(manager, desc);
        ms_message("Quorvane sound: the media library's own sound server cards are replaced");
    }
    // Registered once; the caller reloads the cards.
    ms_snd_card_manager_register_desc(manager, &cardDesc);
    return true;
}
