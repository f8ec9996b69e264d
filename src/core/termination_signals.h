#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the system's requests to end the program (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown, Ctrl+C in
// a terminal) into a signal on the GUI thread, so that the program ends as it does on Exit: calls hung up,
// line un-registered, settings written. One instance per process.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
