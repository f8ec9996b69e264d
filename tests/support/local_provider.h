#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

// The local provider, started on free loopback ports for one test and stopped with it.
class LocalProvider {
public:
    explicit LocalProvider(int portCount = 2, const QString &certificate = QStringLiteral("server"),
                           const QStringList &extraArguments = {})
    {
        for (int i = 0; i < portCount; ++i)
            m_ports << freePort();
        QStringList portTexts;
        for (const int port : std::as_const(m_ports))
            portTexts << QString::number(port);
        const QString ca = qEnvironmentVariable("QUORVANE_TEST_CA_DIR");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The provider cannot outlive the test, however the test ends.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(
            program(),
            QStringList{QStringLiteral("serve"), QStringLiteral("--db"), database(), QStringLiteral("--cert"),
                        ca + QLatin1Char('/') + certificate + QStringLiteral(".pem"), QStringLiteral("--key"),
                        ca + QLatin1Char('/') + certificate + QStringLiteral(".key"), QStringLiteral("--ports"),
                        portTexts.join(QLatin1Char(',')), QStringLiteral("--deployment"),
                        qEnvironmentVariable("QUORVANE_DEPLOY_DIR") + QStringLiteral("/Quorvane/Quorvane.conf")} +
                extraArguments);
        m_process.waitForStarted();
        // Up once its banner is printed: every port is bound by then.
        QDeadlineTimer deadline(10000);
        while (!m_process.readAllStandardOutput().contains("Demo accounts") && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
    }
    ~LocalProvider()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    QString url(int index, const QString &path = QString()) const
    {
        return QStringLiteral("https://localhost:%1").arg(m_ports.at(index)) + path;
    }
    int port(int index) const { return m_ports.at(index); }
    QString databasePath() const { return database(); }
    // A loopback port where nothing listens.
    static QString deadUrl(const QString &path = QString())
    {
        return QStringLiteral("https://localhost:%1").arg(freePort()) + path;
    }

    // Makes the endpoint ("auth1", "auth2", "balance", ... optionally "@port") misbehave count times (-1: always).
    void fault(const QString &endpoint, const QString &kind, int count = -1)
    {
        admin({QStringLiteral("fault"), endpoint, kind, QString::number(count)});
    }
    void set(const QString &name, const QString &value) { admin({QStringLiteral("set"), name, value}); }
    QString get(const QString &name) { return admin({QStringLiteral("get"), name}).trimmed(); }
    // The account's PIN, for the provider and the registrar alike.
    void setPin(const QString &account, const QString &pin) { admin({QStringLiteral("pin"), account, pin}); }
    // Gives the account count past calls, the newest first (see the provider's "calls" command).
    void seedCalls(const QString &account, int count)
    {
        admin({QStringLiteral("calls"), account, QString::number(count)});
    }
    // Sets the account's balance.
    void setBalance(const QString &account, const QString &amount)
    {
        admin({QStringLiteral("balance"), account, amount});
    }
    // Adds count agents in the country, named "Agent<n> Seeded".
    void seedAgents(int count, const QString &country)
    {
        admin({QStringLiteral("agents"), QString::number(count), country});
    }
    // The messages the account sent, a line each: destination, a tab, the text.
    QString messages(const QString &account) { return admin({QStringLiteral("messages"), account}); }
    // How many requests of the endpoint reached the port.
    int hits(const QString &endpoint, int index)
    {
        return get(QStringLiteral("hits.%1@%2").arg(endpoint).arg(m_ports.at(index))).toInt();
    }

private:
    static QString program() { return qEnvironmentVariable("QUORVANE_PROVIDER"); }
    QString database() const { return m_dir.filePath(QStringLiteral("provider.db")); }
    static int freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    QString admin(QStringList arguments)
    {
        arguments.insert(1, database());
        arguments.insert(1, QStringLiteral("--db"));
        QProcess tool;
        tool.start(program(), arguments);
        tool.waitForFinished();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    QTemporaryDir m_dir;
    QList<int> m_ports;
    QProcess m_process;
};
