#include "linphone_engine.h"

#include "engine_trace.h"
#include "media_seal.h"
#include "pulse_sound_card.h"
#include "sip_relay.h"
#include "stack_socket.h"

#include <linphone++/linphone.hh>
#include <linphone/core.h>

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QStringList>

#include <arpa/inet.h>

#include <algorithm>
#include <poll.h>

namespace {

std::string text(const QString &value)
{
    return value.toStdString();
}

// A registration failure as the engine reports it: refused credentials, no answer, or unreachable.
int registrationCause(const std::shared_ptr<linphone::Account> &account)
{
    const auto info = account ? account->getErrorInfo() : nullptr;
    const int code = info ? info->getProtocolCode() : 0;
    const linphone::Reason reason = info ? info->getReason() : linphone::Reason::None;
    if (code == 401 || code == 403 || code == 407 || reason == linphone::Reason::Forbidden ||
        reason == linphone::Reason::Unauthorized)
        return 24002;
    if (code == 408 || code == 0)
        return 24003;
    return 24001;
}

// A call's end as one of the engine's causes (see the cause texts).
int callEndCause(const std::shared_ptr<linphone::Call> &call, linphone::Call::State state)
{
    const linphone::Reason reason = call->getReason();
    switch (reason) {
    case linphone::Reason::None:
        return state == linphone::Call::State::Error ? 26 : 1;
    case linphone::Reason::Busy:
    case linphone::Reason::Declined:
        return 8;
    case linphone::Reason::NotFound:
    case linphone::Reason::AddressIncomplete:
        return 7;
    case linphone::Reason::IOError:
    case linphone::Reason::ServerTimeout:
        return 10;
    case linphone::Reason::NotAnswered:
    case linphone::Reason::NoResponse:
        return 12;
    case linphone::Reason::TemporarilyUnavailable:
        return 9;
    default:
        return 26;
    }
}

// States in which a call's media may be flowing: its seal must be in place.
bool mediaMayFlow(linphone::Call::State state)
{
    using State = linphone::Call::State;
    switch (state) {
    case State::OutgoingEarlyMedia:
    case State::IncomingEarlyMedia:
    case State::Connected:
    case State::StreamsRunning:
    case State::Pausing:
    case State::Paused:
    case State::Resuming:
    case State::PausedByRemote:
    case State::UpdatedByRemote:
    case State::Updating:
    case State::EarlyUpdatedByRemote:
    case State::EarlyUpdating:
        return true;
    default:
        return false;
    }
}

class Listener final : public linphone::CoreListener {
public:
    explicit Listener(LinphoneEngine &engine)
        : m_engine(engine)
    {
    }

    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core> &,
                                           const std::shared_ptr<linphone::Account> &account,
                                           linphone::RegistrationState state, const std::string &) override
    {
        // Accounts of an earlier attempt still report their unregistration; only the current line counts.
        if (!m_engine.isCurrentLine(account))
            return;
        if (state == linphone::RegistrationState::Ok)
            m_engine.lineRegistered(account);
        else if (state == linphone::RegistrationState::Failed)
            m_engine.lineFailed(registrationCause(account));
    }

