/*
 * Runs the digest-signed session of the web API. OpenApiSession walks the authentication URLs
 * twice: first for a nonce and realm, then, signed with them, for a session id, storing each
 * result in the shared ProcessState. RenewApiSession repeats only the second step, using a
 * restarted counter and the Nonce already in the state, then moves the URL that answered to the
 * front and saves the list. counterStep, digestResponse and digest build the counters, client
 * nonce and response that signed requests carry, so counterStep must run before digestResponse for
 * each new response.
 */
#include "api_session.h"

#include "api_digest.h"
#include "api_request.h"
#include "endpoint_lists.h"
#include "endpoint_walk.h"
#include "xml_answer.h"

#include "core/activity_log.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/process_state.h"

#include <QCoreApplication>

namespace {

const QString AuthPath = QStringLiteral("/auth");

} // namespace

ApiSession::ApiSession(ApiContext &context)
    : m_context(context)
{
}

QString ApiSession::digest(const QString &text) const
{
    // Only the exact text "legacy" selects the older final-block rule; any other value, or none,
    // uses the standard one.
    return ApiDigest(text, m_context.deployment.DigestVariant == QLatin1String("legacy"));
}

void ApiSession::counterStep(bool restart)
{
    ProcessState &s = m_context.state;
    // The count goes 1, 2, 3 and so on; a count of 26 gives NonceCountText 0000001A. The client
    // nonce is drawn from 5000 to 20000, so 5000 gives 00001388.
    s.NonceCount = restart ? 1 : s.NonceCount + 1;
    s.NonceCountText = FormatHex8(s.NonceCount);
    s.Cnonce = FormatHex8(RandomInRange(5000, 20000));
}

QString ApiSession::digestResponse(const QString &ha2) const
{
    // The digest is taken over "Ha1:nonce:nc:cnonce:auth:Ha2", all but Ha2 read from the state, so
    // Ha1, Nonce and the counters must already be set.
    const ProcessState &s = m_context.state;
    return digest(s.Ha1 + QLatin1Char(':') + s.Nonce + QLatin1Char(':') + s.NonceCountText + QLatin1Char(':') +
                  s.Cnonce + QStringLiteral(":auth:") + ha2);
}

QString ApiSession::exchangeQuery(const QString &url) const
{
    const ProcessState &s = m_context.state;
    // Each value comes from the state as last written by counterStep and digestResponse, so every
    // URL of a walk carries the same response.
    return url + QStringLiteral("?username=") + QLatin1String(ExchangeUser) + QStringLiteral("&nonce=") + s.Nonce +
           QStringLiteral("&response=") + s.DigestResponse + QStringLiteral("&nc=") + s.NonceCountText +
           QStringLiteral("&cnonce=") + s.Cnonce;
}

