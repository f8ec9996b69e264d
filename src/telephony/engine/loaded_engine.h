#pragma once

#include "engine_options.h"
#include "engine_stand_ins.h"
#include "voice_engine.h"

#include <memory>

class QLibrary;

// The engine library bound by name on first use: the program starts without loading the SIP and media
// stack, and loads it when the first login starts the engine. When the library cannot be loaded the engine
// does not start (instance 0) and every other operation fails.
class LoadedVoiceEngine final : public VoiceEngine {
public:
    LoadedVoiceEngine(QString libraryPath, EngineOptions options);
    ~LoadedVoiceEngine() override;

    void sipxInitialize(qint32 &instance, int clientUdpPort, int rtpPortStart, const QString &identity,
                        const QString &handshakeKey, const QString &serverKey) override;
    void sipxInitializeEncryption(const QString &key, int length) override;
    void sipxSetDebugOn(int on) override;
    void ExecuteCallback(qint32 instance) override;
    void RemoveCallback(qint32 instance) override;
    void sipxConfigSetUserAgentName(qint32 instance, const QString &userAgent) override;
    void sipxConfigEnableSipDateHeader(qint32 instance, bool on) override;
    void sipxConfigEnableSipShortNames(qint32 instance, bool on) override;
    void sipxConfigDisableIce(qint32 instance) override;
    void sipxConfigSetOutboundProxy(qint32 instance, const QString &proxy) override;
    void sipxConfigEnableRport(qint32 instance, bool on) override;
    void sipxConfigSetRegisterExpiration(qint32 instance, int seconds) override;
    void sipxConfigSetAudioCodecPreferences(qint32 instance, int preference) override;
    void sipxConfigSetAudioCodecByName(qint32 instance, const QString &names) override;
    void sipxLineAdd(qint32 instance, const QString &identity, qint32 &line) override;
    void sipxLineAddCredential(qint32 line, const QString &user, const QString &password,
                               const QString &realm) override;
    void sipxLineRegister(qint32 line, bool registerLine) override;
    void sipxLineRemove(qint32 line) override;
    void sipxCallCreate(qint32 instance, qint32 line, qint32 &call) override;
    void sipxCallConnect(qint32 call, const QString &address) override;
    void sipxCallAnswer(qint32 call) override;
    void sipxCallReject(qint32 call, int status) override;
    void sipxCallDestroy(qint32 &call) override;
    void sipxUnInitialize(qint32 instance) override;
    void sipxSendDTMF(int tone) override;
    void setSoundDevices(const QString &playback, const QString &capture) override;
    bool GetLastEvent(int &code, int &cause, qint32 &call) override;
    void SetResponse(qint32 &call) override;
    QChar GetCallerid(int index) override;
    void iterate() override;
    CallQuality callQuality(qint32 call) override;
    int lastRefusalStatus() const override;

    bool isLoaded() const { return m_engine != nullptr; }
    // The libraries the engine's stand-ins took the place of.
    const QStringList &standIns() const { return m_standIns.names(); }

private:
    using Factory = VoiceEngine *(*)(const EngineOptions *);

    // The loaded engine, loading it first (with the stand-ins beside the library, or without them when it
    // cannot load with them); throws EngineError when it cannot be had.
    VoiceEngine &engine();
    Factory loadFactory();

    QString m_libraryPath;
    EngineOptions m_options;
    EngineStandIns m_standIns;
    std::unique_ptr<QLibrary> m_library;
    std::unique_ptr<VoiceEngine> m_engine;
    QString m_playback;
    QString m_capture;
};