    void onCallStateChanged(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Call> &call,
                            linphone::Call::State state, const std::string &) override
    {
        // The program follows one call at a time: a second call only rings in (and is turned away). A call
        // becomes the followed one only when it begins, never through a later change such as its release.
        switch (state) {
        case linphone::Call::State::IncomingReceived:
            if (m_engine.announceIncoming(call))
                m_engine.queueEvent(EngineEvent::IncomingCall, 0);
            return;
        case linphone::Call::State::OutgoingInit:
            m_engine.followOutgoing(call);
            m_engine.sealMedia(call, false);
            return;
        case linphone::Call::State::Released:
            m_engine.forgetCall(call);
            return;
        case linphone::Call::State::End:
        case linphone::Call::State::Error:
            break;
        default:
            m_engine.sealMedia(call, mediaMayFlow(state));
            break;
        }
        if (!m_engine.isFollowedCall(call))
            return;
        switch (state) {
        case linphone::Call::State::OutgoingProgress:
            m_engine.queueEvent(EngineEvent::Trying, 0, call);
            break;
        case linphone::Call::State::OutgoingRinging:
        case linphone::Call::State::OutgoingEarlyMedia:
            m_engine.queueEvent(EngineEvent::Ringing, 0, call);
            break;
        case linphone::Call::State::Connected:
            m_engine.queueEvent(EngineEvent::Connected, 0, call);
            break;
        case linphone::Call::State::End:
        case linphone::Call::State::Error: {
            // A call this side ended (hung up, rejected, turned away) ends normally, whatever the far end says;
            // one whose media could not be sealed ends as a network failure.
            const int cause = m_engine.endedUnsealed(call) ? 10
                              : m_engine.endedHere(call)   ? 1
                                                           : callEndCause(call, state);
            const auto error = call->getErrorInfo();
            const int status = error ? error->getProtocolCode() : 0;
            m_engine.noteRefusal(cause == 1 || status < 400 ? 0 : status);
            m_engine.queueEvent(EngineEvent::Disconnected, cause, call);
            m_engine.forgetFollowedCall();
            break;
        }
        default:
            break;
        }
    }

    // A digit from the far end is event 9000 with the digit's character code: the program only logs it.
    void onDtmfReceived(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Call> &call,
                        int dtmf) override
    {
        if (m_engine.isFollowedCall(call))
            m_engine.queueEvent(EngineEvent::DigitReceived, dtmf, call);
    }

private:
    LinphoneEngine &m_engine;
};

void engineLog(const std::string &message)
{
    linphone::LoggingService::get()->error("quorvane: " + message);
}

} // namespace

LinphoneEngine::LinphoneEngine(Options options)
    : m_options(std::move(options))
{
}

LinphoneEngine::~LinphoneEngine()
{
    if (m_core) {
        sipxUnInitialize(1);
        stopCore();
    }
}

void LinphoneEngine::stopCore()
{
    m_core->stop();
    m_core->removeListener(m_listener);
    m_core.reset();
    m_fromEngine.reset();
    m_fromServer.reset();
    m_relay.reset();
}

void LinphoneEngine::watchRelay()
{
    if (!m_fromEngine && m_relay->engineSocket() >= 0) {
        m_fromEngine = std::make_unique<QSocketNotifier>(m_relay->engineSocket(), QSocketNotifier::Read);
        QObject::connect(m_fromEngine.get(), &QSocketNotifier::activated, m_fromEngine.get(),
                         [this] { m_relay->pumpFromEngine(); });
    }
    const int server = m_relay->serverSocket();
    if (m_fromServer && static_cast<int>(m_fromServer->socket()) == server)
        return;
    m_fromServer.reset();
    if (server < 0)
        return;
    m_fromServer = std::make_unique<QSocketNotifier>(server, QSocketNotifier::Read);
    QObject::connect(m_fromServer.get(), &QSocketNotifier::activated, m_fromServer.get(), [this] {
        m_relay->pumpFromServer();
        // A socket the relay replaced is watched no more.
        watchRelay();
    });
}

void LinphoneEngine::requireCore() const
{
    if (!m_core)
        throw EngineError("The engine is not started");
}

bool LinphoneEngine::isCurrentLine(const std::shared_ptr<linphone::Account> &account) const
{
    return account && account == m_account;
}

void LinphoneEngine::queueEvent(EngineEvent event, int cause, const std::shared_ptr<linphone::Call> &call)
{
    m_events.emplace_back(static_cast<int>(event), cause, call ? handleFor(call) : 0);
}

void LinphoneEngine::lineRegistered(const std::shared_ptr<linphone::Account> &)
{
    m_awaitingRegistration = false;
    queueEvent(EngineEvent::Registered, 0);
}

