/*
 * Runs one GET of the web API that looks blocking to its caller. ApiRequest checks the URL, builds
 * a request with TLS settings that are made once, and waits in a local QEventLoop while two timers
 * bound the exchange. The reply's signals add to the body, restart the per-phase timer, or end the
 * wait; a time-out or an oversized body aborts the reply and records a failure. Each failure goes
 * through reportFailure, which logs a line chosen by the API name, and the caller gets "ERROR";
 * otherwise the body is returned with LastErrorCode cleared. m_lastRequestSent tells callers
 * whether the request left before it failed.
 */
#include "api_request.h"

#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/log_masking.h"
#include "core/process_state.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>

namespace {

// Resolving the name and sending the request each get a second, as the time-outs of the protocol say.
constexpr int resolveTimeoutMs = 1000;
constexpr int sendTimeoutMs = 1000;

} // namespace

// The CA path is copied into a member; state and log are held by reference and must outlive the
// requester.
ApiRequester::ApiRequester(ProcessState &state, const ActivityLog &log, const DeploymentConfig &deployment)
    : m_state(state)
    , m_log(log)
    , m_extraCaFile(deployment.ExtraCaFile)
{
}

const QSslConfiguration &ApiRequester::tls()
{
    // Built at the first call and then reused, so a CA file that changes after the first request
    // is not read again.
    if (!m_tls) {
        m_tls = QSslConfiguration::defaultConfiguration();
        if (!m_extraCaFile.isEmpty())
            m_tls->addCaCertificates(QSslCertificate::fromPath(m_extraCaFile));
    }
    return *m_tls;
}

QString ApiRequester::ExtractErrorBody(const QString &text)
{
    const qsizetype start = text.indexOf(QLatin1String("<body>"), 0, Qt::CaseInsensitive);
    const qsizetype end = text.indexOf(QLatin1String("</body>"), 0, Qt::CaseInsensitive);
    if (start < 0 || end < 0)
        return text;
    // 6 is the length of "<body>". For example, "x<body>hi</body>" gives start 1, from 7 and end
    // 9, so the result is "hi". Both tags are searched from the start of the text, so a "</body>"
    // found before the body has begun yields an empty string rather than the whole text.
    const qsizetype from = start + 6;
    return end > from ? text.mid(from, end - from) : QString();
}

void ApiRequester::reportFailure(const QString &apiName, const QString &description, int number)
{
    // Every failure carries the same code, whatever its cause; the description and number only
    // reach the log.
    const QString code = QStringLiteral("4444");
    const QString numbered = description + QStringLiteral("-----") + QString::number(number);
    const struct {
        const char *name;
        const char *line;
        bool withNumber;
    } lines[] = {
        {"AUTH-1", "Authentication API (1) failed. (", true},
        {"AUTH-2", "Authentication API (2) failed. (", true},
        {"PROVISION", "Provision API failed. (", true},
        {"BALANCE", "Balance API failed. (", false},
        {"RECHARGE-COUPON", "Recharge(Coupon) API failed. (", false},
        {"CDR", "Call History API failed. (", false},
        {"DESTRATE", "Rate Lookup API failed. (", false},
        {"LASTCALLDETAIL", "Last Call Detail API failed. (", false},
    };
    // Only the listed names set LastErrorCode and log a failure line. Any other name still gets
    // the separator, and LastErrorCode keeps the empty value set at the start of ApiRequest.
    for (const auto &entry : lines) {
        if (apiName == QLatin1String(entry.name)) {
            m_state.LastErrorCode = code;
            m_log.LogDebug(QLatin1String(entry.line) + code + QStringLiteral("),") +
                           (entry.withNumber ? numbered : description));
            break;
        }
    }
    m_log.LogDebug(ActivityLog::separator());
}

