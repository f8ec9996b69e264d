#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class InstanceLock;

// One running instance per user. The first instance holds a lock file and listens on a local socket; a
// later one finds the lock taken, asks the first to come to the front and then ends.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // folder holds the lock file; name tells apart independent installations (tests use their own).
    SingleInstance(QString folder, QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running instance.
    bool claim();
    // Asks the running instance to come to the front, and to take the link when there is one; true when it
    // acknowledged.
    bool activateRunningInstance(int timeoutMs = 2000, const QString &link = {}) const;
    // Where the instance listens for a second start, and why it could not, if it could not.
    QString socketPath() const;
    QString channelError() const { return m_channelError; }

Q_SIGNALS:
    // Another start of the program asked this instance to come to the front.
    void activationRequested();
    // Another start of the program was handed a link (a tel: or sip: address) for this instance.
    void linkReceived(const QString &link);

private:
    void onNewConnection();

    QString m_folder;
    QString m_name;
    QString m_channelError;
    std::unique_ptr<InstanceLock> m_lock;
    QLocalServer *m_server = nullptr;
};