void LinphoneEngine::lineFailed(int cause)
{
    // A failure after the report of a first registration's time-out or refusal adds nothing.
    if (!m_awaitingRegistration && m_registrationReported)
        return;
    m_awaitingRegistration = false;
    queueEvent(EngineEvent::RegistrationFailed, cause);
}

void LinphoneEngine::sipxInitialize(qint32 &instance, int clientUdpPort, int rtpPortStart, const QString &identity,
                                    const QString &handshakeKey, const QString &serverKey)
{
    instance = 0;
    m_identity = identity;
    m_handshakeKey = handshakeKey;
    m_serverKey = serverKey;
    if (m_core && m_idle && m_clientPort == clientUdpPort && m_rtpPort == rtpPortStart) {
        m_idle = false;
        instance = 1;
        return;
    }
    if (m_core)
        stopCore();
    auto factory = linphone::Factory::get();
    const QString folder = m_options.logFolder + QStringLiteral("/engine");
    QDir().mkpath(folder);
    // The engine names its files by appending to these paths: they end in a separator.
    factory->setDataDir(text(folder + QLatin1Char('/')));
    factory->setConfigDir(text(folder + QLatin1Char('/')));
    // Calls are audio only: the media plugins the system has (a video display among them, which brings a second
    // Qt into the process) are not loaded. The codecs calls use are built into the media library; plugins would
    // come from the program's own folder, which ships none.
    factory->setMspluginsDir(text(QCoreApplication::applicationDirPath() + QStringLiteral("/engine-plugins")));
    // The engine's settings live in memory only: the credentials never reach a file.
    auto config = factory->createConfig("");
    // Its SIP socket faces only the relay, on loopback; its media go only where the far side's media address
    // is, sealed.
    config->setString("sip", "bind_address", "127.0.0.1");
    config->setInt("sip", "use_ipv6", 0);
    config->setInt("rtp", "symmetric", 0);
    // Audio only, and none of the engine's databases: the messages, call log and key agreement secrets they
    // keep are of no use to this program ("null" opens none of them).
    config->setString("storage", "uri", "null");
    config->setString("storage", "call_logs_db_uri", "null");
    config->setString("storage", "zrtp_secrets_db_uri", "null");
    config->setInt("video", "capture", 0);
    config->setInt("video", "display", 0);
    config->setInt("video", "automatically_initiate", 0);
    config->setInt("video", "automatically_accept", 0);
    m_core = factory->createCoreWithConfig(config, nullptr);
    if (!m_core)
        return;
    m_listener = std::make_shared<Listener>(*this);
    m_core->addListener(m_listener);
    auto transports = factory->createTransports();
    transports->setUdpPort(clientUdpPort);
    transports->setTcpPort(0);
    transports->setTlsPort(0);
    transports->setDtlsPort(0);
    m_core->setTransports(transports);
    m_core->setAudioPort(rtpPortStart);
    m_core->enableIpv6(false);
    m_core->enableVideoCapture(false);
    m_core->enableVideoDisplay(false);
    if (m_options.fileAudio) {
        m_core->setUseFiles(true);
        if (!m_options.playFile.isEmpty())
            m_core->setPlayFile(text(m_options.playFile));
        if (!m_options.recordFile.isEmpty())
            m_core->setRecordFile(text(m_options.recordFile));
    }
    // The jitter buffer follows the network: deeper while packets arrive unevenly, shallow again when they
    // do not. Lost packets are concealed (the engine's default sound features keep that on).
    m_core->enableAudioAdaptiveJittcomp(true);
    // Digits go in the media stream as telephone events.
    m_core->setUseRfc2833ForDtmf(true);
    m_core->setUseInfoForDtmf(false);
    if (m_core->start() != 0) {
        m_core.reset();
        return;
    }
    // Without a default route the core believes the network is down and never registers.
    m_core->setNetworkReachable(true);
    if (!m_options.fileAudio) {
        // No echo canceller of the engine's own: it paces the speaker by the microphone and throws sound away
        // whenever the two drift apart, which chopped every call (a sound server offers echo cancellation as
        // a device of its own, for those who talk over loudspeakers).
        m_core->enableEchoCancellation(false);
        applySoundDevices();
    }
    m_relay = std::make_unique<SipRelay>();
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    relay.sin_port = htons(m_relay->localPort());
    if (m_relay->localPort() == 0 || !m_relay->attachEngine(static_cast<std::uint16_t>(clientUdpPort)) ||
        !ConnectLoopbackUdpSocket(static_cast<std::uint16_t>(clientUdpPort), relay)) {
        engineLog("the SIP socket could not be tied to the relay");
        stopCore();
        return;
    }
    m_clientPort = clientUdpPort;
    m_rtpPort = rtpPortStart;
    m_idle = false;
    instance = 1;
}

