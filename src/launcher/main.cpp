// The launcher: started by the softphone once it has downloaded and checked an upgrade, it waits for the
// softphone to end, checks the installer again and starts it silently.
//   Launcher --installer-version VERSION [--wait-ms MILLISECONDS]
// (--wait-ms, for tests: how long the window waits before it starts the installer; 3000 by default.)
#include "launcher_window.h"

#include <QApplication>

namespace {

QString argument(const QStringList &arguments, const QString &name)
{
    const qsizetype at = arguments.indexOf(name);
    return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Launcher"));
    const QStringList arguments = QApplication::arguments();
    bool given = false;
    const int waitMs = argument(arguments, QStringLiteral("--wait-ms")).toInt(&given);
    frmLauncher window(argument(arguments, QStringLiteral("--installer-version")),
                       given && waitMs >= 0 ? waitMs : frmLauncher::WaitMs);
    // A tool window does not end the program when it closes: the launcher ends with its window.
    QObject::connect(&window, &frmLauncher::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&window, &frmLauncher::failed, &app, [] { QCoreApplication::exit(1); });
    window.show();
    return QApplication::exec();
}
