#pragma once

#include "core/installer_signature.h"

#include <QFile>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class ActivityLog;
class QNetworkAccessManager;
class QNetworkReply;
struct ProcessState;

// Downloads the upgrade's installer into the private temporary folder, trying the provisioned addresses in
// turn, and keeps it only when its signature (the address with ".sig" added to its path) verifies for the
// provisioned latest version. Every attempt writes a new file; whatever fails leaves no file behind.
class InstallerDownload final : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString folder;      // the private temporary folder; empty when there is none
        QString publicKey;   // the deployment's installer key, base64
        QString extraCaFile; // a certificate authority trusted besides the system's
    };

    // Codes of a failed download: a transport or HTTP failure, a server error page, a bad signature.
    static constexpr int TransportFailure = 4444;
    static constexpr int ServerErrorPage = 5041;
    static constexpr int SignatureNotValid = 5042;

    InstallerDownload(ProcessState &state, const ActivityLog &log, Settings settings, QObject *parent = nullptr);
    ~InstallerDownload() override;

    // Starts with the first address.
    void start();
    // Stops the transfer and removes what it wrote; no signal follows.
    void cancel();

    QString installerPath() const;
    QString signaturePath() const;

Q_SIGNALS:
    // The wait animation: shown while waiting for an answer.
    void waiting(bool shown);
    // The progress text and bar; maximum 0 while no size was announced.
    void progressed(const QString &text, qint64 value, qint64 maximum);
    // The installer and its signature are in place and verified.
    void completed();
    // Every address failed, or a server error page ended the download; code is the text of the failure code.
    void failed(const QString &code);

private:
    QNetworkRequest makeRequest(const QUrl &url);
    // Download addresses may redirect (mirrors, content networks): a redirect answer gives the address to ask
    // next when the hop is from https to https and the attempt has hops left; otherwise nothing (the attempt
    // fails). The signature stays the proof of what arrives.
    QUrl redirectTarget(QNetworkReply *reply, int &hopsTaken);
    void getInstaller(const QUrl &url);
    void request();
    void onResponseStart();
    void onData();
    void onFinished();
    void onSignatureFinished();
    // From the installer's address + ".sig", or from where that redirected.
    void fetchSignature(QUrl url = {});
    // A failed attempt: logs it, removes the files, and tries the next address or gives up.
    void fail(int number, const QString &description);
    // The same, from the event loop, unless the download moved on meanwhile.
    void failSoon(int number, const QString &description);
    void dropReplies();
    void removeFiles();
    void armDeadline(int milliseconds);
    QString currentUrl() const;

    ProcessState &m_state;
    const ActivityLog &m_log;
    Settings m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QSslConfiguration m_tls;
    QNetworkReply *m_reply = nullptr;
    int m_installerHops = 0;
    int m_signatureHops = 0;
    QNetworkReply *m_signatureReply = nullptr;
    QTimer m_deadline;
    QFile m_file;
    std::optional<installer_signature::Hasher> m_hasher;
    int m_index = 0;
    qint64 m_received = 0;
    qint64 m_announced = 0;
    bool m_sizeAnnounced = false;
    bool m_responseStarted = false;
    bool m_startLogged = false;
    bool m_completed = false;
    // Counts the attempts and cancels, so that a failure reported late belongs to the attempt it was for.
    quint64 m_attempt = 0;
    QByteArray m_signature;
};