void LinphoneEngine::sipxInitializeEncryption(const QString &key, int length)
{
    m_encryptionKey = key.left(length);
}

void LinphoneEngine::sipxSetDebugOn(int on)
{
    if (on) {
        if (!m_trace)
            m_trace = std::make_unique<EngineTrace>(text(m_options.logFolder));
        m_trace->start();
    } else {
        linphone::LoggingService::get()->setLogLevel(linphone::LogLevel::Error);
    }
}

void LinphoneEngine::ExecuteCallback(qint32) {}
void LinphoneEngine::RemoveCallback(qint32) {}

void LinphoneEngine::sipxConfigSetUserAgentName(qint32, const QString &userAgent)
{
    requireCore();
    const QString name = userAgent.section(QLatin1Char('/'), 0, 0);
    const QString version = userAgent.section(QLatin1Char('/'), 1);
    m_core->setUserAgent(text(name), text(version));
}

void LinphoneEngine::sipxConfigEnableSipDateHeader(qint32, bool) {}

void LinphoneEngine::sipxConfigEnableSipShortNames(qint32, bool) {}

void LinphoneEngine::sipxConfigDisableIce(qint32)
{
    requireCore();
    auto policy = m_core->createNatPolicy();
    policy->enableIce(false);
    policy->enableStun(false);
    m_core->setNatPolicy(policy);
}

void LinphoneEngine::sipxConfigSetOutboundProxy(qint32, const QString &proxy)
{
    requireCore();
    const QHostAddress address(proxy.section(QLatin1Char(':'), 0, 0));
    const quint16 port = proxy.section(QLatin1Char(':'), 1).toUShort();
    // A name that did not resolve is a server nobody answers for, and without the keys no handshake can be
    // made: the registration fails at once.
    const auto root = RootKey::derive(text(m_encryptionKey), text(m_handshakeKey), text(m_serverKey));
    m_proxyUnreachable = address.protocol() != QAbstractSocket::IPv4Protocol || port == 0 || !root;
    if (m_proxyUnreachable) {
        m_relay->clearServer();
        return;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(address.toIPv4Address());
    server.sin_port = htons(port);
    if (!m_relay->setServer(*root, server))
        throw EngineError("The relay to the encryption server could not bind");
    watchRelay();
    m_mediaSeal = std::make_unique<MediaSeal>(m_relay->keyring());
}

void LinphoneEngine::sipxConfigEnableRport(qint32, bool) {}

void LinphoneEngine::sipxConfigSetRegisterExpiration(qint32, int seconds)
{
    m_expires = seconds;
}

void LinphoneEngine::sipxConfigSetAudioCodecPreferences(qint32, int) {}

void LinphoneEngine::sipxConfigSetAudioCodecByName(qint32, const QString &names)
{
    requireCore();
    // Names may carry their media type: "audio/telephone-event" is the engine's "telephone-event".
    QStringList wanted = names.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &name : wanted)
        name = name.section(QLatin1Char('/'), -1);
    const auto types = m_core->getAudioPayloadTypes();
    bool any = false;
    for (const auto &type : types)
        any = any || wanted.contains(QString::fromStdString(type->getMimeType()).toLower());
    // Codecs that this engine lacks leave the standard ones on, so that calls still work.
    if (!any)
        return;
    for (const auto &type : types) {
        const QString mime = QString::fromStdString(type->getMimeType()).toLower();
        type->enable(wanted.contains(mime));
        // Each Opus packet may carry a low-rate copy of the frame before it, so that a lost packet is rebuilt
        // from the next one; asking for it costs nothing when the far side does not offer Opus.
        if (mime == QLatin1String("opus"))
            type->setRecvFmtp("useinbandfec=1");
    }
}

