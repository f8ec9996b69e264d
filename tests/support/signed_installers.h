#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Installers made by the tests: the build's installer program with a payload of the test's choosing, packed by
// the build's pack tool and signed by its signing tool, with the build's test key or a key of their own.
class SignedInstallers {
public:
    // Packs an installer of the version whose one file, program/marker.txt, holds the text; returns its path.
    QString make(const QString &name, const QString &version, const QByteArray &marker)
    {
        const QString markerFile = m_dir.filePath(name + QStringLiteral(".marker"));
        QFile file(markerFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(marker) != marker.size())
            return {};
        file.close();
        const QString output = m_dir.filePath(name);
        if (!run(qEnvironmentVariable("QUORVANE_PACK"),
                 {QStringLiteral("--stub"), qEnvironmentVariable("QUORVANE_INSTALLER_STUB"),
                  QStringLiteral("--version"), version, QStringLiteral("--output"), output,
                  QStringLiteral("program/marker.txt=") + markerFile}))
            return {};
        return output;
    }
    // Writes path + ".sig" for the version, with the build's test key or, when otherKey, a key of the test's.
    bool sign(const QString &path, const QString &version, bool otherKey = false)
    {
        QString key = qEnvironmentVariable("QUORVANE_SIGNING_KEY");
        if (otherKey) {
            key = m_dir.filePath(QStringLiteral("other.key"));
            if (!run(sign(), {QStringLiteral("keygen"), m_dir.filePath(QStringLiteral("other.pub")), key}))
                return false;
        }
        return run(sign(), {QStringLiteral("sign"), key, path, version});
    }
    QString folder() const { return m_dir.path(); }

    // What an installed test installer left: the marker's text, or nothing.
    static QByteArray installedMarker()
    {
        QFile file(markerPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void forgetInstalled() { QFile::remove(markerPath()); }

private:
    static QString markerPath()
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorvane/program/marker.txt");
    }
    static QString sign() { return qEnvironmentVariable("QUORVANE_SIGN"); }
    static bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
};
