#pragma once

#include "datagram_seal.h"
#include "engine_options.h"
#include "voice_engine.h"

#include <QHostAddress>
#include <QMap>
#include <QString>

#include <deque>
#include <memory>
#include <set>

namespace linphone {
class Account;
class Call;
class Core;
class CoreListener;
} // namespace linphone

class SealedRelay;

// The engine on liblinphone. One core at a time (instance 1); the SIP stack reaches its outbound proxy, the
// encryption server, through a sealed loopback relay.
class LinphoneEngine final : public VoiceEngine {
public:
    using Options = EngineOptions;

    explicit LinphoneEngine(Options options);
    ~LinphoneEngine() override;

    void sipxInitialize(qint32 &instance, int clientUdpPort, int rtpPortStart, const QString &identity,
                        const QString &handshakeKey) override;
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
    bool GetLastEvent(int &code, int &cause) override;
    void SetResponse(qint32 &call) override;
    QChar GetCallerid(int index) override;
    void iterate() override;

    // Audio received on the current call, in kbit/s; 0 without a call. For tests and measurements.
    float currentCallDownloadBandwidth() const;

    // Used by the listener.
    void queueEvent(int code, int cause);
    bool isCurrentLine(const std::shared_ptr<linphone::Account> &account) const;
    qint32 handleFor(const std::shared_ptr<linphone::Call> &call);
    void announceIncoming(const std::shared_ptr<linphone::Call> &call);
    // The call whose events the program gets: the first one placed or ringing in while none is followed,
    // until it ends.
    bool isFollowedCall(const std::shared_ptr<linphone::Call> &call) const;
    void followOutgoing(const std::shared_ptr<linphone::Call> &call);
    void forgetFollowedCall();
    // A released call: its handle is freed.
    void forgetCall(const std::shared_ptr<linphone::Call> &call);
    // The call was ended by this side: hung up, rejected or turned away.
    bool endedHere(const std::shared_ptr<linphone::Call> &call) const;

private:
    std::shared_ptr<linphone::Call> callFor(qint32 handle) const;
    void requireCore() const;

    Options m_options;
    std::shared_ptr<linphone::Core> m_core;
    std::shared_ptr<linphone::CoreListener> m_listener;
    std::shared_ptr<linphone::Account> m_account;
    std::unique_ptr<DatagramSeal> m_seal;
    std::unique_ptr<SealedRelay> m_relay;
    // A stopped engine keeps its core for the next start on the same ports: the encryption phase and the
    // SIP phase of one login then cost one core start, not two.
    bool m_idle = false;
    int m_clientPort = 0;
    int m_rtpPort = 0;
    QString m_handshakeKey;
    QString m_encryptionKey;
    QString m_identity;
    QString m_proxy;
    int m_expires = 300;
    QMap<qint32, std::shared_ptr<linphone::Call>> m_calls;
    qint32 m_nextCall = 0;
    qint32 m_lastIncoming = 0;
    std::shared_ptr<linphone::Call> m_followed;
    std::set<std::shared_ptr<linphone::Call>> m_endedHere;
    QString m_callerId;
    std::deque<std::pair<int, int>> m_events;
};
