/*
 * Checks the file and process helpers against the real file system and real processes: deleting
 * and finding files, the private temporary folder, ending launchers by executable path, the
 * per-user single-instance channel and the instance lock. The single-instance test asks from a
 * second thread so that the first object can answer through the main thread's event loop, which
 * QSignalSpy::wait runs. The lock test forks a child that takes a file lock and reports through a
 * pipe before the parent tries the lock.
 */
#include "core/file_helpers.h"
#include "core/instance_lock.h"
#include "core/launcher_reaper.h"
#include "core/single_instance.h"
#include "support/test_home.h"

#include <QProcess>
#include <QSignalSpy>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a copy of /bin/sleep from the given path for 30 seconds, so two processes can differ only
// in the path of their executable.
QProcess *startCopyOfSleep(const QString &path, QObject *parent)
{
    QFile::copy(QStringLiteral("/bin/sleep"), path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    auto *process = new QProcess(parent);
    process->start(path, {QStringLiteral("30")});
    process->waitForStarted();
    return process;
}

} // namespace

class TestFilesAndProcesses : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deleteFileIfExists()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(InstallerFileName));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The file is read-only for its owner, so deletion must work without write permission on
        // the file itself.
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        DeleteFileIfExists(path);
        QVERIFY(!QFile::exists(path));
        DeleteFileIfExists(path);
        // A folder of that name is not a file and stays.
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        DeleteFileIfExists(dir.filePath(QStringLiteral("folder")));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    }

    void fileExistsInFolder()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("12112025.log")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(FileExistsInFolder(dir.path(), QStringLiteral("12112025.log")));
        // Names match exactly and case-sensitively: another case, a wildcard or an empty name
        // counts as absent.
        QVERIFY(!FileExistsInFolder(dir.path(), QStringLiteral("12112025.LOG")));
        QVERIFY(!FileExistsInFolder(dir.path(), QStringLiteral("*.log")));
        QVERIFY(!FileExistsInFolder(dir.path(), QString()));
    }

    void privateTempFolderIsOwnerOnly()
    {
        const QString folder = PrivateTempFolder();
        QVERIFY(!folder.isEmpty());
        QVERIFY(folder.startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
        // 0x0077 covers the group and other bits of Qt's permission flags, and all of them must be
        // clear.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
    }

    void endsOnlyOurOwnLauncher()
    {
        QTemporaryDir dir;
        QProcess *ours = startCopyOfSleep(dir.filePath(QStringLiteral("Launcher")), this);
        QProcess *lookalike = startCopyOfSleep(dir.filePath(QStringLiteral("MyLauncher")), this);
        // An empty path ends nothing; the exact path ends one process, while the copy whose name
        // merely ends the same way keeps running.
        QCOMPARE(EndRunningLaunchers(QString()), 0);
        QCOMPARE(EndRunningLaunchers(dir.filePath(QStringLiteral("Launcher"))), 1);
        QVERIFY(ours->waitForFinished(5000));
        QCOMPARE(lookalike->state(), QProcess::Running);
        lookalike->kill();
        lookalike->waitForFinished();
    }

    void oneInstancePerUser()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), QStringLiteral("quorvane-test"));
        QVERIFY(first.claim());
        QVERIFY(first.channelError().isEmpty());
        // The channel lives in the user's own runtime folder, not in the shared temporary one.
        QVERIFY(first.socketPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
        QVERIFY(QFileInfo::exists(first.socketPath()));
        QSignalSpy activations(&first, &SingleInstance::activationRequested);

        SingleInstance second(dir.path(), QStringLiteral("quorvane-test"));
        // The claim is refused while the first object holds it for the same folder and name.
        QVERIFY(!second.claim());
        // The second instance asks from its own thread, as another process would, while this one serves.
        bool acknowledged = false;
        // activateRunningInstance waits for an answer, which the main thread gives only while
        // activations.wait runs its event loop, so the ask must come from another thread.
        std::thread asker([&second, &acknowledged] { acknowledged = second.activateRunningInstance(5000); });
        QVERIFY(activations.wait(5000));
        asker.join();
        QVERIFY(acknowledged);

        // A link goes over whole, line breaks and all, as one message.
        QSignalSpy links(&first, &SingleInstance::linkReceived);
        // The link mixes real and encoded line breaks, so it must arrive unchanged in a single
        // linkReceived, neither split nor decoded.
        const QString link = QStringLiteral("tel:+44 20 7946 0000\nactivate\n%0A");
        std::thread linker(
            [&second, &acknowledged, &link] { acknowledged = second.activateRunningInstance(5000, link); });
        QVERIFY(links.wait(5000));
        linker.join();
        QVERIFY(acknowledged);
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().first().toString(), link);
        // Sending a link also raises activationRequested, so the count reaches two.
        QCOMPARE(activations.size(), 2);

        // Another installation name is independent.
        SingleInstance other(dir.path(), QStringLiteral("quorvane-other"));
        QVERIFY(other.claim());
    }

    // The instance lock goes with the process that held it, however that process ended.
    void instanceLockOfAKilledInstanceIsFree()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("quorvane.lock")));
        // The child writes its byte only after it holds the lock, so the parent's read returns
        // once the lock is taken.
        int ready[2];
        QCOMPARE(pipe(ready), 0);
        const pid_t holder = fork();
        if (holder == 0) {
            const int descriptor = open(path.constData(), O_RDWR | O_CREAT, 0600);
            if (descriptor >= 0 && flock(descriptor, LOCK_EX) == 0 && write(ready[1], "x", 1) == 1)
                pause();
            // On any failure the child leaves through _exit without writing, so the read below
            // sees end of file and the comparison fails.
            _exit(1);
        }
        QVERIFY(holder > 0);
        // Closing the parent's write end lets a child that dies early produce end of file, rather
        // than a read that waits forever.
        close(ready[1]);
        char byte = 0;
        QCOMPARE(read(ready[0], &byte, 1), ssize_t(1));
        close(ready[0]);

        InstanceLock lock(QFile::decodeName(path));
        QVERIFY(!lock.tryLock());
        QCOMPARE(kill(holder, SIGKILL), 0);
        // Once the child is killed and reaped, its lock must be free.
        QCOMPARE(waitpid(holder, nullptr, 0), holder);
        QVERIFY(lock.tryLock());
        QVERIFY(lock.tryLock());
        InstanceLock second(QFile::decodeName(path));
        // A separate object on the same path is refused while the first one holds the lock.
        QVERIFY(!second.tryLock());
    }
};

QV_TEST_MAIN(TestFilesAndProcesses)
#include "tst_files_and_processes.moc"
