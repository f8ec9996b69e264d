/*
 * Downloads the installer over https into the private folder, hashing every byte it writes, then
 * fetches the address with ".sig" added and keeps both files only when the signature verifies
 * against that hash and the latest version. Control runs from start to request and getInstaller,
 * then through onResponseStart and onData for each chunk, onFinished, fetchSignature and
 * onSignatureFinished, which emits completed. Each failure goes through fail, which drops the
 * replies, removes the files, records the code in the process state, and either restarts request
 * on the next address or emits failed. One single-shot timer, rearmed at every stage, is the only
 * timeout, and m_attempt lets deferred failures recognise a stale attempt.
 */
#include "installer_download.h"

#include "api/api_request.h"
#include "core/activity_log.h"
#include "core/file_helpers.h"
#include "core/log_masking.h"
#include "core/process_state.h"
#include "upgrade_progress.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {

// Added to ConnectTimeout for the deadline before a request is sent: with the default 2000 ms that
// gives 4000 ms.
constexpr int resolveTimeoutMs = 1000;
constexpr int sendTimeoutMs = 1000;
// A signature file is one line of base64; anything longer is not one.
constexpr qint64 maxSignatureBytes = 4096;
// No installer comes near this size: a server that announces or sends more is not sending one.
constexpr qint64 maxInstallerBytes = 1024LL * 1024 * 1024;
// Only this much of an HTML answer is searched for the server's error marker.
constexpr qint64 maxErrorPageBytes = 1024 * 1024;
// Counted separately for the installer and for its signature.
constexpr int maxRedirects = 5;

// True for a success, or when the only error is one Qt derives from an HTTP status of 300 or more,
// so the body is still read and judged; connection, TLS or timeout errors give false.
bool isHttpStatusOnly(const QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool statusError =
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return error == QNetworkReply::NoError || (statusError && status >= 300);
}

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A redirect's own answer, which carries nothing of the download.
bool isRedirectAnswer(const QNetworkReply *reply)
{
    const int status = statusOf(reply);
    // A 3xx without a Location is handled as an ordinary answer and fails on its status later.
    return status >= 300 && status <= 399 && reply->hasRawHeader("Location");
}

} // namespace

InstallerDownload::InstallerDownload(ProcessState &state, const ActivityLog &log, Settings settings, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_log(log)
    , m_settings(std::move(settings))
{
    // Each armDeadline restarts it, so it limits the silence at the current stage, not the length
    // of the whole download.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { fail(QNetworkReply::TimeoutError, QStringLiteral("The operation timed out")); });
}

InstallerDownload::~InstallerDownload()
{
    dropReplies();
    // A download that never completed leaves nothing behind, however its window went.
    if (!m_completed)
        removeFiles();
}

QString InstallerDownload::installerPath() const
{
    return m_settings.folder + QLatin1Char('/') + QLatin1String(InstallerFileName);
}

QString InstallerDownload::signaturePath() const
{
    return m_settings.folder + QLatin1Char('/') + QLatin1String(InstallerSignatureFileName);
}

QString InstallerDownload::currentUrl() const
{
    return m_index < m_state.UpgradeUrlList.size() ? m_state.UpgradeUrlList.at(m_index) : QString();
}

void InstallerDownload::start()
{
    m_index = 0;
    // Zero means not set; the defaults are written back into the shared process state, where later
    // deadlines read them.
    if (m_state.ConnectTimeout == 0)
        m_state.ConnectTimeout = 2000;
    if (m_state.ReceiveTimeout == 0)
        m_state.ReceiveTimeout = 4000;
    m_log.LogDebug(
        QStringLiteral("-----------------------------------TRYING UPGRADE---------------------------------------"));
    m_log.LogDebug(QStringLiteral("URL =") + MaskSecretsInUrl(currentUrl()));
    request();
}

void InstallerDownload::cancel()
{
    // Raising the attempt first turns any pending failSoon into nothing, so cancel emits no
    // signal.
    ++m_attempt;
    dropReplies();
    removeFiles();
}

void InstallerDownload::failSoon(int number, const QString &description)
{
    // Reported once the window has shown, and only if nothing has happened to the download meanwhile.
    QTimer::singleShot(0, this, [this, attempt = m_attempt, number, description] {
        if (attempt == m_attempt)
            fail(number, description);
    });
}

void InstallerDownload::armDeadline(int milliseconds)
{
    m_deadline.start(milliseconds);
}

QNetworkRequest InstallerDownload::makeRequest(const QUrl &url)
{
    // Made on the first request and kept. Manual redirects let redirectTarget judge each hop, and
    // the extra authority is added once to a configuration that every request reuses.
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_tls = QSslConfiguration::defaultConfiguration();
        if (!m_settings.extraCaFile.isEmpty())
            m_tls.addCaCertificates(QSslCertificate::fromPath(m_settings.extraCaFile));
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The bytes exactly as the server holds them: their count is checked and their signature too.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, m_state.UserAgent);
    // Zero switches off Qt's own transfer timeout, so m_deadline alone ends silent transfers.
    request.setTransferTimeout(0);
    return request;
}