void LinphoneEngine::sipxLineAdd(qint32, const QString &identity, qint32 &line)
{
    requireCore();
    m_identity = identity;
    line = 1;
}

void LinphoneEngine::sipxLineAddCredential(qint32, const QString &user, const QString &password, const QString &)
{
    requireCore();
    // No realm: the credentials answer whatever realm the registrar names.
    m_core->addAuthInfo(linphone::Factory::get()->createAuthInfo(text(user), "", text(password), "", "", ""));
}

void LinphoneEngine::sipxLineRegister(qint32, bool registerLine)
{
    requireCore();
    if (!registerLine) {
        if (m_account) {
            auto params = m_account->getParams()->clone();
            params->enableRegister(false);
            m_account->setParams(params);
        }
        m_awaitingRegistration = false;
        return;
    }
    if (m_proxyUnreachable) {
        m_registrationReported = true;
        queueEvent(EngineEvent::RegistrationFailed, 24001);
        return;
    }
    if (m_account) {
        // Again on a registered line: a fresh path to the server (the network may have changed) and a fresh
        // registration through it.
        m_relay->reopen();
        watchRelay();
        m_core->refreshRegisters();
        return;
    }
    auto factory = linphone::Factory::get();
    auto params = m_core->createAccountParams();
    params->setIdentityAddress(factory->createAddress(text(QStringLiteral("sip:") + m_identity)));
    // Every request goes to the relay, which seals it for the encryption server; the registrar stays the
    // domain of the identity.
    params->setServerAddress(
        factory->createAddress("sip:127.0.0.1:" + std::to_string(m_relay->localPort()) + ";transport=udp"));
    params->enableRegister(true);
    params->setExpires(m_expires);
    m_account = m_core->createAccount(params);
    if (!m_account)
        throw EngineError("The line could not be made");
    m_awaitingRegistration = true;
    m_registrationReported = false;
    m_registrationStarted = Clock::now();
    m_core->addAccount(m_account);
    m_core->setDefaultAccount(m_account);
}

void LinphoneEngine::watchRegistration()
{
    if (!m_awaitingRegistration)
        return;
    // A closed port is known at once; silence only after the time-out. Either way the line stops trying.
    int cause = 0;
    if (m_relay->refused())
        cause = 24001;
    else if (Clock::now() - m_registrationStarted >= RegistrationTimeout)
        cause = 24003;
    if (cause == 0)
        return;
    m_awaitingRegistration = false;
    m_registrationReported = true;
    if (m_account) {
        auto params = m_account->getParams()->clone();
        params->enableRegister(false);
        m_account->setParams(params);
    }
    queueEvent(EngineEvent::RegistrationFailed, cause);
}

void LinphoneEngine::sipxLineRemove(qint32)
{
    if (m_core && m_account) {
        if (m_account->getState() == linphone::RegistrationState::Ok)
            m_leaving = m_account;
        m_core->removeAccount(m_account);
    }
    m_account.reset();
    m_awaitingRegistration = false;
}

qint32 LinphoneEngine::handleFor(const std::shared_ptr<linphone::Call> &call)
{
    // A call keeps its handle until it is released, also after the program let go of it (its end still
    // names it).
    if (const auto known = m_handles.find(call.get()); known != m_handles.end())
        return known->second;
    const qint32 handle = m_placing != 0 ? m_placing : ++m_nextCall;
    m_handles[call.get()] = handle;
    m_calls.insert(handle, call);
    return handle;
}

