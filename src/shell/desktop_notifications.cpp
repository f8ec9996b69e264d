/*
 * Talks to the notification service asynchronously and keeps two tables: key to the id the service
 * returned, and id to click handler. A show for a key already known passes that id, so the service
 * replaces the notification in place; the table fills only when Notify's reply arrives.
 * ActionInvoked runs a handler, and NotificationClosed drops both entries.
 */
#include "desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// Long enough for a call that rings; the incoming window's own time-out withdraws it sooner.
constexpr int ShownMs = 30000;

} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed only here: with no bus at construction, clicks and closings go unheard.
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

void DesktopNotifications::show(const QString &key, const QString &summary, const QString &body,
                                std::function<void()> onClick)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Notify takes, in order: application name, id to replace (0 for a new one), icon, summary,
    // body, actions, hints and time-out in milliseconds.
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // Actions are key and label pairs; the service reports "default" when the notification itself
    // is clicked, so none is offered without a handler.
    const QStringList actions = onClick ? QStringList{QStringLiteral("default"), summary} : QStringList();
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorvane"));
    hints.insert(QStringLiteral("category"), QStringLiteral("call"));
    // The service reads the body as markup (a caller's name may hold tags and ampersands); the summary as text.
    call << QStringLiteral("Quorvane") << m_idByKey.value(key, 0u) << QStringLiteral("quorvane") << summary
         << body.toHtmlEscaped() << actions << hints << ShownMs;
    // The watcher belongs to this object and deletes itself once the reply is in.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, onClick = std::move(onClick)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError())
                    return;
                m_idByKey.insert(key, reply.value());
                if (onClick)
                    m_onClick.insert(reply.value(), onClick);
            });
}

void DesktopNotifications::withdraw(const QString &key)
{
    // take removes the key and gives 0 when it is unknown, so a second withdraw does nothing.
    const uint id = m_idByKey.take(key);
    if (id == 0)
        return;
    m_onClick.remove(id);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
    call << id;
    QDBusConnection::sessionBus().asyncCall(call);
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    const auto onClick = m_onClick.value(id);
    if (onClick && action == QLatin1String("default"))
        onClick();
}

// The closing reason is unused; the scan stops at the first key holding the id.
void DesktopNotifications::onClosed(uint id, uint)
{
    m_onClick.remove(id);
    for (auto it = m_idByKey.begin(); it != m_idByKey.end(); ++it) {
        if (it.value() == id) {
            m_idByKey.erase(it);
            break;
        }
    }
}
