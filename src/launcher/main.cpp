// The launcher: started by the softphone once it has downloaded and checked an upgrade, it waits for the
// softphone to end, checks the installer again and starts it silently.
//   Launcher --installer-version VERSION
#include "chrome/message_box.h"
#include "core/deployment_config.h"
#include "core/file_helpers.h"
#include "launcher_window.h"
#include "signed_installer.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

QString installerVersion(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--installer-version"));
    return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Launcher"));
    const QString version = installerVersion(QApplication::arguments());
    frmLauncher window;
    // A tool window does not end the program when it closes: the launcher ends with its window.
    QObject::connect(&window, &frmLauncher::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(window.Timer1, &QTimer::timeout, &window, [&window, &version] {
        const QString error =
            version.isEmpty()
                ? QStringLiteral("No installer version was given")
                : StartSignedInstaller(PrivateTempFolderPath(), DeploymentConfig::load().InstallerPublicKey, version);
        if (error.isEmpty()) {
            window.close();
            return;
        }
        std::fprintf(stderr, "Launcher: the upgrade was not installed: %s\n", error.toLocal8Bit().constData());
        window.Label2->setText(QStringLiteral("The upgrade was not installed."));
        AppMessageBox(QStringLiteral("The upgrade could not be installed. ") + error, &window, true,
                      QStringLiteral("Exit"));
        QCoreApplication::exit(1);
    });
    window.show();
    return QApplication::exec();
}
