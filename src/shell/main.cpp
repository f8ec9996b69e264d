#include "application.h"
#include "telephony/dial_link.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <QWidget>

#include <unistd.h>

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

// The start-up has reached the login step once the splash is drawn, its wait animation last: the next thing
// the program does is contact the provider, which the benchmark does not run. The program ends there at once,
// without unwinding the half-begun login.
class LoginStepReport final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || watched->objectName() != QLatin1String("AnimatedGif1"))
            return false;
        auto *animation = static_cast<QWidget *>(watched);
        if (animation->window()->objectName() != QLatin1String("frmSplash"))
            return false;
        static_cast<QObject *>(animation)->event(event);
        reportStartup();
        ::_exit(0);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    const bool reportOnly = qEnvironmentVariableIsSet("QUORVANE_REPORT_STARTUP");

    LoginStepReport loginStep;
    if (reportOnly)
        app.installEventFilter(&loginStep);
    Application::Options options = Application::defaults();
    // A tel: or sip: link, as the desktop hands it over.
    options.link = DialLinkOfArguments(QApplication::arguments());
    Application program(options);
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
    return QApplication::exec();
}
