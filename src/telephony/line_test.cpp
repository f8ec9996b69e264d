/*
 * Runs the line test as a chain of steps that each wait for a callback or a timer. start() checks
 * the login and hands the servers to the probe, probed() picks a server and may move the line,
 * moved() (reached from the registration or from moveTimedOut()) handles the move's result, and
 * callEcho() dials while poll() watches the call. m_step names the step being waited on; probed()
 * and moved() return at once when it is no longer theirs, so answers arriving after finish() are
 * ignored. Every path ends in finish(), which hands the report to the view.
 */
#include "line_test.h"

#include "call_texts.h"
#include "registration.h"
#include "resolve_server.h"

#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"

#include <algorithm>

namespace {

QString milliseconds(double ms)
{
    return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

// The server as the provider named it: the list holds the address of a server it has resolved.
QString provisionedName(const ProcessState &state, const QString &entry)
{
    if (state.ProvisionedEncryptionServers.contains(entry))
        return entry;
    // Resolves each provisioned name again; a name that fails to resolve is skipped, and when none
    // resolves to entry, entry itself is returned.
    for (const QString &name : state.ProvisionedEncryptionServers) {
        try {
            if (ResolveServer(name) == entry)
                return name;
        } catch (const std::exception &) {
        }
    }
    return entry;
}

} // namespace

LineTest::LineTest(ProcessState &state, const ActivityLog &log, VoiceEngine &engine, SipRegistration &registration,
                   const DeploymentConfig &deployment, std::unique_ptr<ServerProbe> probe, LineTestView &view)
    : m_state(state)
    , m_log(log)
    , m_engine(engine)
    , m_registration(registration)
    , m_deployment(deployment)
    , m_probe(std::move(probe))
    , m_view(view)
{
    // m_wait fires once to bound a move of the line; m_poll repeats while the echo call is
    // watched.
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &LineTest::moveTimedOut);
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &LineTest::poll);
}

void LineTest::setWaits(const Waits &waits)
{
    m_waits = waits;
    // poll() still counts the connected call in units of PollMs, so with a shorter pollMs the echo
    // lasts 25 polls rather than five seconds.
    m_poll.setInterval(waits.pollMs);
}

LineTest::~LineTest()
{
    if (m_step == Step::Moving)
        m_registration.cancelMove();
}

void LineTest::start()
{
    if (running())
        return;
    m_report.clear();
    m_best.clear();
    m_previous.clear();
    m_lineOnBest = false;
    if (!m_state.LineRegistered) {
        finish(QStringLiteral("Log in before you test your line."));
        return;
    }
    if (m_state.InCall) {
        finish(QStringLiteral("Finish the call in progress before you test your line."));
        return;
    }
    // The root key is derived only to hand to the probe; without it, or without any encryption
    // server, there is nothing to measure.
    const auto root = RootKey::derive(m_state.EncryptionKey.toStdString(), m_deployment.HandshakeKey.toStdString(),
                                      m_deployment.EncryptionServerKey.toStdString());
    if (!root || m_state.EncryptionServers.isEmpty()) {
        finish(QStringLiteral("The line cannot be tested: the provider gave no encryption server or key."));
        return;
    }
    m_log.LogDebug(QStringLiteral("Line test started"));
    m_step = Step::Probing;
    m_view.showLineTestProgress(QStringLiteral("Measuring the encryption servers..."));
    m_probe->probe(m_state.EncryptionServers, *root,
                   [this](const QList<ServerRoundTrip> &results) { probed(results); });
}

