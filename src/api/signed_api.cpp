/*
 * Builds and sends the signed requests of the web API. SetRequestHa2 stores the session digest of
 * the request's path in the shared state, and SignedApiCall must come after it, because it takes
 * that value as its own. For each attempt, SignedApiCall steps the session counter, computes the
 * response, and builds the full URL through requestUrl from the state's session id, response,
 * nonce count and client nonce. When the answer is a nonce challenge, it signs again, renewing the
 * session first unless the nonce is only stale.
 */
#include "signed_api.h"

#include "api_request.h"
#include "api_session.h"
#include "xml_answer.h"

#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "core/url_encode.h"

SignedApi::SignedApi(ApiContext &context, ApiSession &session)
    : m_context(context)
    , m_session(session)
{
}

void SignedApi::SetRequestHa2(const QString &url, const QString &defaultPath)
{
    // From the 10th character on, which skips the "//" of "https://".
    const qsizetype slash = url.indexOf(QLatin1Char('/'), 9);
    const qsizetype question = url.indexOf(QLatin1Char('?'), 9);
    const QString path = slash >= 0 && question >= 0 ? url.mid(slash, question - slash) : defaultPath;
    m_context.state.Ha2 = m_session.digest(QStringLiteral("GET:") + path);
}

// Every family appends its own parameters around the same signing block. Only user-entered values
// are URL-encoded; the session id and counters are inserted as they are.
QString SignedApi::requestUrl(const QString &url, const QString &apiName) const
{
    const ProcessState &s = m_context.state;
    const QString signing = QStringLiteral("session_id=") + s.SessionId + QStringLiteral("&response=") +
                            s.DigestResponse + QStringLiteral("&nc=") + s.NonceCountText + QStringLiteral("&cnonce=") +
                            s.Cnonce;
    const QString credentials =
        QStringLiteral("?account=") + UrlEncodeText(s.Account) + QStringLiteral("&pin=") + UrlEncodeText(s.Pin);
    const QString sender = QStringLiteral("&from=") + UrlEncodeText(m_context.deployment.SmsSenderNumber);
    const QString name = apiName;

    QString full;
    if (name == QLatin1String("CDR")) {
        full = url + credentials + QLatin1Char('&') + signing + QStringLiteral("&count=") +
               QString::number(s.HistoryPageSize) + QStringLiteral("&offset=") + QString::number(s.HistoryOffset);
    } else if (name == QLatin1String("DESTRATE")) {
        full = url + credentials + QLatin1Char('&') + signing + QStringLiteral("&destination=") +
               UrlEncodeText(s.DialledNumber.trimmed());
    } else if (name == QLatin1String("RECHARGE-COUPON")) {
        full = url + credentials + QLatin1Char('&') + signing + QStringLiteral("&coupon=") +
               UrlEncodeText(s.RechargeCoupon.trimmed());
    } else if (name == QLatin1String("REGISTERUSER")) {
        // Begins with '&', so the URL must already carry a '?'.
        full = url + QLatin1Char('&') + signing + QStringLiteral("&termsandconditions=1&brand=quorvane");
    } else if (name == QLatin1String("SMSSEND")) {
        full = url + credentials + QLatin1Char('&') + signing + sender + QStringLiteral("&destination=") +
               UrlEncodeText(s.SmsDestination) + QStringLiteral("&message=") + UrlEncodeText(s.SmsText);
    } else if (name == QLatin1String("SMSRATE")) {
        full = url + credentials + QLatin1Char('&') + signing + sender + QStringLiteral("&destination=") +
               UrlEncodeText(s.SmsDestination);
    } else if (name == QLatin1String("GETLANGUAGES") || name == QLatin1String("GETCOUNTRIES")) {
        // Only the signing block follows, after a new '?'.
        full = url + QLatin1Char('?') + signing;
    } else if (name == QLatin1String("AGENTLISTING")) {
        full = url + credentials + QStringLiteral("&country=") + UrlEncodeText(s.AgentCountry) +
               QStringLiteral("&limit=10&") + signing;
    } else if (name == QLatin1String("CIDREGISTER")) {
        full = url + credentials + QStringLiteral("&phonenumber=") + UrlEncodeText(s.CallerIdNumber) +
               QLatin1Char('&') + signing;
    } else if (name == QLatin1String("CIDACTIVATE")) {
        full = url + credentials + QStringLiteral("&activationcode=") + UrlEncodeText(s.CallerIdCode) +
               QLatin1Char('&') + signing;
    } else if (name == QLatin1String("PROVISION")) {
        // Appends "version=" directly, so the URL must already end in '?'. Provisioned lists get
        // one appended when they are applied.
        full = url + QStringLiteral("version=") + s.AppVersion + QStringLiteral("&platform_id=winpc") +
               QStringLiteral("&os_name=windows&os_version=") + s.OsDescription + QStringLiteral("&brand=quorvane&") +
               signing;
        if (!s.ProvisionMode.isEmpty())
            full += QStringLiteral("&mode=") + UrlEncodeText(s.ProvisionMode);
    } else {
        full = url + credentials + QLatin1Char('&') + signing;
    }
    return full.trimmed();
}

QString SignedApi::SignedApiCall(const QString &url, const QString &apiName)
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    // The request's own digest of its path: another request signed while this one waits sets the shared one
    // for itself, and this one is signed again after a challenge.
    const QString ha2 = s.Ha2;
    // At most MaxChallenges requests are sent. Attempts 0 and 1 may be answered by a challenge and
    // retried; a third challenge ends the call with a blank answer.
    for (int challenges = 0;; ++challenges) {
        m_session.counterStep();
        s.Ha2 = ha2;
        // Re-signed on every pass, because the counter, the nonce or the session may have changed
        // since the last attempt.
        s.DigestResponse = m_session.digestResponse(ha2);
        const QString answer = m_context.requester.ApiRequest(requestUrl(url, apiName), apiName);
        // Transport failures and blank answers go back unchanged, for the endpoint walk to judge.
        if (answer.trimmed().isEmpty() || answer == QLatin1String("ERROR"))
            return answer;

        const XmlAnswer xml(answer);
        // Any answer without a nonce counts as final, including one that is not well-formed XML.
        // api_timestamp falls to 0 when it is not a number, which makes the provisioning refresh
        // skip its check.
        if (!xml.has("//authenticate/nonce")) {
            if (xml.has("//api_code"))
                s.LastApiCode = xml.text("//api_code");
            if (xml.has("//api_timestamp"))
                s.LastApiTimestamp = xml.text("//api_timestamp").trimmed().toInt();
            return answer;
        }
        if (challenges + 1 >= MaxChallenges) {
            log.LogDebug(apiName + QStringLiteral(" API REQUEST UN-AUTHORIZED, TOO MANY CHALLENGES"));
            log.LogDebug(ActivityLog::separator());
            return {};
        }
        // The nonce is stored before any renewal, so the next signing uses the nonce the service
        // sent.
        s.Nonce = xml.text("//authenticate/nonce");
        // A challenge without "stale" means the session expired and must be renewed before signing
        // again. A stale one only needs the new nonce.
        if (!xml.has("//authenticate/stale")) {
            log.LogDebug(apiName + QStringLiteral(" API REQUEST UN-AUTHORIZED, SESSION-EXPIRES = TRUE"));
            log.LogDebug(ActivityLog::separator());
            if (!m_session.RenewApiSession())
                return {};
        } else {
            log.LogDebug(apiName + QStringLiteral(" API REQUEST UN-AUTHORIZED, STALE = TRUE"));
            log.LogDebug(ActivityLog::separator());
        }
    }
}
