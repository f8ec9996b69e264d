#pragma once

#include "support/seal_keys.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

// The SIP rig of the tests: the registrar on 127.0.0.1:45060 and :45066 reading the given provider's
// accounts, and the encryption servers on :45062 and :45064. Its ports are fixed, so tests that use it run
// one at a time.
class SipRig {
public:
    explicit SipRig(const QString &providerDatabase)
    {
        QProcess::execute(script(QStringLiteral("start.sh")),
                          {m_state.path(), providerDatabase, qEnvironmentVariable("QUORVANE_BUILD_DIR")});
    }
    ~SipRig()
    {
        for (QProcess *gateway : std::as_const(m_extra)) {
            gateway->kill();
            gateway->waitForFinished();
            delete gateway;
        }
        QProcess::execute(script(QStringLiteral("stop.sh")), {m_state.path()});
        // The servers' logs of a failed test stay for a look.
        if (QTest::currentTestFailed()) {
            m_state.setAutoRemove(false);
            qWarning("the rig's logs are in %s", qPrintable(m_state.path()));
        }
    }

    // An encryption server that seals with another key: the client's datagrams never open there.
    void startWrongKeyGateway(int port)
    {
        startGateway(port, {QStringLiteral("--encryption-key"), QStringLiteral("9999999999999999")});
    }
    // An encryption server with the deployment's keys (the root key every customer holds) but a key pair of its
    // own, not the one the program was deployed to trust.
    void startImpostorGateway(int port)
    {
        const QString keyFile = m_state.filePath(QStringLiteral("impostor.key"));
        QFile file(keyFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            file.write(QByteArray::fromStdString(ImpostorServerKeys().secretText() + "\n"));
        file.close();
        startGateway(port, {QStringLiteral("--server-key"), keyFile});
    }
    // Another encryption server in front of the registrar, with the deployment's keys, and at most fileLimit
    // open descriptors when one is given.
    void startGateway(int port, const QStringList &extraArguments = {}, int fileLimit = 0)
    {
        auto *gateway = new QProcess;
        const QString build = qEnvironmentVariable("QUORVANE_BUILD_DIR");
        gateway->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (fileLimit > 0) {
            gateway->setChildProcessModifier([fileLimit] {
                const rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
                setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        gateway->start(
            build + QStringLiteral("/tools/gateway/quorvane-gateway"),
            QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--sip"),
                        QStringLiteral("127.0.0.1:45060"), QStringLiteral("--deployment"),
                        qEnvironmentVariable("QUORVANE_DEPLOY_DIR") + QStringLiteral("/Quorvane/Quorvane.conf"),
                        QStringLiteral("--server-key"),
                        qEnvironmentVariable("QUORVANE_TEST_CA_DIR") + QStringLiteral("/gateway.key")} +
                extraArguments);
        gateway->waitForStarted();
        gateway->waitForReadyRead(2000);
        m_extra << gateway;
    }
    // Ends the encryption server the test started on the port.
    void stopGateway(int port)
    {
        const QString listen = QStringLiteral("127.0.0.1:%1").arg(port);
        for (QProcess *gateway : std::as_const(m_extra)) {
            if (gateway->arguments().value(1) == listen) {
                gateway->kill();
                gateway->waitForFinished();
            }
        }
    }
    // Whether every encryption server the test started still runs.
    bool extraGatewaysRun() const
    {
        for (const QProcess *gateway : m_extra) {
            if (gateway->state() != QProcess::Running)
                return false;
        }
        return true;
    }

    QString statePath() const { return m_state.path(); }
    // What the registrar logged so far.
    QString registrarLog() const
    {
        QFile log(m_state.filePath(QStringLiteral("kamailio.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // Stops the encryption server on the port and starts it again: it forgets every client's path.
    void restartEncryptionServer(int port)
    {
        QProcess::execute(script(QStringLiteral("gateway.sh")),
                          {m_state.path(), qEnvironmentVariable("QUORVANE_BUILD_DIR"), QString::number(port)});
    }

private:
    static QString script(const QString &name)
    {
        return qEnvironmentVariable("QUORVANE_RIG_DIR") + QLatin1Char('/') + name;
    }

    QTemporaryDir m_state;
    QList<QProcess *> m_extra;
};