void LineTest::probed(const QList<ServerRoundTrip> &results)
{
    if (m_step != Step::Probing)
        return;
    // best is the index of the quickest server that answered, -1 when none did.
    qsizetype best = -1;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results.at(i).answered && (best < 0 || results.at(i).milliseconds < results.at(best).milliseconds))
            best = i;
    }
    // Round trips on one network differ by noise: the line moves only for a server clearly quicker than its own.
    const qsizetype inUse = m_state.EncryptionServerIndex;
    // For example, with the line's server at 50 ms and the quickest at 45 ms, the gain of 5 ms is
    // under max(1, 10) and the line stays; at 35 ms the gain of 15 ms moves it.
    if (best >= 0 && inUse < results.size() && results.at(inUse).answered &&
        results.at(inUse).milliseconds - results.at(best).milliseconds <
            std::max(MinimumGainMs, results.at(inUse).milliseconds * MinimumGainShare))
        best = inUse;
    m_report << QStringLiteral("Encryption servers, handshake round trip:");
    for (qsizetype i = 0; i < results.size(); ++i) {
        const ServerRoundTrip &result = results.at(i);
        m_report << QStringLiteral("  ") + result.server + QStringLiteral(": ") +
                        (result.answered ? milliseconds(result.milliseconds) : QStringLiteral("no answer")) +
                        (i == best ? QStringLiteral(" (best)") : QString());
    }
    if (best < 0) {
        finish(QStringLiteral("No encryption server answered. The line stays as it was."));
        return;
    }
    m_bestMs = results.at(best).milliseconds;
    m_best = results.at(best).server;
    // The list is searched again because its entries may have been replaced by resolved addresses
    // or rearranged since the probe began.
    const qsizetype index = m_state.EncryptionServers.indexOf(m_best);
    const qsizetype current = m_state.EncryptionServerIndex;
    if (index < 0 || !m_state.LineRegistered) {
        finish(QStringLiteral("The line changed while it was measured. Test it again."));
        return;
    }
    if (index == current) {
        m_lineOnBest = true;
        m_report << QStringLiteral("The line already goes through ") + m_best + QLatin1Char('.');
        callEcho();
        return;
    }
    // The server in use is kept by its entry, not its index, so a failed move can find it again
    // after the list is rearranged.
    m_previous = m_state.EncryptionServers.value(current);
    m_step = Step::Moving;
    m_view.showLineTestProgress(QStringLiteral("Registering through ") + m_best + QStringLiteral("..."));
    // The step and the timer are set before moveLine, which may report failure at once, so that
    // moved() still finds Step::Moving and stops the timer.
    m_wait.start(m_waits.registrationMs);
    m_registration.moveLine(static_cast<int>(index), [this](bool registered) { moved(registered); });
}

void LineTest::moved(bool registered)
{
    if (m_step != Step::Moving)
        return;
    m_wait.stop();
    if (!registered) {
        const QString best = m_best;
        // Clearing m_best keeps it out of the report's ending; m_lineOnBest is still false on this
        // path.
        m_best.clear();
        // Back to the server that carried the line before.
        const qsizetype previous = m_state.EncryptionServers.indexOf(m_previous);
        // The previous server is found by its entry; if it is gone from the list, the line is not
        // moved back, and the move back's outcome is not awaited.
        if (previous >= 0)
            m_registration.moveLine(static_cast<int>(previous), [](bool) {});
        finish(best + QStringLiteral(" did not take the registration. The line goes back to ") + m_previous +
               QLatin1Char('.'));
        return;
    }
    // The move gives the server as its address.
    m_best = m_state.EncryptionServers.value(0);
    m_lineOnBest = true;
    m_report << QStringLiteral("Registered through ") + m_best + QLatin1Char('.');
    callEcho();
}

// Cancels the pending move and ends the test as a failed move; an answer arriving later finds the
// step no longer Moving.
void LineTest::moveTimedOut()
{
    m_registration.cancelMove();
    moved(false);
}