QUrl InstallerDownload::redirectTarget(QNetworkReply *reply, int &hopsTaken)
{
    // Resolved against the answering address, so a relative Location such as "/mirror/setup" keeps
    // its scheme and host.
    const QUrl to = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location").trimmed()));
    if (reply->url().scheme() != QLatin1String("https") || to.scheme() != QLatin1String("https") || !to.isValid() ||
        to.host().isEmpty()) {
        m_log.LogDebug(QStringLiteral("Redirect refused: only https to https is followed"));
        return {};
    }
    // Example: with 5 allowed, the sixth redirect in one chain is refused; the installer's count
    // restarts with each address.
    if (++hopsTaken > maxRedirects) {
        m_log.LogDebug(QStringLiteral("Redirect refused: more than %1 in a row").arg(maxRedirects));
        return {};
    }
    m_log.LogDebug(QStringLiteral("Redirected to ") + MaskSecretsInUrl(to.toString()));
    return to;
}

void InstallerDownload::request()
{
    ++m_attempt;
    m_received = 0;
    m_responseStarted = false;
    m_hasher.emplace();
    Q_EMIT waiting(true);
    Q_EMIT progressed(QString(), 0, m_sizeAnnounced ? m_announced : 0);
    if (m_state.UpgradeUrlList.isEmpty()) {
        failSoon(QNetworkReply::ProtocolUnknownError, QStringLiteral("No download address"));
        return;
    }
    // Nothing could be trusted without a key: no address is tried.
    if (m_settings.publicKey.trimmed().isEmpty()) {
        // With the index at the list's size, fail finds no next address and gives up at once.
        m_index = static_cast<int>(m_state.UpgradeUrlList.size());
        failSoon(SignatureNotValid,
                 QStringLiteral("No installer key in the deployment settings: no upgrade is started"));
        return;
    }
    const QUrl url(currentUrl(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        failSoon(QNetworkReply::ProtocolUnknownError, QStringLiteral("The URL is not valid"));
        return;
    }
    if (url.scheme() != QLatin1String("https")) {
        failSoon(QNetworkReply::ProtocolUnknownError,
                 QStringLiteral("Address refused: installers are downloaded over https only (") + url.scheme() +
                     QLatin1Char(')'));
        return;
    }
    if (m_settings.folder.isEmpty()) {
        failSoon(QNetworkReply::UnknownContentError, QStringLiteral("No private temporary folder for the installer"));
        return;
    }
    // Leftovers of an earlier attempt go first, since NewOnly refuses a file that already exists.
    removeFiles();
    m_file.setFileName(installerPath());
    // Unbuffered: a write that fails fails at once, not at a close nobody checks.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        failSoon(QNetworkReply::UnknownContentError,
                 QStringLiteral("The installer could not be written: ") + m_file.errorString());
        return;
    }
    // Only the owner may read or write it.
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    m_installerHops = 0;
    getInstaller(url);
}

