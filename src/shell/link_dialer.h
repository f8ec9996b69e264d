#pragma once

#include <QObject>
#include <QString>

class ActivityLog;
class CallControl;
class Pelorin1;
struct ProcessState;

// Dials the number of a tel: or sip: link the desktop handed to the program, at its start or through a second
// start: the number goes into the number box, the main window comes forward and the user is asked before the
// call is placed; it never dials on its own. Before the login the link waits for the line. A link that holds
// anything but a number is refused with the reason.
class LinkDialer final : public QObject {
    Q_OBJECT

public:
    LinkDialer(ProcessState &state, const ActivityLog &log, Pelorin1 &window, CallControl &calls);

    void take(const QString &link);
    // The line registered: a waiting link is offered now.
    void lineReady();

    QString waitingNumber() const { return m_waiting; }

private:
    void offer();

    ProcessState &m_state;
    const ActivityLog &m_log;
    Pelorin1 &m_window;
    CallControl &m_calls;
    QString m_waiting;
};