void LineTest::callEcho()
{
    // The quickest server is remembered by its provisioned name even when no echo call follows.
    m_view.rememberBestServer(provisionedName(m_state, m_best));
    const QString number = m_deployment.EchoTestNumber;
    if (number.isEmpty()) {
        finish(QStringLiteral("The provider has no echo number: no test call was made."));
        return;
    }
    if (m_state.InCall) {
        finish(QStringLiteral("A call was in progress: no test call was made."));
        return;
    }
    m_step = Step::Dialling;
    m_pollsWaited = 0;
    m_connectedPolls = 0;
    m_sawCall = false;
    m_quality = CallQuality();
    m_view.showLineTestProgress(QStringLiteral("Calling the echo test (") + number +
                                QStringLiteral(") for five seconds..."));
    m_view.dialEchoNumber(number);
    m_poll.start();
}

void LineTest::poll()
{
    // A lost registration ends the test at any step that polls, hanging up first if a call is up.
    if (!m_state.LineRegistered) {
        if (m_state.InCall)
            m_view.hangUpEchoCall();
        finish(QStringLiteral("The line test stopped: the line is no longer registered."));
        return;
    }
    if (m_step == Step::Dialling) {
        ++m_pollsWaited;
        if (m_state.CallConnected) {
            // On the poll that sees the call connected, control falls through to the
            // connected-call handling below.
            m_step = Step::Connected;
        } else if (m_state.InCall) {
            m_sawCall = true;
            if (m_pollsWaited * m_waits.pollMs >= m_waits.connectMs) {
                m_view.hangUpEchoCall();
                finish(QStringLiteral("The echo call did not connect within 30 seconds."));
            }
            return;
        } else {
            // A dial that fails at once never shows a call; give it a moment.
            if (m_sawCall || m_pollsWaited * m_waits.pollMs >= 1000)
                finish(QStringLiteral("The echo call did not connect."));
            return;
        }
    }
    const bool stillUp = m_state.CallConnected;
    if (stillUp) {
        const CallQuality quality = m_engine.callQuality(m_state.SipCall);
        // A reading not yet known does not overwrite the last known one.
        if (quality.known)
            m_quality = quality;
        ++m_connectedPolls;
        // Hangs up on the 25th connected poll, when 25 × 200 ms reaches five seconds.
        if (m_connectedPolls * PollMs < EchoSeconds * 1000)
            return;
        m_view.hangUpEchoCall();
    }
    // For example, a far side that hangs up after 7 connected polls gives 1400 / 1000 = 1 second.
    const int seconds = m_connectedPolls * PollMs / 1000;
    m_report << QStringLiteral("Echo call to ") + m_deployment.EchoTestNumber + QStringLiteral(", ") +
                    QString::number(seconds) + (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds")) +
                    (stillUp ? QStringLiteral(":") : QStringLiteral(", ended by the far side:"));
    // Until the call's control reports measured one, the round trip is the handshake's.
    const QString roundTrip = m_quality.roundTripMs > 0 ? milliseconds(m_quality.roundTripMs)
                                                        : milliseconds(m_bestMs) + QStringLiteral(" (handshake)");
    m_report << QStringLiteral("  round trip ") + roundTrip + QStringLiteral(", loss ") +
                    QString::number(m_quality.lossPercent, 'f', 1) + QStringLiteral(" %, jitter buffer ") +
                    milliseconds(m_quality.jitterMs);
    m_report << QStringLiteral("  quality ") +
                    (m_quality.known ? QualityRatingText(m_quality) : QStringLiteral("not rated yet"));
    finish({});
}

void LineTest::finish(const QString &last)
{
    // Both timers stop and the step returns to Idle first, so no later timeout or poll acts on a
    // finished test.
    m_poll.stop();
    m_wait.stop();
    m_step = Step::Idle;
    if (!last.isEmpty())
        m_report << last;
    // Only a test that left the line on the quickest server reports it as first at the next login.
    if (m_lineOnBest)
        m_report << m_best + QStringLiteral(" comes first at the next login.");
    for (const QString &line : std::as_const(m_report))
        m_log.LogDebug(QStringLiteral("Line test: ") + line.trimmed());
    m_view.showLineTestReport(m_report.join(QLatin1Char('\n')));
}