void InstallerDownload::getInstaller(const QUrl &url)
{
    const QNetworkRequest get = makeRequest(url);
    m_reply = m_network->get(get);
    // Until the request is sent, the deadline covers resolving, connecting and sending: 1000 +
    // 2000 + 1000 ms with the defaults.
    armDeadline(resolveTimeoutMs + m_state.ConnectTimeout + sendTimeoutMs);
    connect(m_reply, &QNetworkReply::requestSent, this, [this] { armDeadline(m_state.ReceiveTimeout); });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &InstallerDownload::onResponseStart);
    connect(m_reply, &QNetworkReply::readyRead, this, &InstallerDownload::onData);
    connect(m_reply, &QNetworkReply::finished, this, &InstallerDownload::onFinished);
}

void InstallerDownload::onResponseStart()
{
    // Runs once per response, and only when a status is known and the answer is not a redirect,
    // since metaDataChanged may fire several times and onData calls this as well.
    if (m_responseStarted || !m_reply || !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ||
        isRedirectAnswer(m_reply))
        return;
    m_responseStarted = true;
    armDeadline(m_state.ReceiveTimeout);
    bool numeric = false;
    const QByteArray length = m_reply->rawHeader("Content-Length").trimmed();
    const qint64 announced = length.toLongLong(&numeric);
    // A missing, non-numeric or negative Content-Length counts as no size, so the bar's maximum
    // stays 0.
    m_sizeAnnounced = numeric && announced >= 0;
    if (m_sizeAnnounced && announced > maxInstallerBytes) {
        fail(QNetworkReply::UnknownContentError,
             QStringLiteral("The announced installer is larger than any installer"));
        return;
    }
    m_announced = m_sizeAnnounced ? announced : 0;
    QString headers;
    for (const auto &[name, value] : m_reply->rawHeaderPairs())
        headers +=
            QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value) + QStringLiteral("\r\n");
    m_log.LogDebug(QStringLiteral("RESPONSE START"));
    m_log.LogDebug(QStringLiteral("*Status* ") + QString::number(statusOf(m_reply)) +
                   QStringLiteral(" Content Type: ") + QString::fromLatin1(m_reply->rawHeader("Content-Type")));
    m_log.LogDebug(QStringLiteral("*Headers*"));
    m_log.LogDebug(headers);
    Q_EMIT progressed(QString(), 0, m_announced);
}