QString ApiRequester::ApiRequest(const QString &url, const QString &apiName)
{
    // Both are reset first, so a code or a sent flag seen afterwards belongs to this call.
    // m_lastRequestSent turns true only when requestSent fires.
    m_state.LastErrorCode.clear();
    m_lastRequestSent = false;
    m_log.LogDebug(QStringLiteral("------------") + apiName + QStringLiteral(" API REQUEST/RESPONSE------------"));
    m_log.LogDebug(QStringLiteral("URL = ") + MaskSecretsInUrl(url));
    // Zero means unset. The defaults of 2000 ms to connect and 4000 ms to receive are written back
    // into the shared state, so later requests use them too.
    if (m_state.ConnectTimeout == 0)
        m_state.ConnectTimeout = 2000;
    if (m_state.ReceiveTimeout == 0)
        m_state.ReceiveTimeout = 4000;

    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || target.scheme().isEmpty() || target.host().isEmpty()) {
        reportFailure(apiName, QStringLiteral("The URL is not valid"), QNetworkReply::ProtocolUnknownError);
        return QStringLiteral("ERROR");
    }
    // The requests carry the PIN: never in the clear.
    if (target.scheme() != QLatin1String("https")) {
        // Refused before anything is sent, so m_lastRequestSent stays false and a walk moves on to
        // the next URL.
        reportFailure(apiName,
                      QStringLiteral("Address refused: the service is reached over https only (") + target.scheme() +
                          QLatin1Char(')'),
                      QNetworkReply::ProtocolUnknownError);
        return QStringLiteral("ERROR");
    }
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_state.UserAgent);
    request.setSslConfiguration(tls());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A transfer time-out of 0 turns off Qt's own timer, so only the two timers below can end a
    // stalled exchange.
    request.setTransferTimeout(0);

    // The manager is made at the first request and reused after that. With the manual redirect
    // policy, a redirect is not followed; its answer comes back like any other.
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    QNetworkReply *reply = m_network->get(request);
    QByteArray body;
    QString failure;
    int failureNumber = 0;
    QEventLoop wait;
    QTimer deadline;
    deadline.setSingleShot(true);
    // However the answer trickles in, the whole exchange ends within the sum of its phases' limits.
    QTimer overall;
    overall.setSingleShot(true);
    // Both timers share this handler. The abort makes the reply finish with an error, but because
    // failure is already set, that error's own text is not used.
    const auto timeOut = [&] {
        failure = QStringLiteral("The operation timed out");
        failureNumber = QNetworkReply::TimeoutError;
        reply->abort();
    };
    QObject::connect(&deadline, &QTimer::timeout, &wait, timeOut);
    QObject::connect(&overall, &QTimer::timeout, &wait, timeOut);
    // With the default time-outs the whole exchange is limited to 1000 + 2000 + 1000 + 4000 = 8000
    // ms.
    overall.start(resolveTimeoutMs + m_state.ConnectTimeout + sendTimeoutMs + m_state.ReceiveTimeout);
    // Until the request is out: resolve, connect and send; then each wait for data gets the receive time-out.
    deadline.start(resolveTimeoutMs + m_state.ConnectTimeout + sendTimeoutMs);
    QObject::connect(reply, &QNetworkReply::requestSent, &wait, [&] {
        m_lastRequestSent = true;
        deadline.start(m_state.ReceiveTimeout);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &wait, [&] {
        body += reply->readAll();
        // The check runs after appending, so the body can exceed MaxAnswerBytes by up to one chunk
        // before the abort.
        if (body.size() > MaxAnswerBytes) {
            failure = QStringLiteral("The answer is larger than any answer of the service");
            failureNumber = QNetworkReply::UnknownContentError;
            reply->abort();
            return;
        }
        deadline.start(m_state.ReceiveTimeout);
    });
    // The answer is complete when the reply finishes, even if a window's own loop inside this wait keeps it from
    // returning for a while: the time-outs stop there.
    QObject::connect(reply, &QNetworkReply::finished, &wait, [&] {
        deadline.stop();
        overall.stop();
        wait.quit();
    });
    // When the reply has already finished, the loop is not entered, since no finished signal would
    // arrive to end it.
    if (!reply->isFinished())
        wait.exec();
    // Stopped here as well for the case where the loop was skipped, so no time-out can fire later
    // against a reply that is already done.
    deadline.stop();
    overall.stop();

    // Error statuses of HTTP are answers like any other; only a failed exchange is a failure.
    const QNetworkReply::NetworkError error = reply->error();
    // Qt reports HTTP error statuses as these content and server error ranges. When the status is
    // 400 or above, the reply counts as an answer, so the body of a 404 is returned and not
    // "ERROR".
    const bool statusError =
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool httpStatusOnly = statusError && status >= 400;
    if (failure.isEmpty() && error != QNetworkReply::NoError && !httpStatusOnly) {
        failure = reply->errorString();
        failureNumber = error;
    }
    // Data still buffered is added only on success; a failed exchange returns "ERROR" whatever was
    // read.
    if (failure.isEmpty())
        body += reply->readAll();
    reply->deleteLater();
    QCoreApplication::processEvents();

    if (!failure.isEmpty()) {
        reportFailure(apiName, failure, failureNumber);
        return QStringLiteral("ERROR");
    }
    // The body is decoded as UTF-8 and logged with its secrets masked; the unmasked text is what
    // the caller receives.
    const QString answer = QString::fromUtf8(body);
    m_log.LogDebug(QStringLiteral("RESPONSE = ") + MaskSecretsInAnswer(answer));
    // The code is this request's own: a request made while this one waited may have left its failure there.
    m_state.LastErrorCode.clear();
    return answer;
}
