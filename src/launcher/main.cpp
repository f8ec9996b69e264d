#include "launcher_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Launcher"));
    frmLauncher window;
    window.show();
    return QApplication::exec();
}