void InstallerDownload::onData()
{
    QNetworkReply *const reply = m_reply;
    // onResponseStart may have failed the attempt, dropping this reply or starting the next
    // address's reply; comparing with the saved pointer tells which.
    onResponseStart();
    if (!reply || m_reply != reply)
        return;
    const QByteArray chunk = reply->readAll();
    // A redirect's body is read off and thrown away, never written.
    if (isRedirectAnswer(reply))
        return;
    Q_EMIT waiting(false);
    if (chunk.isEmpty())
        return;
    armDeadline(m_state.ReceiveTimeout);
    if (!m_startLogged) {
        m_log.LogDebug(QStringLiteral("RESULT = Download Started..."));
        m_startLogged = true;
    }
    // The file is unbuffered, so a short write is a disk failure reported now.
    if (m_file.write(chunk) != chunk.size()) {
        fail(QNetworkReply::UnknownContentError,
             QStringLiteral("The installer could not be written: ") + m_file.errorString());
        return;
    }
    // Only written bytes are hashed, so the hash matches the file's content.
    m_hasher->update(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    m_received += chunk.size();
    if (m_received > maxInstallerBytes) {
        fail(QNetworkReply::UnknownContentError, QStringLiteral("The installer is larger than any installer"));
        return;
    }
    // Example: with 5000 bytes announced, a chunk that takes the count to 5200 fails the attempt.
    if (m_sizeAnnounced && m_received > m_announced) {
        fail(QNetworkReply::UnknownContentError, QStringLiteral("The server sent more bytes than it announced"));
        return;
    }
    Q_EMIT progressed(UpgradeProgressText(m_received, m_announced), m_received, m_sizeAnnounced ? m_announced : 0);
}

void InstallerDownload::onFinished()
{
    QNetworkReply *const finished = m_reply;
    if (!finished)
        return;
    m_deadline.stop();
    if (isRedirectAnswer(finished)) {
        const QUrl to = redirectTarget(finished, m_installerHops);
        if (to.isEmpty()) {
            fail(QNetworkReply::ContentNotFoundError, QStringLiteral("The download address redirected elsewhere"));
            return;
        }
        // Nothing of the redirect's answer is the installer: the next address starts it afresh.
        finished->deleteLater();
        m_reply = nullptr;
        // The file stays open and is emptied; the hash, the count and the response state restart
        // for the new address.
        m_file.seek(0);
        m_file.resize(0);
        m_received = 0;
        m_hasher.emplace();
        m_responseStarted = false;
        getInstaller(to);
        return;
    }
    // A transport error ends the attempt with Qt's text; an HTTP status error goes on, so that its
    // page can be searched.
    if (!isHttpStatusOnly(finished)) {
        fail(finished->error(), finished->errorString());
        return;
    }
    // Reads the bytes still waiting, with the same checks as during the transfer.
    onData();
    // The last bytes may have failed the attempt, and the next address may be on its way already.
    if (m_reply != finished)
        return;
    const QString type = QString::fromLatin1(m_reply->rawHeader("Content-Type"));
    const int status = statusOf(m_reply);
    // Closing is the last point where a file error can show, so it is checked before anything
    // else.
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        fail(QNetworkReply::UnknownContentError,
             QStringLiteral("The installer could not be written: ") + m_file.errorString());
        return;
    }
    // The answer was saved as the installer: an HTML page with "ERR:" in its first mebibyte is the
    // server's error page, which fail treats as final.
    if (type.contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
        QFile page(installerPath());
        if (page.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(page.read(maxErrorPageBytes));
            if (text.contains(QLatin1String("ERR:"), Qt::CaseInsensitive)) {
                fail(ServerErrorPage, ApiRequester::ExtractErrorBody(text));
                return;
            }
        }
    }
    // Checked after the page, so a non-2xx error page reports the server's own message.
    if (status < 200 || status > 299) {
        fail(QNetworkReply::ContentNotFoundError, QStringLiteral("The server answered with status %1").arg(status));
        return;
    }
    // Example: 5000 bytes announced but 4800 received means the connection closed early.
    if (m_sizeAnnounced && m_received != m_announced) {
        fail(QNetworkReply::RemoteHostClosedError,
             QStringLiteral("The download ended before the whole installer arrived"));
        return;
    }
    // With no size the bar was busy; it is filled to 100 of 100.
    if (!m_sizeAnnounced)
        Q_EMIT progressed(UpgradeProgressText(m_received, m_announced), 100, 100);
    // The installer reply is released before the signature is asked for, so only the signature
    // reply is left to drop.
    m_reply->deleteLater();
    m_reply = nullptr;
    fetchSignature();
}

void InstallerDownload::fetchSignature(QUrl url)
{
    // ".sig" is added to the path alone: "/a/setup.exe" becomes "/a/setup.exe.sig" and the query
    // is untouched. The hop count restarts only here, so all redirects of one signature share a
    // single budget.
    if (url.isEmpty()) {
        url = QUrl(currentUrl(), QUrl::StrictMode);
        url.setPath(url.path() + QStringLiteral(".sig"));
        m_signatureHops = 0;
    }
    m_signature.clear();
    const QNetworkRequest get = makeRequest(url);
    m_signatureReply = m_network->get(get);
    armDeadline(resolveTimeoutMs + m_state.ConnectTimeout + sendTimeoutMs);
    // Each chunk rearms the deadline; beyond 4096 bytes the transfer is aborted, and the error
    // that ends it fails the check below.
    connect(m_signatureReply, &QNetworkReply::readyRead, this, [this] {
        m_signature += m_signatureReply->readAll();
        armDeadline(m_state.ReceiveTimeout);
        if (m_signature.size() > maxSignatureBytes)
            m_signatureReply->abort();
    });
    connect(m_signatureReply, &QNetworkReply::finished, this, &InstallerDownload::onSignatureFinished);
}