bool ApiSession::OpenApiSession()
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    const QString separator = ActivityLog::separator();

    // AUTH-1: the nonce and realm.
    WalkPlan first;
    first.apiName = QStringLiteral("AUTH-1");
    first.requiredNode = "//authenticate/nonce";
    first.listName = QStringLiteral("AUTH");
    first.failedPrefix = QStringLiteral("Authentication API (1) failed. (");
    first.setCodes(5001);
    first.compactXmlWords = true;
    first.separatorAfterBlank = false;
    // The first request carries only the user. The walk accepts an answer holding an
    // authenticate/nonce node and rotates the AUTH list so that the URL that answered comes first.
    const WalkResult nonce = WalkEndpoints(m_context, s.AuthUrls, first, [this](const QString &url) {
        return m_context.requester.ApiRequest(url + QStringLiteral("?username=") + QLatin1String(ExchangeUser),
                                              QStringLiteral("AUTH-1"));
    });
    if (!nonce.succeeded)
        return false;
    log.LogDebug(separator);
    const XmlAnswer challenge(nonce.answer);
    s.Nonce = challenge.text("//nonce");
    const QString realm = challenge.text("//realm");

    // Ha1 is the digest of "user:realm:password" and Ha2 the digest of the fixed "GET:/auth", so
    // for a session both depend only on the realm.
    s.Ha1 = digest(QLatin1String(ApiUserName) + QLatin1Char(':') + realm + QLatin1Char(':') +
                   m_context.deployment.ApiPassword);
    s.Ha2 = digest(QStringLiteral("GET:") + AuthPath);
    // The counter continues from the state's current count; only RenewApiSession restarts it at 1.
    counterStep();
    s.DigestResponse = digestResponse(s.Ha2);

    // AUTH-2: the session id. The same response goes to every URL tried.
    WalkPlan second = first;
    second.apiName = QStringLiteral("AUTH-2");
    second.requiredNode = "//authenticate/session_id";
    second.failedPrefix = QStringLiteral("Authentication API (2) failed. (");
    second.setCodes(5006);
    // s.AuthUrls has already been rotated by the first walk, so the second step starts at the URL
    // that gave the nonce.
    const WalkResult session = WalkEndpoints(m_context, s.AuthUrls, second, [this](const QString &url) {
        return m_context.requester.ApiRequest(exchangeQuery(url), QStringLiteral("AUTH-2"));
    });
    if (!session.succeeded)
        return false;
    s.SessionId = XmlAnswer(session.answer).text("//session_id");
    log.LogDebug(separator);
    return true;
}

bool ApiSession::RenewApiSession()
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    const QString separator = ActivityLog::separator();

    // Restarting at 1 goes with the new nonce; the response is computed before the loop and sent
    // unchanged to each URL.
    counterStep(true);
    // The interrupted request still needs its own Ha2; the exchange is signed over "/auth".
    s.DigestResponse = digestResponse(digest(QStringLiteral("GET:") + AuthPath));

    QString answered;
    // Copied because each request waits in a nested event loop, where the state's list may be
    // replaced.
    const QStringList authUrls = s.AuthUrls;
    for (const QString &url : authUrls) {
        const QString answer = m_context.requester.ApiRequest(exchangeQuery(url), QStringLiteral("AUTH-2")).trimmed();
        // The requester has already logged this failure and set its code. Here the next URL is
        // always tried, even when the request was sent.
        if (answer == QLatin1String("ERROR"))
            continue;
        // These failures are recorded in LastApiCode, not LastErrorCode, and a later URL that
        // succeeds leaves the last such code in place.
        if (answer.isEmpty()) {
            s.LastApiCode = QStringLiteral("Authentication API (2) failed. (5009)");
            log.LogDebug(QStringLiteral("Authentication API (2) failed. (5009), Blank Response"));
            continue;
        }
        const XmlAnswer xml(answer);
        if (!xml.isWellFormed()) {
            s.LastApiCode = QStringLiteral("Authentication API (2) failed. (5007)");
            log.LogDebug(QStringLiteral("Authentication API (2) failed. (5007), Bad XML"));
            log.LogDebug(separator);
        } else if (!xml.has("//authenticate/session_id")) {
            s.LastApiCode = QStringLiteral("Authentication API (2) failed. (5008)");
            log.LogDebug(QStringLiteral("Authentication API (2) failed. (5008), Invalid XML"));
            log.LogDebug(separator);
        } else {
            answered = url;
            s.SessionId = xml.text("//session_id");
            break;
        }
    }
    if (answered.isEmpty())
        return false;
    // The URL that answered goes first, and the reordered list is written back scrambled under
    // AUTHURLS through the configuration.
    ArrangeUrlList(s, log, QStringLiteral("AUTH"), answered);
    m_context.configuration.WriteScrambledList(QStringLiteral("AUTHURLS"), s.AuthUrls);
    log.LogDebug(QStringLiteral("--------NEW SESSION CREATED. NONCE COUNT INITIALIZED.-------"));
    return true;
}
