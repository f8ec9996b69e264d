/*
 * Logs in through the voice engine in two phases, each moved on by the engine's registration
 * events: first the engine is started against one encryption server after another until a
 * registration through one succeeds, then against each SIP registrar through each encryption
 * server until the line registers. The indices in ProcessState hold the next server to try; each
 * failure handed to onRegistrationFailed() starts the next attempt, while onRegistered() ends a
 * phase. Once login has finished, the same two events instead end a move of the line begun by
 * moveLine(). Attempts that cannot start are logged with numbered codes, and the view is told when
 * login gives up.
 */
#include "registration.h"

#include "cause_text.h"
#include "engine_steps.h"
#include "resolve_server.h"

#include "api/endpoint_lists.h"
#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"

#include <utility>

namespace {

// Only these two failure causes move on to the next server; any other ends the login attempt.
bool retryable(int cause)
{
    return cause == 24001 || cause == 24003;
}

const QString encryptionFinished =
    QStringLiteral("--------------CHECKING ENCRYPTION SERVERS FINISHED-----------------");
const QString handshakeFailed = QStringLiteral("--------------ENCRYPTION SERVER HANDSHAKE FAILED-----------------");
const QString sipFinished = QStringLiteral("--------------SIP REGISTRATION FINISHED-----------------");

QString sipFailedLine(int cause)
{
    return QStringLiteral("--------------SIP REGISTRATION FAILED ") + CauseText(cause) +
           QStringLiteral("-----------------");
}

} // namespace

SipRegistration::SipRegistration(ProcessState &state, const ActivityLog &log, VoiceEngine &engine,
                                 const DeploymentConfig &deployment, RegistrationView &view)
    : m_state(state)
    , m_log(log)
    , m_engine(engine)
    , m_deployment(deployment)
    , m_view(view)
{
}

// The start sequence shared by both phases; throws EngineError when a step fails.
bool SipRegistration::startEngine(const QString &registrar, const QString &proxy, Phase phase)
{
    ProcessState &s = m_state;
    // In the handshake phase registrar is the encryption server's address, so the identity names
    // that server.
    const QString identity = s.Account + QLatin1Char('@') + registrar;
    m_engine.sipxInitialize(s.SipInstance, s.SipClientPort, s.RtpPortStart, identity, m_deployment.HandshakeKey,
                            m_deployment.EncryptionServerKey);
    m_engine.sipxInitializeEncryption(s.EncryptionKey, 16);
    // The engine leaves the instance at 0 when it cannot start; the code then logged, 4023 or
    // 4025, tells the phase.
    if (s.SipInstance == 0) {
        const QString code = phase == Phase::Encryption ? QStringLiteral("4023") : QStringLiteral("4025");
        s.LastErrorCode = code;
        m_log.LogDebug((phase == Phase::Encryption ? QStringLiteral("Error During Encryption Server Handshake (")
                                                   : QStringLiteral("Error During SIP Registration (")) +
                       code + QStringLiteral("), SIP could not be initialized"));
        m_log.LogDebug(phase == Phase::Encryption ? encryptionFinished : sipFinished);
        return false;
    }
    ApplyEngineDebug();
    m_engine.ExecuteCallback(s.SipInstance);
    m_engine.sipxConfigSetUserAgentName(s.SipInstance, s.UserAgent);
    m_engine.sipxConfigEnableSipDateHeader(s.SipInstance, false);
    m_engine.sipxConfigDisableIce(s.SipInstance);
    m_engine.sipxConfigSetOutboundProxy(s.SipInstance, proxy);
    m_engine.sipxConfigEnableRport(s.SipInstance, true);
    m_engine.sipxLineAdd(s.SipInstance, identity, s.SipLine);
    // The pump is turned on before the line registers, so the Registered or RegistrationFailed
    // event that moves login on is polled.
    m_view.setEventPumpEnabled(true);
    m_engine.sipxLineAddCredential(s.SipLine, s.Account, s.Pin, registrar);
    m_engine.sipxConfigEnableSipShortNames(s.SipInstance, false);
    m_engine.sipxConfigSetRegisterExpiration(s.SipInstance, 300);
    m_engine.sipxLineRegister(s.SipLine, true);
    return true;
}

void SipRegistration::ApplyEngineDebug()
{
    if (m_state.DebugSetting == QLatin1String("1"))
        Quietly(m_log, "sipxSetDebugOn", [this] { m_engine.sipxSetDebugOn(1); });
}

