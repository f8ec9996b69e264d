#include "loaded_engine.h"

#include <QFileInfo>
#include <QLibrary>

LoadedVoiceEngine::LoadedVoiceEngine(QString libraryPath, EngineOptions options)
    : m_libraryPath(std::move(libraryPath))
    , m_options(std::move(options))
{
}

LoadedVoiceEngine::~LoadedVoiceEngine()
{
    // The engine's code lives in the library: it goes first.
    m_engine.reset();
}

VoiceEngine &LoadedVoiceEngine::engine()
{
    // Once created, the engine is reused; loading happens at most once per successful start.
    if (m_engine)
        return *m_engine;
    m_standIns.load(QFileInfo(m_libraryPath).absolutePath() + QStringLiteral("/engine-stand-ins"));
    Factory create = loadFactory();
    if (!create && !m_standIns.names().isEmpty()) {
        // The media library asks for something its stand-ins lack (it changed after they were made): the engine
        // loads with the libraries themselves.
        qWarning("The voice engine did not load with its stand-ins (%s); it loads with the libraries they stand "
                 "in for",
                 qPrintable(m_library->errorString()));
        m_library.reset();
        m_standIns.unload();
        create = loadFactory();
    }
    // m_library holds the most recent attempt, so the message describes the last failure.
    if (!create)
        throw EngineError("The voice engine could not be loaded: " + m_library->errorString().toStdString());
    // The factory gets a pointer to m_options, which lives as long as this object and so outlasts
    // the engine.
    m_engine.reset(create(&m_options));
    return *m_engine;
}

LoadedVoiceEngine::Factory LoadedVoiceEngine::loadFactory()
{
    // Each call replaces m_library, discarding the previous attempt's object.
    m_library = std::make_unique<QLibrary>(m_libraryPath);
    // resolve loads the library if needed and returns null when either the library or the symbol
    // is unavailable, which callers treat as failure.
    return reinterpret_cast<Factory>(m_library->resolve("CreateVoiceEngine"));
}

void LoadedVoiceEngine::sipxInitialize(qint32 &instance, int clientUdpPort, int rtpPortStart, const QString &identity,
                                       const QString &handshakeKey, const QString &serverKey)
{
    // Set first so that every early return reports failure.
    instance = 0;
    try {
        engine();
    } catch (const EngineError &) {
        return;
    }
    // Devices chosen before the engine existed reach it here, before its own initialization runs.
    m_engine->setSoundDevices(m_playback, m_capture);
    m_engine->sipxInitialize(instance, clientUdpPort, rtpPortStart, identity, handshakeKey, serverKey);
}

void LoadedVoiceEngine::sipxInitializeEncryption(const QString &key, int length)
{
    // Does not load: a key given before the engine exists is dropped.
    if (m_engine)
        m_engine->sipxInitializeEncryption(key, length);
}

void LoadedVoiceEngine::sipxSetDebugOn(int on)
{
    engine().sipxSetDebugOn(on);
}

void LoadedVoiceEngine::ExecuteCallback(qint32 instance)
{
    engine().ExecuteCallback(instance);
}

void LoadedVoiceEngine::RemoveCallback(qint32 instance)
{
    engine().RemoveCallback(instance);
}

void LoadedVoiceEngine::sipxConfigSetUserAgentName(qint32 instance, const QString &userAgent)
{
    engine().sipxConfigSetUserAgentName(instance, userAgent);
}

void LoadedVoiceEngine::sipxConfigEnableSipDateHeader(qint32 instance, bool on)
{
    engine().sipxConfigEnableSipDateHeader(instance, on);
}

void LoadedVoiceEngine::sipxConfigEnableSipShortNames(qint32 instance, bool on)
{
    engine().sipxConfigEnableSipShortNames(instance, on);
}

void LoadedVoiceEngine::sipxConfigDisableIce(qint32 instance)
{
    engine().sipxConfigDisableIce(instance);
}

void LoadedVoiceEngine::sipxConfigSetOutboundProxy(qint32 instance, const QString &proxy)
{
    engine().sipxConfigSetOutboundProxy(instance, proxy);
}

