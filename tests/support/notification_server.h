#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// The desktop's notification service on a session bus of the test's own: it records what it is asked to show
// and to close, and can click a notification as the user would.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint id = 0;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;
    QList<uint> closed;

    // Starts the bus (ended with the test by its pid) and the service on it; the program's connection goes
    // to this bus.
    bool start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForReadyRead(5000))
            return false;
        const QString address = QString::fromUtf8(m_daemon.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("notification-server")));
        return m_bus->registerService(QStringLiteral("org.freedesktop.Notifications")) &&
               m_bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                     QDBusConnection::ExportAllSlots);
    }
    ~NotificationServer() override
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    void click(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_bus->send(signal);
    }
    QStringList summaries() const
    {
        QStringList texts;
        for (const Shown &one : shown)
            texts << one.summary + QStringLiteral(": ") + one.body;
        return texts;
    }

public Q_SLOTS:
    uint Notify(const QString &, uint replaces, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        const uint id = replaces ? replaces : ++m_lastId;
        shown << Shown{id, summary, body, actions};
        return id;
    }
    void CloseNotification(uint id) { closed << id; }

private:
    QProcess m_daemon;
    std::unique_ptr<QDBusConnection> m_bus;
    uint m_lastId = 0;
};
