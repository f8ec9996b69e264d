#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// Desktop notifications through the freedesktop notification service on the session bus. Without a bus or a
// service nothing shows, and nothing waits: every call to the service is asynchronous.
class DesktopNotifications final : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifications(QObject *parent = nullptr);

    // Shows a notification (both texts plain; the body is escaped for the service); a click on it runs onClick. It
    // replaces the earlier one of the same key, and goes with withdraw(key).
    void show(const QString &key, const QString &summary, const QString &body, std::function<void()> onClick = {});
    void withdraw(const QString &key);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    QHash<QString, uint> m_idByKey;
    QHash<uint, std::function<void()>> m_onClick;
};
