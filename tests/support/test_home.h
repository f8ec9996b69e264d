#pragma once

#include "own_network.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Gives the test process a home of its own: settings, data and cache folders in a temporary folder and
// the project's deployment settings, set before Qt reads any of them; with QUORVANE_OWN_NETWORK, a network of
// its own too, so that test programs that start servers on fixed ports run side by side.
class TestHome {
public:
    TestHome()
    {
        if (qEnvironmentVariableIsSet("QUORVANE_OWN_NETWORK")) {
            const QString problem = OwnNetwork::enter();
            if (!problem.isEmpty())
                qFatal("%s", qPrintable(problem));
        }
        const QString root = m_dir.path();
        for (const char *folder : {"config", "data", "cache", "runtime"})
            QDir(root).mkpath(QLatin1String(folder));
        QFile::setPermissions(root + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", qgetenv("QUORVANE_DEPLOY_DIR"));
        // No session bus: the keyring is out of reach unless a test brings its own.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Unit tests run on a core application; tests of windows (QV_TEST_WITH_WIDGETS) on a widget application,
// with a sound server of their own.
#ifdef QV_TEST_WITH_WIDGETS
#include "private_sound_server.h"

#include <QApplication>
#define QV_TEST_SOUND_SERVER PrivateSoundServer soundServer
#else
#define QV_TEST_SOUND_SERVER
#endif

#ifdef QV_TEST_WITH_WIDGETS
#define QV_TEST_APPLICATION(app, argc, argv)                                                                           \
    QApplication app(argc, argv);                                                                                      \
    QApplication::setQuitOnLastWindowClosed(false)
#else
#include <QCoreApplication>
#define QV_TEST_APPLICATION(app, argc, argv) QCoreApplication app(argc, argv)
#endif

#define QV_TEST_MAIN(TestClass)                                                                                        \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestHome home;                                                                                                 \
        QV_TEST_SOUND_SERVER;                                                                                          \
        QV_TEST_APPLICATION(app, argc, argv);                                                                          \
        QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));                                              \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
