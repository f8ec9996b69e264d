#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A bad network for the media of one leg, in a network namespace of the process's own: loopback only, so the
// rig, the provider and the phones run in it unchanged and nothing outside is touched. The firewall sends the
// chosen datagrams to a queue that the impairer (quorvane-net-impairer) drains, losing, delaying and
// reordering them, or moving the client's ports as a NAT's new binding does, on command.
class BadNetwork {
public:
    // Queues the UDP datagrams to and from each leg's ports (both directions of that leg): "ADDRESS:FIRST:LAST",
    // or ":FIRST:LAST" for ports of any address (a phone that sends from the wildcard address). The impaired
    // legs' datagrams are lost, delayed and reordered on command; those of the moved legs only change port when
    // the client's binding moves. The servers ("ADDRESS PORT", port 0 for all) are the legs' far sides.
    BadNetwork(const QString &impairer, const QStringList &impairedLegs, const QStringList &movedLegs,
               const QStringList &servers)
    {
        if (!queue(impairedLegs, Queue) || !queue(movedLegs, Queue + 1))
            return;
        m_impairer.start(impairer, {QString::number(Queue)});
        if (!m_impairer.waitForReadyRead(5000) || !m_impairer.readLine().startsWith("ready")) {
            m_problem = QStringLiteral("the impairer did not start: ") +
                        QString::fromLocal8Bit(m_impairer.readAllStandardError()).trimmed();
            return;
        }
        for (const QString &server : servers)
            command(QStringLiteral("server ") + server);
    }
    ~BadNetwork()
    {
        m_impairer.closeWriteChannel();
        if (!m_impairer.waitForFinished(3000))
            m_impairer.kill();
    }
    BadNetwork(const BadNetwork &) = delete;
    BadNetwork &operator=(const BadNetwork &) = delete;

    QString problem() const { return m_problem; }

    void command(const QString &line)
    {
        m_impairer.write((line + QLatin1Char('\n')).toUtf8());
        m_impairer.waitForBytesWritten(1000);
    }

    struct Counts {
        double lostPercent = -1; // of the impaired legs' datagrams
        long moved = 0;          // datagrams of either kind of leg that the client's new binding moved
    };
    // What the network did since the last call.
    Counts counts()
    {
        command(QStringLiteral("count"));
        if (!m_impairer.waitForReadyRead(3000))
            return {};
        const QList<QByteArray> words = m_impairer.readLine().trimmed().split(' ');
        if (words.size() != 6)
            return {};
        const double passed = words[1].toDouble();
        const double lost = words[3].toDouble();
        return {passed + lost > 0 ? lost * 100 / (passed + lost) : 0, words[5].toLong()};
    }

private:
    static constexpr int Queue = 7;

    bool queue(const QStringList &legs, int number)
    {
        for (const QString &leg : legs) {
            const QString address = leg.section(QLatin1Char(':'), 0, 0);
            const QString ports = leg.section(QLatin1Char(':'), 1);
            for (const auto &[side, port] : {std::pair{"-d", "--dport"}, std::pair{"-s", "--sport"}}) {
                QStringList arguments{QStringLiteral("-A"),  QStringLiteral("OUTPUT"), QStringLiteral("-p"),
                                      QStringLiteral("udp"), QLatin1String(port),      ports};
                if (!address.isEmpty())
                    arguments << QLatin1String(side) << address;
                arguments << QStringLiteral("-j") << QStringLiteral("NFQUEUE") << QStringLiteral("--queue-num")
                          << QString::number(number);
                QProcess rule;
                rule.start(QStringLiteral("iptables"), arguments);
                if (!rule.waitForFinished(10000) || rule.exitCode() != 0) {
                    m_problem = QStringLiteral("the firewall rule could not be set: ") +
                                QString::fromLocal8Bit(rule.readAllStandardError()).trimmed();
                    return false;
                }
            }
        }
        return true;
    }

    QProcess m_impairer;
    QString m_problem;
};