std::shared_ptr<linphone::Call> LinphoneEngine::callFor(qint32 handle) const
{
    return m_calls.value(handle);
}

bool LinphoneEngine::isFollowedCall(const std::shared_ptr<linphone::Call> &call) const
{
    return m_followed && m_followed == call;
}

void LinphoneEngine::followOutgoing(const std::shared_ptr<linphone::Call> &call)
{
    if (!m_followed)
        m_followed = call;
}

void LinphoneEngine::forgetFollowedCall()
{
    m_followed.reset();
}

void LinphoneEngine::forgetCall(const std::shared_ptr<linphone::Call> &call)
{
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        if (it.value() == call)
            it = m_calls.erase(it);
        else
            ++it;
    }
    m_handles.erase(call.get());
    if (m_followed == call)
        m_followed.reset();
    m_endedHere.erase(call);
    m_endedUnsealed.erase(call);
    m_unsealable.erase(call->getCallLog()->getCallId());
    // The call history is the provider's; the engine keeps none, so that a day of calls costs no memory.
    m_core->clearCallLogs();
}

bool LinphoneEngine::endedHere(const std::shared_ptr<linphone::Call> &call) const
{
    return m_endedHere.count(call) != 0;
}

bool LinphoneEngine::endedUnsealed(const std::shared_ptr<linphone::Call> &call) const
{
    return m_endedUnsealed.count(call) != 0;
}

bool LinphoneEngine::sealMedia(const std::shared_ptr<linphone::Call> &call, bool mediaMayFlow)
{
    if (endedUnsealed(call))
        return false;
    const auto refused = m_unsealable.find(call->getCallLog()->getCallId());
    if (refused != m_unsealable.end()) {
        endUnsealed(call, refused->second);
        return false;
    }
    if (m_mediaSeal && m_mediaSeal->protect(call->cPtr()))
        return true;
    // Before its media can flow a call may not have its streams yet; after that it must be sealed or end.
    if (mediaMayFlow)
        endUnsealed(call, "its media could not be sealed");
    return false;
}

void LinphoneEngine::endUnsealed(const std::shared_ptr<linphone::Call> &call, const std::string &reason)
{
    engineLog("call " + call->getCallLog()->getCallId() + " ended: " + reason);
    m_endedUnsealed.insert(call);
    if (call->getState() == linphone::Call::State::IncomingReceived)
        call->decline(linphone::Reason::NotAcceptable);
    else
        call->terminate();
}

void LinphoneEngine::refuseUnsealableCalls()
{
    for (auto &[callId, reason] : m_relay->takeUnsealableCalls())
        m_unsealable[callId] = reason;
    if (m_unsealable.empty())
        return;
    for (const auto &call : m_core->getCalls()) {
        if (!endedUnsealed(call) && m_unsealable.count(call->getCallLog()->getCallId()))
            sealMedia(call, true);
    }
}

bool LinphoneEngine::announceIncoming(const std::shared_ptr<linphone::Call> &call)
{
    const qint32 handle = handleFor(call);
    if (!sealMedia(call, false) && endedUnsealed(call))
        return false;
    if (!m_followed)
        m_followed = call;
    m_lastIncoming = handle;
    // The identity as the engine's interface hands it out: the display name in quotes, if any, then the address in
    // angle brackets (the library leaves the brackets out of an address without a name).
    const auto remote = call->getRemoteAddress();
    const std::string name = remote ? remote->getDisplayName() : std::string();
    const std::string address = remote ? "<" + remote->asStringUriOnly() + ">" : std::string();
    m_callerId = QString::fromStdString(name.empty() ? address : "\"" + name + "\" " + address);
    return true;
}

void LinphoneEngine::sipxCallCreate(qint32, qint32, qint32 &call)
{
    requireCore();
    call = ++m_nextCall;
    m_calls.insert(call, nullptr);
}

