#pragma once

#include <QObject>

class CallControl;

// Tells the calls when the machine loses its network and when it has it again, from the system's own
// network information, and tells when the network is back. Where the system offers none, the network counts
// as up.
class NetworkWatch final : public QObject {
    Q_OBJECT

public:
    NetworkWatch(CallControl &calls, QObject *parent = nullptr);

    // Starts listening; the first call loads the system's backend, later calls do nothing.
    void start();

Q_SIGNALS:
    // The machine had no network and has it again.
    void reconnected();

private:
    CallControl &m_calls;
    bool m_started = false;
};