bool SipRegistration::TryEncryptionServer(int encryptionIndex)
{
    ProcessState &s = m_state;
    try {
        QString &entry = s.EncryptionServers[encryptionIndex];
        m_log.LogDebug(QStringLiteral("--------------ENCRYPTION SERVER HANDSHAKE STARTED-----------------"));
        m_log.LogDebug(QStringLiteral("Encryption Server Name = ") + entry);
        // The entry is overwritten with its resolved address, so later attempts, moves of the line
        // and the line test see the address, not the name.
        entry = ResolveServer(entry);
        m_log.LogDebug(QStringLiteral("Encryption Server IP = ") + entry);
        // The encryption server serves as both registrar and proxy: a registration through it
        // counts as a successful handshake.
        return startEngine(entry, entry, Phase::Encryption);
    } catch (const std::exception &error) {
        s.LastErrorCode = QStringLiteral("4022");
        m_log.LogDebug(QStringLiteral("Error During Encryption Server Handshake (4022), ") +
                       QString::fromStdString(error.what()));
        m_log.LogDebug(encryptionFinished);
        ShutdownVoiceEngine();
        return false;
    }
}

bool SipRegistration::TrySipServer(int sipIndex, int encryptionIndex)
{
    ProcessState &s = m_state;
    try {
        // The registrar is copied, while the proxy entry, as in the handshake phase, is
        // overwritten with its resolved address.
        const QString registrar = s.SipServers.at(sipIndex);
        QString &proxy = s.EncryptionServers[encryptionIndex];
        m_log.LogDebug(QStringLiteral("--------------TRYING SIP SERVER/ENCRYPTION SERVER-----------------"));
        m_log.LogDebug(QStringLiteral("SIP Server IP = ") + registrar);
        m_log.LogDebug(QStringLiteral("Encryption Server IP = ") + proxy);
        m_log.LogDebug(QStringLiteral("Client Port = ") + QString::number(s.SipClientPort));
        proxy = ResolveServer(proxy);
        return startEngine(registrar, proxy, Phase::Sip);
    } catch (const std::exception &error) {
        s.LastErrorCode = QStringLiteral("4024");
        m_log.LogDebug(QStringLiteral("Error During SIP Registration (4024), ") + QString::fromStdString(error.what()));
        m_log.LogDebug(sipFinished);
        ShutdownVoiceEngine();
        return false;
    }
}

void SipRegistration::ShutdownVoiceEngine()
{
    ProcessState &s = m_state;
    // The pump stops first so no event is polled from an engine being torn down; with no instance
    // there is nothing else to undo.
    m_view.setEventPumpEnabled(false);
    if (s.SipInstance == 0)
        return;
    // Each teardown step runs under Quietly, so a failing step is logged and the rest still run,
    // in the order call, unregistration, line, callback, instance.
    Quietly(m_log, "sipxCallDestroy", [&] { m_engine.sipxCallDestroy(s.SipCall); });
    Quietly(m_log, "sipxLineRegister", [&] { m_engine.sipxLineRegister(s.SipLine, false); });
    Quietly(m_log, "sipxLineRemove", [&] { m_engine.sipxLineRemove(s.SipLine); });
    Quietly(m_log, "RemoveCallback", [&] { m_engine.RemoveCallback(s.SipInstance); });
    Quietly(m_log, "sipxUnInitialize", [&] { m_engine.sipxUnInitialize(s.SipInstance); });
}

void SipRegistration::refreshLine()
{
    if (!m_state.LineRegistered || m_state.SipInstance == 0)
        return;
    Quietly(m_log, "sipxLineRegister", [this] { m_engine.sipxLineRegister(m_state.SipLine, true); });
}

void SipRegistration::moveLine(int encryptionIndex, std::function<void(bool registered)> done)
{
    ProcessState &s = m_state;
    // done is kept until onRegistered or onRegistrationFailed reports the outcome after login, or
    // is called at once below when the move cannot start.
    m_lineMoved = std::move(done);
    try {
        QString &entry = s.EncryptionServers[encryptionIndex];
        entry = ResolveServer(entry);
        m_log.LogDebug(QStringLiteral("Moving the line to encryption server ") + entry);
        m_engine.sipxConfigSetOutboundProxy(s.SipInstance, entry);
        ArrangeUrlList(s, m_log, QStringLiteral("ENCRYPTION"), entry);
        // The in-use index becomes 0; the line test reads entry 0 as the server moved to.
        s.EncryptionServerIndex = 0;
        m_engine.sipxLineRegister(s.SipLine, true);
    } catch (const std::exception &error) {
        m_log.LogDebug(QStringLiteral("The line could not be moved: ") + QString::fromStdString(error.what()));
        finishMove(false);
    }
}

void SipRegistration::finishMove(bool registered)
{
    // The callback is taken out before it runs, so it fires once, and a done that calls moveLine
    // again (as the line test's failed move does) keeps its new callback.
    if (auto done = std::exchange(m_lineMoved, nullptr))
        done(registered);
}

void SipRegistration::finishEncryptionPhase()
{
    m_state.EncryptionServerIndex = 0;
    m_state.SipServerIndex = 0;
    m_state.CheckingEncryption = false;
}