void LinphoneEngine::sipxCallConnect(qint32 call, const QString &address)
{
    requireCore();
    auto target = linphone::Factory::get()->createAddress(text(QStringLiteral("sip:") + address));
    if (!target)
        throw EngineError("The number is not a SIP address");
    auto params = m_core->createCallParams(nullptr);
    params->enableVideo(false);
    // The call's first states may come while it is placed: they name the handle it is placed for.
    m_placing = call;
    auto placed = m_core->inviteAddressWithParams(target, params);
    m_placing = 0;
    if (!placed)
        throw EngineError("The call could not be placed");
    followOutgoing(placed);
    m_calls.insert(call, placed);
    m_handles[placed.get()] = call;
    m_relay->pump();
}

void LinphoneEngine::sipxCallAnswer(qint32 call)
{
    auto placed = callFor(call);
    if (!placed || placed->accept() != 0)
        throw EngineError("The call could not be answered");
    m_relay->pump();
}

void LinphoneEngine::sipxCallReject(qint32 call, int)
{
    auto placed = callFor(call);
    if (!placed)
        throw EngineError("No such call");
    if (placed->getState() == linphone::Call::State::IncomingReceived) {
        m_endedHere.insert(placed);
        placed->decline(linphone::Reason::Forbidden);
        m_relay->pump();
    }
}

void LinphoneEngine::sipxCallDestroy(qint32 &call)
{
    auto placed = callFor(call);
    m_calls.remove(call);
    if (!placed)
        return;
    const auto state = placed->getState();
    if (state != linphone::Call::State::End && state != linphone::Call::State::Released &&
        state != linphone::Call::State::Error) {
        m_endedHere.insert(placed);
        placed->terminate();
        m_relay->pump();
    }
}

bool LinphoneEngine::settled() const
{
    if (m_core->getCallsNb() != 0)
        return false;
    if (!m_leaving)
        return true;
    const auto state = m_leaving->getState();
    return state != linphone::RegistrationState::Ok && state != linphone::RegistrationState::Progress;
}

void LinphoneEngine::sipxUnInitialize(qint32)
{
    if (!m_core || m_idle)
        return;
    m_core->terminateAllCalls();
    if (m_account)
        sipxLineRemove(1);
    m_core->clearAccounts();
    m_core->clearAllAuthInfo();
    // The far ends hear the hang-up and the registrar the un-registration before the path closes.
    const auto deadline = Clock::now() + StopTimeout;
    while (!settled() && Clock::now() < deadline) {
        m_relay->pump();
        m_core->iterate();
        m_relay->pump();
        // Woken by the answer as soon as it comes, rather than after a fixed nap: a login's second phase
        // starts after this.
        pollfd sockets[2] = {{m_relay->serverSocket(), POLLIN, 0}, {m_relay->engineSocket(), POLLIN, 0}};
        ::poll(sockets, 2, 1);
    }
    m_relay->clearServer();
    watchRelay();
    m_idle = true;
    m_leaving.reset();
    m_calls.clear();
    m_handles.clear();
    m_followed.reset();
    m_endedHere.clear();
    m_endedUnsealed.clear();
    m_unsealable.clear();
    m_mediaSeal.reset();
    m_events.clear();
}

void LinphoneEngine::setSoundDevices(const QString &playback, const QString &capture)
{
    m_playbackDevice = playback;
    m_captureDevice = capture;
    if (m_core && !m_options.fileAudio)
        applySoundDevices();
}

