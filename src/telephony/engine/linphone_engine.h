#pragma once

#include "engine_options.h"
#include "seal_handshake.h"
#include "voice_engine.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

namespace linphone {
class Account;
class Call;
class Core;
class CoreListener;
} // namespace linphone

class EngineTrace;
class MediaSeal;
class QSocketNotifier;
class SipRelay;

// The engine on liblinphone. One core at a time (instance 1). Its SIP goes through a sealed relay to the
// encryption server and its audio is sealed in its own media path; its SIP socket listens on loopback and hears
// only the relay.
class LinphoneEngine final : public VoiceEngine {
public:
    using Options = EngineOptions;
    using Clock = std::chrono::steady_clock;
    // A first registration that has no answer by then has failed (24003).
    static constexpr std::chrono::seconds RegistrationTimeout{5};
    // How long stopping waits for the hang-up and the un-registration to be answered.
    static constexpr std::chrono::milliseconds StopTimeout{2000};

    explicit LinphoneEngine(Options options);
    ~LinphoneEngine() override;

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
    // Registering a line that is registered already sends the registration again at once (after the machine
    // woke up or its network changed).
    void sipxLineRegister(qint32 line, bool registerLine) override;
    void sipxLineRemove(qint32 line) override;
    void sipxCallCreate(qint32 instance, qint32 line, qint32 &call) override;
    void sipxCallConnect(qint32 call, const QString &address) override;
    void sipxCallAnswer(qint32 call) override;
    void sipxCallReject(qint32 call, int status) override;
    void sipxCallDestroy(qint32 &call) override;
    // Ends the calls and un-registers the line, waiting up to StopTimeout for the far ends to hear it.
    void sipxUnInitialize(qint32 instance) override;
    void sipxSendDTMF(int tone) override;
    void setSoundDevices(const QString &playback, const QString &capture) override;
    bool GetLastEvent(int &code, int &cause, qint32 &call) override;
    void SetResponse(qint32 &call) override;
    QChar GetCallerid(int index) override;
    void iterate() override;
    CallQuality callQuality(qint32 call) override;
    int lastRefusalStatus() const override { return m_lastRefusalStatus; }
    void noteRefusal(int status) { m_lastRefusalStatus = status; }

    // Audio received on the current call, in kbit/s; 0 without a call. For tests and measurements.
    float currentCallDownloadBandwidth() const;
    // Engine call objects alive, ended ones not yet released included. For tests and measurements.
    int callObjects() const;

    // Used by the listener.
    void queueEvent(EngineEvent event, int cause, const std::shared_ptr<linphone::Call> &call = nullptr);
    bool isCurrentLine(const std::shared_ptr<linphone::Account> &account) const;
    void lineRegistered(const std::shared_ptr<linphone::Account> &account);
    void lineFailed(int cause);
    // A call rang in; false when it was turned away because its media cannot be sealed.
    bool announceIncoming(const std::shared_ptr<linphone::Call> &call);
    // The call whose events the program gets: the first one placed or ringing in while none is followed,
    // until it ends.
    bool isFollowedCall(const std::shared_ptr<linphone::Call> &call) const;
    void followOutgoing(const std::shared_ptr<linphone::Call> &call);
    void forgetFollowedCall();
    // A released call: its handle is freed.
    void forgetCall(const std::shared_ptr<linphone::Call> &call);
    // The call was ended by this side: hung up, rejected or turned away.
    bool endedHere(const std::shared_ptr<linphone::Call> &call) const;
    // The call was ended because its media could not be sealed.
    bool endedUnsealed(const std::shared_ptr<linphone::Call> &call) const;
    // Seals the call's media; a call whose media cannot be sealed is ended. False then.
    bool sealMedia(const std::shared_ptr<linphone::Call> &call, bool mediaMayFlow);

private:
    // Puts the chosen sound devices (or the defaults) on the core and on the call in progress.
    void applySoundDevices();
    std::shared_ptr<linphone::Call> callFor(qint32 handle) const;
    qint32 handleFor(const std::shared_ptr<linphone::Call> &call);
    void requireCore() const;
    void stopCore();
    // The event loop moves the relay's datagrams as they come, so that the engine's tick needs no polling.
    void watchRelay();
    void watchRegistration();
    void refuseUnsealableCalls();
    void endUnsealed(const std::shared_ptr<linphone::Call> &call, const std::string &reason);
    bool settled() const;

    Options m_options;
    std::shared_ptr<linphone::Core> m_core;
    std::shared_ptr<linphone::CoreListener> m_listener;
    std::shared_ptr<linphone::Account> m_account;
    std::shared_ptr<linphone::Account> m_leaving;
    std::unique_ptr<SipRelay> m_relay;
    std::unique_ptr<QSocketNotifier> m_fromEngine;
    std::unique_ptr<QSocketNotifier> m_fromServer;
    std::unique_ptr<MediaSeal> m_mediaSeal;
    std::unique_ptr<EngineTrace> m_trace;
    // A stopped engine keeps its core for the next start on the same ports: the encryption phase and the
    // SIP phase of one login then cost one core start, not two.
    bool m_idle = false;
    int m_clientPort = 0;
    int m_rtpPort = 0;
    QString m_handshakeKey;
    QString m_serverKey;
    QString m_encryptionKey;
    QString m_identity;
    bool m_proxyUnreachable = false;
    int m_expires = 300;
    // The line's first registration: its outcome is reported once, within RegistrationTimeout.
    bool m_awaitingRegistration = false;
    bool m_registrationReported = false;
    Clock::time_point m_registrationStarted{};
    QMap<qint32, std::shared_ptr<linphone::Call>> m_calls;
    int m_lastRefusalStatus = 0;
    qint32 m_nextCall = 0;
    // The handle a call being placed gets; each call's handle until the call is released.
    qint32 m_placing = 0;
    std::unordered_map<const linphone::Call *, qint32> m_handles;
    qint32 m_lastIncoming = 0;
    std::shared_ptr<linphone::Call> m_followed;
    std::set<std::shared_ptr<linphone::Call>> m_endedHere;
    std::set<std::shared_ptr<linphone::Call>> m_endedUnsealed;
    // Calls (by Call-ID) whose media the far side offered in a way that cannot be sealed, with the reason.
    std::map<std::string, std::string> m_unsealable;
    QString m_callerId;
    QString m_playbackDevice;
    QString m_captureDevice;
    // Each event: its code, its cause and the handle of its call (0 for none).
    std::deque<std::tuple<int, int, qint32>> m_events;
};