void InstallerDownload::onSignatureFinished()
{
    m_deadline.stop();
    QNetworkReply *reply = std::exchange(m_signatureReply, nullptr);
    // A refused redirect means no signature, reported as an invalid one.
    if (isRedirectAnswer(reply)) {
        reply->deleteLater();
        if (const QUrl to = redirectTarget(reply, m_signatureHops); !to.isEmpty()) {
            fetchSignature(to);
            return;
        }
        fail(SignatureNotValid, QStringLiteral("Installer signature not valid"));
        return;
    }
    m_signature += reply->readAll();
    const int status = statusOf(reply);
    // Only a complete 2xx answer within the size limit passes its bytes to verify; otherwise an
    // empty string is passed, and any verdict but Valid fails the attempt.
    const bool received = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299 &&
                          m_signature.size() <= maxSignatureBytes;
    reply->deleteLater();
    // finish gives the hash of every byte written to the installer file in this attempt.
    const auto verdict = installer_signature::verify(m_settings.publicKey.toStdString(), m_hasher->finish(),
                                                     m_state.LatestVersion.toStdString(),
                                                     received ? m_signature.toStdString() : std::string());
    if (verdict != installer_signature::Verdict::Valid) {
        fail(SignatureNotValid, QStringLiteral("Installer signature not valid"));
        return;
    }
    // Written only after verification; NewOnly succeeds because request removed the previous file.
    QFile signature(signaturePath());
    if (!signature.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        signature.write(m_signature) != m_signature.size() || !signature.flush()) {
        fail(QNetworkReply::UnknownContentError,
             QStringLiteral("The signature could not be written: ") + signature.errorString());
        return;
    }
    signature.close();
    m_log.LogDebug(QStringLiteral("Upgrade Download Successful."));
    // Marks the files as kept, so the destructor leaves them in place.
    m_completed = true;
    Q_EMIT completed();
}

void InstallerDownload::fail(int number, const QString &description)
{
    dropReplies();
    // Only the page and signature codes survive; every other number, Qt's network errors included,
    // becomes TransportFailure.
    const int codeNumber = number == ServerErrorPage || number == SignatureNotValid ? number : TransportFailure;
    const QString code = QString::number(codeNumber);
    m_state.LastErrorCode = code;
    m_log.LogDebug(QStringLiteral("Upgrade API failed. (") + code + QStringLiteral("),") + description);
    m_log.LogDebug(ActivityLog::separator());
    removeFiles();
    // Example: with three addresses, a failure at index 0 or 1 tries the next one; at index 2, or
    // on a server error page, it gives up.
    if (m_index < m_state.UpgradeUrlList.size() - 1 && codeNumber != ServerErrorPage) {
        ++m_index;
        request();
        m_log.LogDebug(QStringLiteral("URL =") + MaskSecretsInUrl(currentUrl()));
        return;
    }
    // Giving up stops the animation and empties the bar before failed carries the code.
    Q_EMIT waiting(false);
    Q_EMIT progressed(QString(), 0, m_sizeAnnounced ? m_announced : 0);
    Q_EMIT failed(code);
}

void InstallerDownload::dropReplies()
{
    m_deadline.stop();
    // abort emits finished; disconnecting first keeps that signal from reaching onFinished or
    // onSignatureFinished.
    for (QNetworkReply **reply : {&m_reply, &m_signatureReply}) {
        if (!*reply)
            continue;
        (*reply)->disconnect(this);
        (*reply)->abort();
        (*reply)->deleteLater();
        *reply = nullptr;
    }
}

void InstallerDownload::removeFiles()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_settings.folder.isEmpty())
        return;
    // The signature is removed whatever the check says, the installer only when FileExistsInFolder
    // finds it.
    if (FileExistsInFolder(m_settings.folder, QLatin1String(InstallerFileName)))
        DeleteFileIfExists(installerPath());
    DeleteFileIfExists(signaturePath());
}
