#include "single_instance.h"

#include "core/instance_lock.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr char activateMessage[] = "activate\n";
// A link travels percent-encoded, so that it is one line whatever it holds.
constexpr char linkMessage[] = "link ";
constexpr qint64 MaxMessage = 4096;

} // namespace

// In the user's runtime folder, which only the user may enter: in the shared temporary folder another user
// could take the name first. Without a runtime folder, the program's own folder serves.
QString SingleInstance::socketPath() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = m_folder;
    return folder + QLatin1Char('/') + m_name + QLatin1Char('-') + QString::number(getuid()) +
           QStringLiteral(".socket");
}

SingleInstance::SingleInstance(QString folder, QString name, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<InstanceLock>(m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock"));
    if (!m_lock->tryLock()) {
        m_lock.reset();
        return false;
    }
    // A socket left behind by a crashed instance would block listen().
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // This instance runs either way; a second start just cannot hand over to it.
    if (!m_server->listen(socketPath()))
        m_channelError = m_server->errorString();
    return true;
}

bool SingleInstance::activateRunningInstance(int timeoutMs, const QString &link) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (link.isEmpty())
        socket.write(activateMessage);
    else
        socket.write(linkMessage + link.toUtf8().toPercentEncoding() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs) || !socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.readAll().startsWith("ok");
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxMessage)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(MaxMessage);
            const bool activate = line == activateMessage;
            const bool link = line.startsWith(linkMessage) && line.endsWith('\n');
            if (!activate && !link)
                return;
            socket->write("ok\n");
            socket->flush();
            Q_EMIT activationRequested();
            if (link)
                Q_EMIT linkReceived(QString::fromUtf8(
                    QByteArray::fromPercentEncoding(line.mid(qsizetype(sizeof linkMessage) - 1).chopped(1))));
        });
    }
}
