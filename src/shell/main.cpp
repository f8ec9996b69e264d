#include "application.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

namespace {

// For the start-up benchmark: how far the start-up got and what it costs in memory, on standard output.
void reportStartup()
{
    QFile status(QStringLiteral("/proc/self/status"));
    QString rss;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = QString::fromLatin1(line.mid(6).simplified());
        }
    }
    QTextStream(stdout) << "startup-complete rss=" << rss << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    const bool reportOnly = qEnvironmentVariableIsSet("QUORVANE_REPORT_STARTUP");

    Application::Options options = Application::defaults();
    // The benchmark measures the start-up up to the login step, without the provider behind it.
    options.withLoginWindow = !reportOnly;
    Application program(std::move(options));
    QObject::connect(&program.window, &Pelorin1::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    switch (program.startUp()) {
    case AppLifecycle::Outcome::OtherInstance:
    case AppLifecycle::Outcome::Ended:
        return 0;
    case AppLifecycle::Outcome::OtherInstanceUnreachable:
        return 1;
    case AppLifecycle::Outcome::Running:
        break;
    }
    if (reportOnly) {
        reportStartup();
        return 0;
    }
    return QApplication::exec();
}
