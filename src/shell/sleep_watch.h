#pragma once

#include <QObject>

// Tells when the machine wakes up from sleep, from the login manager on the system bus (logind's
// PrepareForSleep). Where there is no such manager, it never tells.
class SleepWatch final : public QObject {
    Q_OBJECT

public:
    explicit SleepWatch(QObject *parent = nullptr);

    // Starts listening; later calls do nothing.
    void start();

Q_SIGNALS:
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool m_started = false;
};