void SipRegistration::onRegistrationFailed(int cause)
{
    ProcessState &s = m_state;
    // After login, a failure only ends a pending move of the line.
    if (s.LoginFinished) {
        finishMove(false);
        return;
    }
    if (cause == StartEncryptionPhase)
        m_log.LogDebug(QStringLiteral("--------------CHECKING ENCRYPTION SERVERS STARTED-----------------"));
    else if (cause == StartSipPhase)
        m_log.LogDebug(QStringLiteral("--------------SIP REGISTRATION STARTED-----------------"));

    const auto loginFailure = [this](const QString &text) {
        m_state.SipServerIndex = 0;
        m_view.showLoginFailure(text);
    };

    // Handshake phase: each failure event tries the server at EncryptionServerIndex and advances
    // the index once the engine started. With three servers the attempts are 0, 1 and 2; the
    // failure after the third reaches the else branch and cause 4001's text.
    if (s.CheckingEncryption) {
        if ((retryable(cause) || cause == StartEncryptionPhase) &&
            s.EncryptionServerIndex < s.EncryptionServers.size()) {
            if (cause != StartEncryptionPhase)
                m_log.LogDebug(handshakeFailed);
            ShutdownVoiceEngine();
            if (TryEncryptionServer(s.EncryptionServerIndex)) {
                ++s.EncryptionServerIndex;
                return;
            }
            // The engine could not start for this server, so login ends without trying the rest.
            s.LoginFinished = true;
            loginFailure(QStringLiteral("Login Failed: Unable to contact server (") + s.LastErrorCode +
                         QLatin1Char(')'));
        } else {
            m_log.LogDebug(handshakeFailed);
            m_log.LogDebug(encryptionFinished);
            m_log.LogDebug(QStringLiteral("Encryption Server Handshake Failed. ") + CauseText(4001));
            s.LoginFinished = true;
            loginFailure(QStringLiteral("Login Failed ") + CauseText(4001));
        }
        finishEncryptionPhase();
        return;
    }

    // SIP phase: every registrar is tried through one encryption server before the next server.
    // With two of each, registrars 0 and 1 go through server 0, then 0 and 1 through server 1.
    bool failedForGood = !retryable(cause) && cause != StartSipPhase;
    while (!failedForGood) {
        if (s.EncryptionServerIndex >= s.EncryptionServers.size()) {
            failedForGood = true;
            break;
        }
        if (s.SipServerIndex < s.SipServers.size()) {
            if (cause != StartSipPhase)
                m_log.LogDebug(sipFailedLine(cause));
            ShutdownVoiceEngine();
            // The attempt is under way; its outcome comes back as the next event.
            if (TrySipServer(s.SipServerIndex, s.EncryptionServerIndex)) {
                ++s.SipServerIndex;
                return;
            }
            // An engine that cannot start ends this login attempt with both indices reset.
            loginFailure(QStringLiteral("Login Failed: Unable to contact server (") + s.LastErrorCode +
                         QLatin1Char(')'));
            s.SipServerIndex = 0;
            s.EncryptionServerIndex = 0;
            return;
        }
        s.SipServerIndex = 0;
        ++s.EncryptionServerIndex;
    }
    // Reached on a cause that cannot be retried, or once every pair has been tried.
    s.LoginFinished = true;
    m_log.LogDebug(sipFailedLine(cause));
    m_log.LogDebug(sipFinished);
    loginFailure(QStringLiteral("Login Failed ") + CauseText(cause));
    s.SipServerIndex = 0;
    s.EncryptionServerIndex = 0;
}

void SipRegistration::onRegistered()
{
    ProcessState &s = m_state;
    if (s.CheckingEncryption) {
        m_log.LogDebug(QStringLiteral("--------------ENCRYPTION SERVER HANDSHAKE SUCCESSFUL-----------------"));
        m_log.LogDebug(encryptionFinished);
        // EncryptionServerIndex was advanced past the server that answered when its attempt
        // started, so that server sits one before it.
        const int answered = s.EncryptionServerIndex - 1;
        if (answered >= 0 && answered < s.EncryptionServers.size())
            ArrangeUrlList(s, m_log, QStringLiteral("ENCRYPTION"), s.EncryptionServers.at(answered));
        finishEncryptionPhase();
        // The handshake phase is over; passing StartSipPhase starts the first registrar attempt.
        onRegistrationFailed(StartSipPhase);
        return;
    }
    // After login, a registration only ends a pending move of the line.
    if (s.LoginFinished) {
        finishMove(true);
        return;
    }
    m_log.LogDebug(QStringLiteral("--------------SIP REGISTRATION SUCCESSFUL-----------------"));
    m_log.LogDebug(sipFinished);
    s.LineRegistered = true;
    s.LoginFinished = true;
    m_view.showRegistered();
}
