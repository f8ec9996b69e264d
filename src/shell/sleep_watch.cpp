/*
 * Subscribes once to the login manager's PrepareForSleep signal on the system bus and turns its
 * false argument, which is sent on waking, into resumed(); the true argument, sent before
 * sleeping, is ignored.
 */
#include "sleep_watch.h"

#include <QDBusConnection>

SleepWatch::SleepWatch(QObject *parent)
    : QObject(parent)
{
}

void SleepWatch::start()
{
    if (m_started)
        return;
    m_started = true;
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void SleepWatch::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        Q_EMIT resumed();
}
