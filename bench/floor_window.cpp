// The floor for the start-up benchmark: a minimal Qt Widgets program that shows one frameless window and
// reports, once it is shown, in the same form as the softphone.
#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(485, 602);
    window.show();
    QCoreApplication::processEvents();
    QFile status(QStringLiteral("/proc/self/status"));
    QString rss;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = QString::fromLatin1(line.mid(6).simplified());
        }
    }
    QTextStream(stdout) << "startup-complete rss=" << rss << Qt::endl;
    return 0;
}
