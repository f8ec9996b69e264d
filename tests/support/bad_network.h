#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <net/if.h>
#include <net/route.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// A bad network for the media of one leg, in a network namespace of the process's own: loopback only, so the
// rig, the provider and the phones run in it unchanged and nothing outside is touched. The firewall sends the
// chosen datagrams to a queue that the impairer (quorvane-net-impairer) drains, losing, delaying and
// reordering them, or moving the client's ports as a NAT's new binding does, on command.
class BadNetwork {
public:
    // Before any thread or child exists (the namespace is the calling thread's, and children inherit it).
    // Returns why it cannot be done, or an empty text.
    static QString enterOwnNamespace()
    {
        if (unshare(CLONE_NEWNET) != 0)
            return QStringLiteral("no network namespace of its own (%1; run as root or under unshare -rn)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                        (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
        // A default route, over loopback: without one the engine finds no address of its own to offer media
        // on and places no call.
        rtentry route{};
        char device[] = "lo";
        route.rt_dev = device;
        route.rt_flags = RTF_UP;
        for (sockaddr *address : {&route.rt_dst, &route.rt_genmask, &route.rt_gateway})
            address->sa_family = AF_INET;
        const bool routed = up && ioctl(fd, SIOCADDRT, &route) == 0;
        if (fd >= 0)
            close(fd);
        return routed ? QString() : QStringLiteral("loopback could not be brought up in the namespace");
    }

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