void LoadedVoiceEngine::sipxConfigEnableRport(qint32 instance, bool on)
{
    engine().sipxConfigEnableRport(instance, on);
}

void LoadedVoiceEngine::sipxConfigSetRegisterExpiration(qint32 instance, int seconds)
{
    engine().sipxConfigSetRegisterExpiration(instance, seconds);
}

void LoadedVoiceEngine::sipxConfigSetAudioCodecPreferences(qint32 instance, int preference)
{
    engine().sipxConfigSetAudioCodecPreferences(instance, preference);
}

void LoadedVoiceEngine::sipxConfigSetAudioCodecByName(qint32 instance, const QString &names)
{
    engine().sipxConfigSetAudioCodecByName(instance, names);
}

void LoadedVoiceEngine::sipxLineAdd(qint32 instance, const QString &identity, qint32 &line)
{
    engine().sipxLineAdd(instance, identity, line);
}

void LoadedVoiceEngine::sipxLineAddCredential(qint32 line, const QString &user, const QString &password,
                                              const QString &realm)
{
    engine().sipxLineAddCredential(line, user, password, realm);
}

void LoadedVoiceEngine::sipxLineRegister(qint32 line, bool registerLine)
{
    engine().sipxLineRegister(line, registerLine);
}

void LoadedVoiceEngine::sipxLineRemove(qint32 line)
{
    engine().sipxLineRemove(line);
}

void LoadedVoiceEngine::sipxCallCreate(qint32 instance, qint32 line, qint32 &call)
{
    engine().sipxCallCreate(instance, line, call);
}

void LoadedVoiceEngine::sipxCallConnect(qint32 call, const QString &address)
{
    engine().sipxCallConnect(call, address);
}

void LoadedVoiceEngine::sipxCallAnswer(qint32 call)
{
    engine().sipxCallAnswer(call);
}

void LoadedVoiceEngine::sipxCallReject(qint32 call, int status)
{
    engine().sipxCallReject(call, status);
}

void LoadedVoiceEngine::sipxCallDestroy(qint32 &call)
{
    engine().sipxCallDestroy(call);
}

void LoadedVoiceEngine::sipxUnInitialize(qint32 instance)
{
    // Stopping an engine that never loaded does nothing, rather than loading one just to stop it.
    if (m_engine)
        m_engine->sipxUnInitialize(instance);
}

void LoadedVoiceEngine::setSoundDevices(const QString &playback, const QString &capture)
{
    // Kept for the engine that the next login loads.
    m_playback = playback;
    m_capture = capture;
    // Without an engine the devices are only stored; sipxInitialize passes them on later.
    if (m_engine)
        m_engine->setSoundDevices(playback, capture);
}

void LoadedVoiceEngine::sipxSendDTMF(int tone)
{
    engine().sipxSendDTMF(tone);
}

bool LoadedVoiceEngine::GetLastEvent(int &code, int &cause, qint32 &call)
{
    // False, meaning no pending event, while nothing is loaded.
    return m_engine && m_engine->GetLastEvent(code, cause, call);
}

void LoadedVoiceEngine::SetResponse(qint32 &call)
{
    engine().SetResponse(call);
}

QChar LoadedVoiceEngine::GetCallerid(int index)
{
    // A '*' stands in for every caller-id character while nothing is loaded.
    return m_engine ? m_engine->GetCallerid(index) : QLatin1Char('*');
}

CallQuality LoadedVoiceEngine::callQuality(qint32 call)
{
    // A default-constructed CallQuality when no engine exists.
    return m_engine ? m_engine->callQuality(call) : CallQuality();
}

int LoadedVoiceEngine::lastRefusalStatus() const
{
    return m_engine ? m_engine->lastRefusalStatus() : 0;
}

void LoadedVoiceEngine::iterate()
{
    // The tick is a no-op until the engine loads, so a timer can call it from program start.
    if (m_engine)
        m_engine->iterate();
}