void LinphoneEngine::applySoundDevices()
{
    // Our own streams on the sound server take the place of the media library's (once its cards are known).
    auto *core = static_cast<LinphoneCore *>(linphone::Object::sharedPtrToCPtr(m_core));
    if (!UsePulseSoundCards(linphone_core_get_ms_factory(core)))
        engineLog("no sound server: the engine's own sound cards stay");
    // The sound server's devices may have come or gone since the engine last looked.
    m_core->reloadSoundDevices();
    const auto find = [this](const QString &name, linphone::AudioDevice::Capabilities capability) {
        std::shared_ptr<linphone::AudioDevice> found;
        for (const auto &device : m_core->getExtendedAudioDevices()) {
            const bool capable = (static_cast<int>(device->getCapabilities()) & static_cast<int>(capability)) != 0;
            if (capable && device->getDeviceName() == text(name))
                return device;
        }
        return found;
    };
    // A device the engine does not know (or none named) leaves the engine's own choice as it is.
    const auto output = find(m_playbackDevice, linphone::AudioDevice::Capabilities::CapabilityPlay);
    const auto input = find(m_captureDevice, linphone::AudioDevice::Capabilities::CapabilityRecord);
    // The default devices serve later calls; the call in progress moves at once.
    if (output) {
        m_core->setDefaultOutputAudioDevice(output);
        m_core->setOutputAudioDevice(output);
        m_core->setRingerDevice(output->getId());
    }
    if (input) {
        m_core->setDefaultInputAudioDevice(input);
        m_core->setInputAudioDevice(input);
    }
    const auto named = [](const std::shared_ptr<linphone::AudioDevice> &device) {
        return device ? "\"" + device->getDeviceName() + "\"" : std::string("unchanged");
    };
    engineLog("sound devices: playback " + named(output) + ", capture " + named(input));
}

CallQuality LinphoneEngine::callQuality(qint32 handle)
{
    const auto call = callFor(handle);
    CallQuality quality;
    if (!call)
        return quality;
    quality.rating = call->getCurrentQuality();
    // Below zero: nothing measured yet.
    quality.known = quality.rating >= 0;
    if (const auto stats = call->getAudioStats()) {
        quality.lossPercent = stats->getLocalLossRate();
        quality.latePercent = stats->getLocalLateRate();
        quality.jitterMs = stats->getJitterBufferSizeMs();
        // Below zero until the reports measured one.
        quality.roundTripMs = std::max(0.0F, stats->getRoundTripDelay() * 1000);
    }
    return quality;
}

void LinphoneEngine::sipxSendDTMF(int tone)
{
    requireCore();
    auto call = m_followed ? m_followed : m_core->getCurrentCall();
    if (!call)
        throw EngineError("No call to send the tone on");
    const char digit = tone == 10 ? '*' : tone == 11 ? '#' : static_cast<char>('0' + tone);
    if (call->sendDtmf(digit) != 0)
        throw EngineError("The tone could not be sent");
}

bool LinphoneEngine::GetLastEvent(int &code, int &cause, qint32 &call)
{
    if (m_events.empty())
        return false;
    std::tie(code, cause, call) = m_events.front();
    m_events.pop_front();
    return true;
}

void LinphoneEngine::SetResponse(qint32 &call)
{
    call = m_lastIncoming;
}

QChar LinphoneEngine::GetCallerid(int index)
{
    return index >= 0 && index < m_callerId.size() ? m_callerId.at(index) : QLatin1Char('*');
}

void LinphoneEngine::iterate()
{
    if (!m_core)
        return;
    // The relay's datagrams move as they come (watchRelay); the tick only sends the keep-alive when due.
    m_core->iterate();
    m_relay->keepAlive();
    if (m_idle)
        return;
    watchRegistration();
    refuseUnsealableCalls();
    // The encryption server came back, or restarted in between: it no longer knows this line's path.
    if (m_relay->takeServerRestarted() && m_account && !m_awaitingRegistration)
        m_core->refreshRegisters();
}

float LinphoneEngine::currentCallDownloadBandwidth() const
{
    if (!m_core)
        return 0;
    const auto call = m_core->getCurrentCall();
    const auto stats = call ? call->getAudioStats() : nullptr;
    return stats ? stats->getDownloadBandwidth() : 0;
}

int LinphoneEngine::callObjects() const
{
    return m_core ? m_core->getCallsNb() + static_cast<int>(m_calls.size()) : 0;
}
