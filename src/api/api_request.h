#pragma once

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>

#include <memory>
#include <optional>

class ActivityLog;
struct DeploymentConfig;
struct ProcessState;

// Performs one GET of the web API while the caller waits in a nested event loop, so windows keep painting
// and timers keep running. Certificates and host names are verified; a failure of any kind is a transport
// failure.
class ApiRequester final {
public:
    // Answers above this size are refused: no real answer comes near it.
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;

    ApiRequester(ProcessState &state, const ActivityLog &log, const DeploymentConfig &deployment);

    // The answer's body, whatever the HTTP status, or "ERROR" when the exchange failed.
    QString ApiRequest(const QString &url, const QString &apiName);

    // Whether the last request left this program before it failed, so that the service may have acted on it.
    bool lastRequestWasSent() const { return m_lastRequestSent; }

    // The text between <body> and </body> (any letter case), or the whole text.
    static QString ExtractErrorBody(const QString &text);

private:
    void reportFailure(const QString &apiName, const QString &description, int number);

    // The TLS settings, made at the first request: loading the TLS library and the system's certificates
    // is left out of the program's start.
    const QSslConfiguration &tls();

    ProcessState &m_state;
    const ActivityLog &m_log;
    QString m_extraCaFile;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::optional<QSslConfiguration> m_tls;
    bool m_lastRequestSent = false;
};
